#pragma once
// DOS file and directory services on the host file system. Paths are DOS paths (see
// dos_path.h for how they map onto the host); each call reports success or failure at once,
// and a failure has no effect on any later call.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_error.h"

using DosHandle = int;
inline constexpr DosHandle NoHandle = -1;

enum class DosAccess : std::uint8_t { Read = 0, Write = 1, ReadWrite = 2 };

// Function 3Dh. ReadWrite on a read-only file (owner-write bit clear) fails with AccessDenied,
// even for root. The open never waits (a FIFO without a writer, a device), and only a regular
// file is taken: anything else fails with NotRegularFile, a directory with AccessDenied.
DosError DosOpen(std::string_view path, DosAccess access, DosHandle& handle);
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
  Count
};
// DosTell and DosFileSize count as Seek; DosGetFileStamp is not counted.
void PlanFault(FileOp op, int nth, int hostErrno);
void ClearFaults();
int FileOpCalls(FileOp op);  // calls made since the last ClearFaults
// Counts one call of op; returns the host errno planned for this very call, else 0.
int CountFileOp(FileOp op);
