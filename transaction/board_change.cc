// The commit order of a change, and the finishing of one a stopped run left.
#include "transaction/board_change.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "console/paced_output.h"
#include "installer/target_dir.h"
#include "platform/dos/dos_credentials.h"
#include "platform/dos/dos_files.h"
#include "transaction/work_record.h"

namespace {

constexpr std::uint32_t CopyBlock = 4096;

// Where a file system makes no second names: the old file is copied whole to the kept name
// (under a scratch name first, sealed) before the new one takes its name.
DosError CopyToKept(DosHandle old) {
  if (old == NoHandle) return DosError::InvalidHandle;
  ScratchFile copy;
  ScratchLike like;
  like.Replaced = old;  // its group, permissions and attributes
  if (const DosError made = DosCreateScratch(HeldTargetDir, KeptControlName, copy, like);
      Failed(made)) {
    return made;
  }
  std::uint32_t size = 0;
  DosError result = DosFileSize(old, size);
  std::array<char, CopyBlock> block{};
  for (std::uint32_t at = 0; !Failed(result) && at < size;) {
    std::uint32_t got = 0;
    std::uint32_t put = 0;
    result = DosReadAt(old, at, block.data(), std::min(CopyBlock, size - at), got);
    if (!Failed(result) && got == 0) result = DosError::ReadFault;  // shorter than it was
    if (!Failed(result)) result = DosWrite(copy.Handle, block.data(), got, put);
    if (!Failed(result) && put != got) result = DosError::DiskFull;
    at += got;
  }
  std::uint32_t stamp = 0;
  if (!Failed(result) && !Failed(DosGetFileStamp(old, stamp))) DosSetFileStamp(copy.Handle, stamp);
  if (Failed(result)) {
    DosDropScratch(copy);
    return result;
  }
  return DosCommitScratch(copy);
}

// An older kept file, an earlier upgrade's, is the operator's too: a regular file moves to the
// first free numbered name (ZEVOLD.001 to ZEVOLD.999), never over anything.
bool MoveOlderKept(std::string& older) {
  if (DosEntryKind(HeldTargetDir, KeptControlName) != EntryKind::File) return false;
  for (int number = 1; number <= 999; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "ZEVOLD.%03d", number);
    const DosError moved = DosRenameBelow(HeldTargetDir, KeptControlName, name);
    if (!Failed(moved)) {
      older = name;
      return true;
    }
    if (moved != DosError::FileExists) return false;
  }
  return false;
}

// Gives the old file of name its second name, made or copied, on the disk before anything
// takes name from it. taken: the kept name holds what is not a file and cannot move.
DosError KeepOld(std::string_view name, DosHandle old, std::string& older, bool& taken) {
  taken = false;
  DosError kept = DosLinkBelow(HeldTargetDir, name, KeptControlName);
  if (kept == DosError::FileExists) {
    if (!MoveOlderKept(older)) {
      taken = true;
      return kept;
    }
    if (const DosError flushed = DosFlushDirectory(HeldTargetDir); Failed(flushed)) return flushed;
    kept = DosLinkBelow(HeldTargetDir, name, KeptControlName);
  }
  if (kept == DosError::InvalidFunction) kept = CopyToKept(old);
  if (Failed(kept)) return kept;
  return DosFlushDirectory(HeldTargetDir);
}

void LeaveStaged(BoardChange& change) {
  for (ScratchFile& file : change.Staged)
    DosLeaveScratch(file);
}

// Sources go once everything has its name, each only while its name holds the very file.
void RemoveSources(BoardChange& change) {
  for (BoardChange::Removal& removal : change.Removals)
    removal.Result = DosDeleteBelow(HeldTargetDir, removal.Name, &removal.Id);
}

}  // namespace

void DropBoardChange(BoardChange& change) {
  for (ScratchFile& file : change.Staged)
    DosDropScratch(file);
}

