#pragma once
// A change to the operator's files in the destination as one transaction. Everything new is
// made whole first, under scratch names, and sealed to the disk; then a record of what is to
// happen (the work file, ZEVWORK.$$$) is written and flushed; then the files take their names
// in a fixed order, the directory is flushed, the sources that went into them are removed, and
// the record goes. A stop at any moment leaves either the old state, or the new one, or the
// record from which the next run finishes it (FinishLeftChange) before it does anything else.
// All of it is done with the credentials of the user the change is for (the caller's, as it
// stands), and nothing of it goes to the console.
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_scratch.h"

// The old control file's second name, kept beside the new one.
inline constexpr std::string_view KeptControlName = "ZEVOLD.$$$";
// The record of a change under way.
inline constexpr std::string_view WorkFileName = "ZEVWORK.$$$";

struct BoardChange {
  // Sealed scratch files in the held destination, in the order they take their names.
  std::vector<ScratchFile> Staged;
  // The staged file whose name's old file gets the second name KeptControlName (a hard link,
  // or a copy where the file system makes none) before any file takes its name; -1: none.
  int KeepOldOf = -1;
  DosHandle Old = NoHandle;  // that old file, open: what the copy is made from
  struct Removal {
    std::string Name;  // in the destination, in DOS form
    DosFileId Id;      // removed only while the name holds this very file
    DosError Result = DosError::InvalidFunction;  // what removing it gave; not tried yet
  };
  std::vector<Removal> Removals;  // once every staged file has its name
};

enum class ChangeEnd {
  Done,            // every file has its name; Removals tell their own results
  NothingChanged,  // the old state stands; the staged files are gone
  KeepTaken,       // likewise: KeptControlName is taken by something that is not a file
  Unfinished,      // some files have their names: the next run finishes from the record
};

// Carries the change out. older: where an earlier kept file went to make room (ZEVOLD.001
// to ZEVOLD.999), empty when none had to move.
ChangeEnd CommitBoardChange(BoardChange& change, std::string& older);
// Throws the staged files away; nothing has changed.
void DropBoardChange(BoardChange& change);

// At the start of a run, under the destination's lock: when a stopped run left its record,
// finishes that change (as the user who made the record) and reports it on one line. False
// when there was one and it could not be finished: the record stays, for the next run.
bool FinishLeftChange();
