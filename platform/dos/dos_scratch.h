#pragma once
// Files written below a held directory (held_dir.h) whole or not at all: under a fresh scratch
// name in their own directory, made exclusively, and given their final names only once
// complete.
#include <string>
#include <string_view>

#include "platform/dos/dos_files.h"
#include "platform/dos/held_dir.h"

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
  std::string DosName;          // the same in DOS form, for a record that outlives the run
  std::string FinalName;        // the name it takes when complete
  std::string FinalDosName;     // the same in DOS form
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
  // A new file for its maker's eyes alone (the installer's own record), whatever the umask.
  bool Private = false;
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

// The two halves of DosCommitScratch, for a file that takes its name later, with others:
// sealing flushes it to the disk and closes it (on failure it is removed); placing gives it its
// final name, and on failure leaves it under the scratch name, for DosDropScratch or a later
// run. Counted as Flush, Close and Rename.
DosError DosSealScratch(ScratchFile& file);
DosError DosPlaceScratch(ScratchFile& file);

// Lets a sealed scratch go without removing it: a record of the change it belongs to names it,
// and a later run gives it its name.
void DosLeaveScratch(ScratchFile& file);

// Removes every scratch file being written now (made, not yet sealed or dropped). Safe in a
// signal handler: for the crash signals, which cannot wait for a copy to notice a stop.
void DosRemoveLiveScratch();

// Closes and removes the scratch; the final name keeps what it had. Counted as Close and
// Delete.
void DosDropScratch(ScratchFile& file);
