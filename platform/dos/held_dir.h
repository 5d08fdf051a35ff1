#pragma once
// Names inside a directory the operator named, on a host tree that may hold links, devices and
// FIFOs, which a DOS disk never did. The directory itself is taken as it stands, links and all;
// in the name below it ("EXAMPLE\QX-ZEV.CTL") no link is followed, on the way or at the end,
// so nothing is read, written or deleted elsewhere through a link planted there.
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

// Function 56h below dir: never over anything at to (FileExists), unless replace, when a
// regular file there is replaced in the same step. Counted as Rename.
DosError DosRenameBelow(const DosDir& dir, std::string_view from, std::string_view to,
                        bool replace = false);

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

// Flushes the directory dir (or its subdirectory subdir, not through a link) to the disk: the
// renames made in it so far stay after a power cut. A step whose files depend on earlier ones
// flushes before its own rename, and stops when the flush fails; every run flushes at its end.
// Counted as FlushDir.
DosError DosFlushDirectory(const DosDir& dir, std::string_view subdir = {});
