#pragma once
// DOS file and directory services on the host file system. Paths are DOS paths (see
// dos_path.h for how they map onto the host); each call reports success or failure at once,
// and a failure has no effect on any later call.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos/dos_error.h"

using DosHandle = int;
inline constexpr DosHandle NoHandle = -1;

enum class DosAccess : std::uint8_t { Read = 0, Write = 1, ReadWrite = 2 };

// Function 3Dh. ReadWrite on a read-only file (owner-write bit clear) fails with AccessDenied,
// even for root. Only a regular file is opened, and what the name is gets learnt before (see
// OpenRegularAt): anything else fails with NotRegularFile, a directory with AccessDenied, and no
// device or FIFO is ever opened.
DosError DosOpen(std::string_view path, DosAccess access, DosHandle& handle);
// For the DOS room's own files: name (a host name, relative to the directory descriptor at, or
// AT_FDCWD) opened for data only once a look that opens nothing has found a regular file, and
// then through that very entry; a link at the end is LinkRefused unless followLink. Errno is
// left as the host left it: EACCES or EPERM only when the kernel refused (a directory, which
// DOS opens no more than a read-only file for writing, leaves EISDIR, the latter EROFS). Not
// counted by the fault switch.
DosError OpenRegularAt(int at, const std::string& name, bool followLink, DosAccess access,
                       DosHandle& handle);
// Tests watch every descriptor opened for data (nullptr: none).
using DataOpenWatch = void (*)(int descriptor);
void SetDataOpenWatch(DataOpenWatch watch);
// DOS runs a file by its extension; the host needs the execute bits, so a new program file
// (.EXE, .COM, .BAT) gets them, as far as the umask allows.
bool RunsAsProgram(std::string_view hostName);
// Function 3Ch: an existing file is emptied.
DosError DosCreate(std::string_view path, DosHandle& handle);
// Functions 3Fh and 40h: the count of bytes moved. A short read at the end is no error; a
// write that stores fewer bytes than asked means a full disk and is no error either. While a
// stop from outside waits (the StopPending hook), both fail with StopRequested and move nothing, so
// a copy runs on for no more calls than the host takes to see the stop.
DosError DosRead(DosHandle handle, void* buffer, std::uint32_t count, std::uint32_t& got);
DosError DosWrite(DosHandle handle, const void* buffer, std::uint32_t count, std::uint32_t& put);
// Function 42h and then 3Fh or 40h, as one call: the same counts and errors, at an absolute
// position, and the handle's own position stays where it was. Counted as a seek and a read
// (or write) by the fault switch.
DosError DosReadAt(DosHandle handle, std::uint32_t position, void* buffer, std::uint32_t count,
                   std::uint32_t& got);
DosError DosWriteAt(DosHandle handle, std::uint32_t position, const void* buffer,
                    std::uint32_t count, std::uint32_t& put);
// Function 42h: absolute positions.
DosError DosSeek(DosHandle handle, std::uint32_t position);
DosError DosTell(DosHandle handle, std::uint32_t& position);
DosError DosFileSize(DosHandle handle, std::uint32_t& size);
// Cuts the file at the current position (a write of zero bytes in DOS).
DosError DosTruncateHere(DosHandle handle);
DosError DosClose(DosHandle handle);
// Writes the file's bytes and its stamp through to the disk (fsync), so that a power cut after
// a rename never finds the new name on a short file; name is for the change watch only.
DosError DosFlush(DosHandle handle, std::string_view name);
// Function 57h: the DOS packed date and time (low word time, high word date), in local time
// with two-second resolution; it stays after the close.
DosError DosSetFileStamp(DosHandle handle, std::uint32_t stamp);
DosError DosGetFileStamp(DosHandle handle, std::uint32_t& stamp);
// Functions 41h and 56h. Rename fails with FileExists when the new name exists.
DosError DosDelete(std::string_view path);
DosError DosRename(std::string_view from, std::string_view to);
// Function 39h: one level; the parent must exist.
DosError DosMakeDir(std::string_view path);

// Function 4Eh with an attribute mask: success when an entry of any kind the mask admits
// matches. "dir\*.*" matches exactly when dir is an existing directory. Wildcards match names
// in the code page and pass by a host name the code page cannot spell.
struct FindResult {
  std::uint32_t Size = 0;
  std::uint8_t Attr = 0;
  std::string Name;
};
DosError DosFindFirst(std::string_view pattern, std::uint8_t attrMask, FindResult& found);

// Functions 19h/47h: the current drive and directory, in the host's own form
// ("/home/sysop/bbs"), in the code page; a letter the code page lacks is a zero byte there, so
// the name does not fit (DosNameFits). Function 0Eh and 3Bh: changing them back.
std::string DosCurrentDir();
DosError DosSelectDrive(char letter);
DosError DosChangeDir(std::string_view path);

// Headless fault switch: the nth call (counting from 1) of an operation fails with the host
// error given (ENOSPC makes a write store fewer bytes; others are errors).
enum class FileOp : std::uint8_t {
  Open,
  Create,
  Read,
  Write,
  Seek,
  Close,
  SetStamp,
  Delete,
  Rename,
  MakeDir,
  FindFirst,
  Truncate,
  Flush,
  Link,
  Attributes,  // each extended attribute a replacing file takes, or an inherited list it drops
  FlushDir,    // a directory flushed to the disk
  Count
};
// DosTell and DosFileSize count as Seek; DosGetFileStamp is not counted.
void PlanFault(FileOp op, int nth, int hostErrno);
void ClearFaults();
int FileOpCalls(FileOp op);  // calls made since the last ClearFaults
// Counts one call of op; returns the host errno planned for this very call, else 0.
int CountFileOp(FileOp op);

// Every system call that changes what the disk holds is announced here just before it is made,
// with the host names it acts on: tests count the changes of a run, stop the program with
// SIGKILL at any one of them, or watch their order.
enum class FileChange : std::uint8_t {
  Create,
  Write,
  Truncate,
  Stamp,
  Owner,
  Mode,
  Attributes,
  Flush,
  FlushDirectory,
  Link,
  Rename,
  Delete,
  MakeDir
};
struct FileChangeWatch {
  int Count = 0;         // changes announced since the last ClearFaults
  int KillAt = 0;        // SIGKILL as this change (counting from 1) is announced; 0: never
  bool NoFlush = false;  // flushes counted and announced but not made: runs no power cut ends
  std::function<void(FileChange, std::string_view name, std::string_view to)> Observer;
};
extern FileChangeWatch FileChanges;  // cleared with the faults
void NoteFileChange(FileChange change, std::string_view name, std::string_view to = {});
// The same for a change made through an open file; the watcher is given the file's name.
void NoteHandleChange(FileChange change, DosHandle handle);
