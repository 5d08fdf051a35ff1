// The upgrade run: read the operator's control file, merge it into the example, and put the
// result in place so that no failure leaves a damaged or missing ZEV.CTL behind.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/paced_output.h"
#include "installer/target_dir.h"
#include "packet/packet_writer.h"
#include "platform/dos/dos_credentials.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_scratch.h"
#include "upgrade/control_merge.h"
#include "upgrade/footer_merge.h"
#include "upgrade/upgrade_steps.h"

namespace {

constexpr std::string_view ControlName = "ZEV.CTL";
constexpr std::string_view ExampleName = "EXAMPLE\\QX-ZEV.CTL";

enum class OldRead { Done, Missing, OpenFailed, ReadFailed, Link };

// whole: false when the text-file rules let some of the operator's bytes go unread: a line cut
// at 255 characters, a lone line feed (an ordinary character, so a file of LF line ends reads
// as one line) or text after an end mark. The merge then cannot carry what it never saw, and
// the old file must not be thrown away.
OldRead ReadOldLines(UpgradeContext& context, bool& whole) {
  whole = true;
  // Whose file it is, from a look that opens nothing; all that follows is done with their
  // rights. A regular file only, and not through a link: a FIFO would hold the run, and a link
  // would have the upgrade read what it points at and then put a file in its place.
  DosFileId looked;
  DosOwner owner;
  const DosError seen = DosLookBelow(HeldTargetDir, ControlName, looked, owner);
  if (seen == DosError::FileNotFound || seen == DosError::PathNotFound) return OldRead::Missing;
  if (seen == DosError::LinkRefused) return OldRead::Link;
  if (seen == DosError::NotRegularFile) return OldRead::ReadFailed;
  if (Failed(seen)) return OldRead::OpenFailed;
  context.User = DosUserFor(owner.User);
  const DosActingAs acting(context.User);
  if (Failed(acting.Result)) return OldRead::OpenFailed;
  // What a stopped upgrade left, made with these very rights (the rest went at the start).
  if (!context.User.Self) DosRemoveLeftScratch(HeldTargetDir);

  TextFile old;
  const DosError opened = TextOpenReadBelow(old, HeldTargetDir, ControlName);
  // Gone since the look: nothing to merge, but nothing to write over either.
  if (opened == DosError::FileNotFound || opened == DosError::PathNotFound) {
    return OldRead::OpenFailed;
  }
  if (opened == DosError::LinkRefused) return OldRead::Link;
  if (opened == DosError::NotRegularFile) return OldRead::ReadFailed;
  if (Failed(opened)) return OldRead::OpenFailed;
  DosFileId id;
  DosOwner openedOwner;
  // Another file put at the name since the look is not read with the rights of the first.
  if (Failed(DosIdentify(old.Handle, id, openedOwner)) || openedOwner.User != owner.User) {
    TextClose(old);
    return OldRead::ReadFailed;
  }
  if (std::uint32_t size = 0; !Failed(DosFileSize(old.Handle, size))) {
    ReserveOldLines(context.OldLines, size);
  }
  OldRead outcome = OldRead::Done;
  for (;;) {
    if (TextEof(old)) {
      if (ReadFailedAtEnd(old)) outcome = OldRead::ReadFailed;
      if (old.MarkSeen && BytesAfterMark(old)) whole = false;
      break;
    }
    Text255 line;
    if (Failed(TextReadLine(old, line))) {
      outcome = OldRead::ReadFailed;
      break;
    }
    if (old.LineCut || line.View().find('\n') != std::string_view::npos) {
      whole = false;
    }
    if (!line.empty() && line[0] != ';') AppendOldLine(context.OldLines, line);
  }
  if (outcome != OldRead::Done) {
    TextClose(old);  // nothing was written, so a failed close loses nothing
    return outcome;
  }
  // Kept open: the new file takes its permissions and attributes from this very file.
  context.OldFile = old.Handle;
  return outcome;
}

enum class Rewrite { Done, ReadFailed, WriteFailed };

// Runs every example line through the merge into context.NewFile, then closes the example.
Rewrite MergeExample(UpgradeContext& context, TextFile& example) {
  Rewrite outcome = Rewrite::Done;
  for (;;) {
    if (TextEof(example)) {
      if (ReadFailedAtEnd(example)) outcome = Rewrite::ReadFailed;
      break;
    }
    Text255 line;
    if (Failed(TextReadLine(example, line))) {
      outcome = Rewrite::ReadFailed;
      break;
    }
    MergeControlLine(context, line);
    if (Failed(context.WriteResult)) {
      outcome = Rewrite::WriteFailed;
      break;
    }
  }
  TextClose(example);
  return outcome;
}

// How the rewrite ended, for its report.
enum class RewriteEnd {
  Placed,
  PlacedOldKept,
  NotPlaced,
  ParkingTaken,
  JoinUnfinished,  // the footers are to be joined again: the old control file stays
  Unfinished,      // the next run finishes the change from its record
  Failed
};

// Steps from the example's opening to the new file in place, the footer join among them. The
// new control file and the joined FOOT.ZEV are made whole under scratch names, then take
// their names as one change (transaction/board_change.h): the joined FOOT.ZEV before the
// control file that names it, the old control file's second name ZEVOLD.$$$ before that when
// it is to be kept. A join that may pass another time leaves the old control file as it is.
// All of it is done with the user's rights, and nothing goes to the console meanwhile: no
// abort can leave a scratch file, and no shell starts with borrowed rights. failure: the
// report's words then; older: where an earlier ZEVOLD.$$$ went.
RewriteEnd RewriteWork(UpgradeContext& context, TextFile& example, bool keepOld, FooterJoin& join,
                       std::string& failure, std::string& older) {
  const DosActingAs acting(context.User);
  ScratchFile fresh;
  ScratchLike like;
  like.Replaced = context.OldFile;
  if (Failed(acting.Result) || Failed(DosCreateScratch(HeldTargetDir, ControlName, fresh, like))) {
    TextClose(example);
    failure = "rewrite error!";
    return RewriteEnd::Failed;
  }
  TextAttach(context.NewFile, fresh.Handle);

  // The FOOT line of the new file names where the joined text is to go.
  NameJoinedFooter(context);
  const Rewrite merged = MergeExample(context, example);
  if (merged != Rewrite::Done) {
    DosDropScratch(fresh);
    failure = merged == Rewrite::ReadFailed ? "read error!" : "rewrite error!";
    return RewriteEnd::Failed;
  }

  JoinFooters(context, join);
  BoardChange change;
  if (join.Attempted && !join.Finished && join.Retry) {
    DosDropScratch(fresh);
    SettleFooterJoin(join, change, false);
    return RewriteEnd::JoinUnfinished;
  }
  if (Failed(DosSealScratch(fresh))) {
    SettleFooterJoin(join, change, false);
    failure = "rewrite error!";
    return RewriteEnd::Failed;
  }
  StageFooterJoin(join, change);
  change.Staged.push_back(fresh);
  if (keepOld || (join.Attempted && !join.Finished)) {
    change.KeepOldOf = static_cast<int>(change.Staged.size()) - 1;
    change.Old = context.OldFile;
  }
  const ChangeEnd end = CommitBoardChange(change, older);
  SettleFooterJoin(join, change, end == ChangeEnd::Done);
  switch (end) {
    case ChangeEnd::Done:
      return change.KeepOldOf >= 0 ? RewriteEnd::PlacedOldKept : RewriteEnd::Placed;
    case ChangeEnd::KeepTaken:
      return RewriteEnd::ParkingTaken;
    case ChangeEnd::Unfinished:
      return RewriteEnd::Unfinished;
    case ChangeEnd::NothingChanged:
      break;
  }
  return RewriteEnd::NotPlaced;
}

void RewriteControlFile(UpgradeContext& context, TextFile& example, bool keepOld) {
  PacedWrite("Updating old ", ReportAttr);
  PacedWrite(ControlName, HighlightAttr);
  PacedWrite(" - ", ReportAttr);
  ScanFooterKeys(context);

  FooterJoin join;
  std::string failure;
  std::string older;
  switch (RewriteWork(context, example, keepOld, join, failure, older)) {
    case RewriteEnd::Failed:
      ReportLeftAsIs(failure);
      return;
    case RewriteEnd::Placed:
      PacedWrite("Ok", ReportAttr);
      break;
    case RewriteEnd::PlacedOldKept:
      PacedWrite("Ok", ReportAttr);
      PacedWrite(", old one kept as ", HighlightAttr);
      PacedWrite(OldControlScratch, HighlightAttr);
      if (!older.empty()) PacedWrite(", older: " + older, HighlightAttr);
      break;
    case RewriteEnd::NotPlaced:
      ReportLeftAsIs("rewrite error!");
      return;
    case RewriteEnd::ParkingTaken:
      ReportLeftAsIs(std::string(OldControlScratch) + " in the way!");
      return;
    case RewriteEnd::JoinUnfinished:
      ReportLeftAsIs("footers not joined!");
      ReportFooterJoin(join);
      return;
    case RewriteEnd::Unfinished:
      PacedWrite("rewrite error! the next run finishes it.", HighlightAttr);
      PacedNewLine();
      return;
  }
  PacedNewLine();
  ReportFooterJoin(join);
}

}  // namespace

