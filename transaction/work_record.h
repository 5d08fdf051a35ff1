#pragma once
// The record of a change under way, ZEVWORK.$$$ in the destination: the transaction room's own
// file. A line a step, fields apart by a tab, names in DOS form:
//
//   ZEV210 WORK 1
//   KEEP    <name>                            the old file of name gets its second name first
//   PLACE   <scratch> <name> <R|N> <device> <inode>
//                                             the scratch, that very file, takes the name (R:
//                                             replacing a file)
//   REMOVE  <name> <device> <inode>           once all is placed, while name holds that file
//   END
//
// It is written whole under a scratch name, flushed, and only then given its name, so a record
// that is there is a whole one.
#include <string>
#include <vector>

#include "platform/dos/dos_scratch.h"
#include "transaction/board_change.h"

struct WorkStep {
  enum class Kind { Keep, Place, Remove } What = Kind::Place;
  std::string Scratch;  // Place: the staged file's scratch name
  std::string Name;     // the name it is about
  bool Replaces = false;
  DosFileId Id;  // Place and Remove: the very file
};

struct WorkRecord {
  std::vector<WorkStep> Steps;
};

// The steps of change, in the order they are carried out; false when a staged file cannot be
// looked at.
bool RecordOf(const BoardChange& change, WorkRecord& record);
// Writes the record into the held destination and flushes the directory.
DosError WriteWorkRecord(const WorkRecord& record);
// Reads the record there: FileNotFound when there is none; InvalidFormat when it is not one of
// this installer's whole records, or names anything but plain names in the destination.
DosError ReadWorkRecord(WorkRecord& record);
// Removes it; the change is complete.
DosError RemoveWorkRecord();
