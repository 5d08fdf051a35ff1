#pragma once
// Files inside a directory the operator named, on a host tree that may hold links, devices and
// FIFOs, which a DOS disk never did. The directory itself is taken as it stands, links and all;
// in the name below it ("EXAMPLE\QX-ZEV.CTL") no link is followed, on the way or at the end,
// so nothing is read, written or deleted elsewhere through a link planted there. A file is
// written whole or not at all: under a fresh scratch name in its own directory, made
// exclusively, and given its final name only once complete.
//
// dir's path + "\" + name must fit as any DOS name must (DosNameFits), else PathNotFound.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_files.h"

enum class EntryKind : std::uint8_t { Missing, File, Directory, Link, Other };

// A directory held by its descriptor from the moment it is taken: every name below it is
// looked up from the descriptor, never by its path again, so that a directory or link put in
// its place meanwhile changes nothing the run does. Path is how it was named, for the length
// rule of DOS names only.
struct DosDir {
  int Descriptor = -1;
  std::string Path;
  int Lock = -1;  // open while DosLockDir holds the directory (dos_lock.h)
};

// Takes the directory path names. The way there and a link at its end are followed (the
// operator names a directory as they see it), unless linkAtEndRefused: a directory the run
// has just made is taken only as the directory it made, not a link put there since. Counted
// as Open.
DosError DosHoldDir(std::string_view path, bool linkAtEndRefused, DosDir& dir);
void DosReleaseDir(DosDir& dir);

// An open file's identity on the host, and its owner.
struct DosFileId {
  unsigned long long Device = 0;
  unsigned long long Inode = 0;
  bool operator==(const DosFileId&) const = default;
};
struct DosOwner {
  unsigned User = 0;
  unsigned Group = 0;
};
DosError DosIdentify(DosHandle handle, DosFileId& id, DosOwner& owner);
// The same for dir\name, looked at without opening it and no link followed: FileNotFound when
// it is missing, LinkRefused for a link, AccessDenied for a directory (DOS opens none as a
// file), NotRegularFile for a device or FIFO. Counted as Open.
DosError DosLookBelow(const DosDir& dir, std::string_view name, DosFileId& id, DosOwner& owner);

// What dir\name is, no link in name followed; Missing also when it cannot be told. Not counted
// by the fault switch.
EntryKind DosEntryKind(const DosDir& dir, std::string_view name);

// Function 4Eh for one name below dir: None when an entry of any kind has it (letter case
// aside), FileNotFound when none has. Counted as FindFirst.
DosError DosFindBelow(const DosDir& dir, std::string_view name);

// Function 39h below dir; no link on the way. Counted as MakeDir.
DosError DosMakeDirBelow(const DosDir& dir, std::string_view name);

// Function 56h below dir: never over anything at to (FileExists). Counted as Rename.
DosError DosRenameBelow(const DosDir& dir, std::string_view from, std::string_view to);

// Whether path (any DOS path) names an entry directly in dir, however either is reached; name
// is then its name there. Not counted by the fault switch.
bool DosNameIn(const DosDir& dir, std::string_view path, std::string& name);

// Opens dir\name as DosOpen does (a regular file only, told before it is opened), never
// through a link on the way, and through one at the end only when linkAtEndFollowed (which
// then leads wherever it points). Counted as Open.
DosError DosOpenBelow(const DosDir& dir, std::string_view name, DosAccess access, DosHandle& handle,
                      bool linkAtEndFollowed = false);

// Deletes dir\name when it is a regular file the owner may write; a link is refused
// (LinkRefused), a device or FIFO too (NotRegularFile). With an id, only when the name still
// has that file (FileNotFound otherwise). Counted as Delete.
DosError DosDeleteBelow(const DosDir& dir, std::string_view name, const DosFileId* only = nullptr);

// Gives dir\name, a regular file, the second name `second` in the same directory (a hard link).
// FileExists when that name is taken by another file (by this one it is made already);
// InvalidFunction where the file system makes no second name for a file (another device, no
// support, too many links). Counted as Link.
DosError DosLinkBelow(const DosDir& dir, std::string_view name, std::string_view second);

// Removes the scratch files an earlier run left in dir and in its subdirectory subdir, if any
// (entered only when it is a directory, not a link): names of the installer's own scratch form
// alone
// (".~zev210.", a DOS name, a dot and six letters or digits), regular files alone, and only
// those of the user the work is done as now (DosWorkingUser), who made them. Not counted by
// the fault switch.
void DosRemoveLeftScratch(const DosDir& dir, std::string_view subdir = {});

struct ScratchFile {
  DosHandle Handle = NoHandle;  // open for writing until it is committed or dropped
  int Directory = -1;           // the host directory of both names
  std::string Name;             // the scratch name there
  std::string FinalName;        // the name it takes when complete
  std::string Where;            // the DOS path of that directory, for the change watch
  bool Replaces = false;        // a file of the final name was there when it was made
};

// Where a scratch file takes its shape from.
struct ScratchLike {
  // The file it replaces, open since the caller read it: its group, permissions and extended
  // attributes (its access list among them). NoHandle: taken from one look at the final name.
  DosHandle Replaced = NoHandle;
  // A join: the files whose text it is to hold. It takes the first one's group, and no class
  // of reader gets more than each of them gives that class; a source with an access list
  // gives its group and others nothing. Its owner is whoever makes it.
  DosHandle TextFrom[2] = {NoHandle, NoHandle};
};

// A fresh scratch file beside dir\name. The final name must be missing or a regular file the
// owner may write (DOS writes no read-only file: AccessDenied; a directory likewise); a link
// there or on the way is LinkRefused, a device or FIFO NotRegularFile. A replacement takes the
// group, permissions and extended attributes of the file it replaces and, when root writes it
// for itself, its owner; made for a user (dos_credentials.h), it is theirs. It is created no
// wider than it ends, and has its group, attributes and final mode before it is handed back;
// a failed copy of an attribute fails the file. Counted as Create (and Attributes).
DosError DosCreateScratch(const DosDir& dir, std::string_view name, ScratchFile& file,
                          const ScratchLike& like = {});

// Flushes the scratch to the disk, closes it and gives it its final name, replacing the file
// there; a final name that was missing is not taken from anyone who made it meanwhile. On
// failure the scratch is removed and the final name keeps what it had. Counted as Flush, Close
// and Rename.
DosError DosCommitScratch(ScratchFile& file);

// Flushes the directory dir (or its subdirectory subdir, not through a link) to the disk: the
// renames made in it so far stay after a power cut. A step whose files depend on earlier
// ones flushes before its own rename; every run flushes at its end. Not counted by the fault
// switch (the renames are made; a failure changes nothing that could be reported).
void DosFlushDirectory(const DosDir& dir, std::string_view subdir = {});

// Closes and removes the scratch; the final name keeps what it had. Counted as Close and
// Delete.
void DosDropScratch(ScratchFile& file);