void UpgradeControlFile() {
  PacedNewLine();
  PacedWrite("Reading old ", ReportAttr);
  PacedWrite(ControlName, HighlightAttr);
  PacedWrite(" - ", ReportAttr);

  UpgradeContext context;
  bool oldReadWhole = true;
  switch (ReadOldLines(context, oldReadWhole)) {
    case OldRead::Missing:
      // Nothing of the operator's is there to keep: the packet's file takes its place.
      PacedWrite("error! ", HighlightAttr);
      WriteFromPacket(ControlName);
      return;
    case OldRead::OpenFailed:
      // The file is there but will not open; writing the packet's over it would lose it.
      ReportLeftAsIs("error!");
      PacedNewLine();
      return;
    case OldRead::ReadFailed:
      ReportLeftAsIs("read error!");
      PacedNewLine();
      return;
    case OldRead::Link:
      ReportLeftAsIs("is a link!");
      PacedNewLine();
      return;
    case OldRead::Done:
      break;
  }
  PacedWrite("Ok", ReportAttr);
  PacedNewLine();

  PacedWrite("Open ", ReportAttr);
  PacedWrite(ExampleName, HighlightAttr);
  PacedWrite(" - ", ReportAttr);
  TextFile example;
  // Only the example this run wrote whole: another (half a file, an earlier release's) would
  // drop the operator's settings it lacks.
  if (!ExampleControlWritten) {
    ReportLeftAsIs("error!");
  } else if (const DosError opened = TextOpenReadBelow(example, HeldTargetDir, ExampleName);
             Failed(opened)) {
    ReportLeftAsIs(opened == DosError::LinkRefused ? "is a link!" : "error!");
  } else {
    PacedWrite("Ok", ReportAttr);
    PacedNewLine();
    RewriteControlFile(context, example, !oldReadWhole);
  }

  context.OldLines = OldLineList{};
  if (context.OldFile != NoHandle) DosClose(context.OldFile);  // only read: nothing to lose
  PacedNewLine();
}