ChangeEnd CommitBoardChange(BoardChange& change, std::string& older) {
  older.clear();
  WorkRecord record;
  if (!RecordOf(change, record) || Failed(WriteWorkRecord(record))) {
    RemoveWorkRecord();
    DropBoardChange(change);
    return ChangeEnd::NothingChanged;
  }
  bool keptMade = false;
  bool placedAny = false;
  // Until the first file has its name, a failure is undone whole.
  const auto undo = [&](ChangeEnd end) {
    if (keptMade) DosDeleteBelow(HeldTargetDir, KeptControlName);
    DropBoardChange(change);
    RemoveWorkRecord();
    DosFlushDirectory(HeldTargetDir);
    return end;
  };
  // The old file's second name first: it changes nothing the board reads, and when it cannot
  // be made nothing else has changed either.
  if (change.KeepOldOf >= 0) {
    bool taken = false;
    const ScratchFile& replacing = change.Staged[static_cast<std::size_t>(change.KeepOldOf)];
    if (Failed(KeepOld(replacing.FinalDosName, change.Old, older, taken))) {
      return undo(taken ? ChangeEnd::KeepTaken : ChangeEnd::NothingChanged);
    }
    keptMade = true;
  }
  for (ScratchFile& file : change.Staged) {
    if (Failed(DosPlaceScratch(file))) {
      if (!placedAny) return undo(ChangeEnd::NothingChanged);
      LeaveStaged(change);
      return ChangeEnd::Unfinished;
    }
    placedAny = true;
  }
  // The names on the disk before any source goes; without that, the record keeps them.
  if (Failed(DosFlushDirectory(HeldTargetDir))) return ChangeEnd::Unfinished;
  RemoveSources(change);
  if (!Failed(RemoveWorkRecord())) DosFlushDirectory(HeldTargetDir);
  return ChangeEnd::Done;
}

namespace {

// Whether name in the destination holds the file id.
bool Holds(const std::string& name, const DosFileId& id) {
  DosFileId there;
  DosOwner owner;
  return !Failed(DosLookBelow(HeldTargetDir, name, there, owner)) && there == id;
}

// Carries out what is left of a recorded change: a step already done is passed by.
bool FinishRecorded(const WorkRecord& record) {
  for (std::size_t i = 0; i < record.Steps.size(); ++i) {
    const WorkStep& step = record.Steps[i];
    if (step.What == WorkStep::Kind::Keep) {
      // Needed only while the file that replaces the old one has not taken its name yet.
      const auto place = std::find_if(
          record.Steps.begin() + static_cast<long>(i), record.Steps.end(), [&](const WorkStep& s) {
            return s.What == WorkStep::Kind::Place && s.Name == step.Name;
          });
      if (place == record.Steps.end() || !Holds(place->Scratch, place->Id)) continue;
      DosHandle old = NoHandle;
      if (Failed(DosOpenBelow(HeldTargetDir, step.Name, DosAccess::Read, old))) return false;
      std::string older;
      bool taken = false;
      const DosError kept = KeepOld(step.Name, old, older, taken);
      DosClose(old);
      if (Failed(kept)) return false;
    } else if (step.What == WorkStep::Kind::Place) {
      // The very file under its scratch name: it takes its name; under its final name: done.
      // Anything else is a change no one can finish, and no source may go for it.
      if (Holds(step.Name, step.Id)) continue;
      if (!Holds(step.Scratch, step.Id) ||
          Failed(DosRenameBelow(HeldTargetDir, step.Scratch, step.Name, step.Replaces))) {
        return false;
      }
    }
  }
  if (Failed(DosFlushDirectory(HeldTargetDir))) return false;
  for (const WorkStep& step : record.Steps) {
    if (step.What == WorkStep::Kind::Remove) DosDeleteBelow(HeldTargetDir, step.Name, &step.Id);
  }
  if (Failed(RemoveWorkRecord())) return false;
  DosFlushDirectory(HeldTargetDir);
  return true;
}

}  // namespace

bool FinishLeftChange() {
  DosFileId id;
  DosOwner owner;
  const DosError seen = DosLookBelow(HeldTargetDir, WorkFileName, id, owner);
  if (seen == DosError::FileNotFound || seen == DosError::PathNotFound) return true;
  bool finished = false;
  if (!Failed(seen)) {
    // As the user who made the record: it can make the run do nothing they could not.
    const DosActingAs acting(DosUserFor(owner.User));
    WorkRecord record;
    finished = !Failed(acting.Result) && !Failed(ReadWorkRecord(record)) && FinishRecorded(record);
  }
  PacedWrite("Finishing the upgrade a stopped run began - ", ReportAttr);
  if (finished) {
    PacedWrite("Ok", ReportAttr);
  } else {
    PacedWrite("error! leaving all as is.", HighlightAttr);
  }
  PacedNewLine();
  return finished;
}
