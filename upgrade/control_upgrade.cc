// The upgrade run: read the operator's control file, merge it into the example, and put the
// result in place so that no failure leaves a damaged or missing ZEV.CTL behind.
#include <string>
#include <string_view>

#include "console/paced_output.h"
#include "installer/target_dir.h"
#include "packet/packet_writer.h"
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
  TextFile old;
  // A regular file only, and not through a link: a FIFO would hold the run, and a link would
  // have the upgrade read what it points at and then put a file in its place.
  const DosError opened = TextOpenReadBelow(old, HeldTargetDir, ControlName);
  if (opened == DosError::FileNotFound || opened == DosError::PathNotFound) return OldRead::Missing;
  if (opened == DosError::LinkRefused) return OldRead::Link;
  if (opened == DosError::NotRegularFile) return OldRead::ReadFailed;
  if (Failed(opened)) return OldRead::OpenFailed;
  DosFileId id;
  if (Failed(DosIdentify(old.Handle, id, context.ControlOwner))) {
    TextClose(old);
    return OldRead::ReadFailed;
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
    if (!line.empty() && line[0] != ';') context.OldLines.push_back(line);
  }
  TextClose(old);  // nothing was written, so a failed close loses nothing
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

enum class Placement { Placed, PlacedOldKept, NotPlaced, ParkingTaken, OldParked };

// The new file, whole under its scratch name, replaces the old one in one rename. keepOld first
// parks the old one as ZEVOLD.$$$ (a DOS rename, which never replaces what is there) and brings
// it back when the new one cannot take its name.
Placement PutInPlace(ScratchFile& fresh, std::string_view control, std::string_view parked,
                     bool keepOld) {
  if (!keepOld) return Failed(DosCommitScratch(fresh)) ? Placement::NotPlaced : Placement::Placed;
  if (const DosError parking = DosRenameBelow(HeldTargetDir, control, parked); Failed(parking)) {
    DosDropScratch(fresh);
    // An old file an earlier upgrade kept there is the operator's: it stays, and is named.
    return parking == DosError::FileExists ? Placement::ParkingTaken : Placement::NotPlaced;
  }
  if (Failed(DosCommitScratch(fresh))) {
    return Failed(DosRenameBelow(HeldTargetDir, parked, control)) ? Placement::OldParked
                                                                  : Placement::NotPlaced;
  }
  return Placement::PlacedOldKept;
}

// Steps from the example's opening to the new file in place; true when the footers may follow.
bool RewriteControlFile(UpgradeContext& context, TextFile& example, bool keepOld) {
  PacedWrite("Updating old ", ReportAttr);
  PacedWrite(ControlName, HighlightAttr);
  PacedWrite(" - ", ReportAttr);
  ScanFooterKeys(context);

  // From here to the placing nothing goes to the console: no abort can leave the scratch file.
  ScratchFile fresh;
  if (Failed(DosCreateScratch(HeldTargetDir, ControlName, fresh))) {
    TextClose(example);
    ReportLeftAsIs("rewrite error!");
    return false;
  }
  TextAttach(context.NewFile, fresh.Handle);

  const Rewrite merged = MergeExample(context, example);
  if (merged != Rewrite::Done) {
    DosDropScratch(fresh);
    ReportLeftAsIs(merged == Rewrite::ReadFailed ? "read error!" : "rewrite error!");
    return false;
  }

  switch (PutInPlace(fresh, ControlName, OldControlScratch, keepOld)) {
    case Placement::Placed:
      PacedWrite("Ok", ReportAttr);
      break;
    case Placement::PlacedOldKept:
      PacedWrite("Ok", ReportAttr);
      PacedWrite(", old one kept as ", HighlightAttr);
      PacedWrite(OldControlScratch, HighlightAttr);
      break;
    case Placement::NotPlaced:
      ReportLeftAsIs("rewrite error!");
      return false;
    case Placement::ParkingTaken:
      ReportLeftAsIs(std::string(OldControlScratch) + " in the way!");
      return false;
    case Placement::OldParked:
      PacedWrite("rewrite error! old one kept as ", HighlightAttr);
      PacedWrite(OldControlScratch, HighlightAttr);
      PacedNewLine();
      return false;
  }
  PacedNewLine();
  return true;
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
  if (const DosError opened = TextOpenReadBelow(example, HeldTargetDir, ExampleName);
      Failed(opened)) {
    ReportLeftAsIs(opened == DosError::LinkRefused ? "is a link!" : "error!");
  } else {
    PacedWrite("Ok", ReportAttr);
    PacedNewLine();
    if (RewriteControlFile(context, example, !oldReadWhole)) MergeFooters(context);
  }

  context.OldLines.clear();
  context.OldLines.shrink_to_fit();
  PacedNewLine();
}
