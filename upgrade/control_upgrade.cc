// The upgrade run: read the operator's control file, merge it into the example, and put the
// result in place so that no failure leaves a damaged or missing ZEV.CTL behind.
#include <string>
#include <string_view>

#include "console/paced_output.h"
#include "installer/target_dir.h"
#include "packet/packet_writer.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_path.h"
#include "upgrade/control_merge.h"
#include "upgrade/footer_merge.h"
#include "upgrade/upgrade_steps.h"

namespace {

constexpr std::string_view ControlName = "ZEV.CTL";
constexpr std::string_view ExampleName = "EXAMPLE\\QX-ZEV.CTL";

std::string InTarget(std::string_view name) {
  std::string path(TargetDir.View());
  path += '\\';
  path += name;
  return path;
}

enum class OldRead { Done, Missing, OpenFailed, ReadFailed };

// Bytes after the end mark are not part of the text; one mark as the very last byte is what
// DOS editors leave. Unknown counts as bytes after it.
bool BytesAfterMark(const TextFile& file) {
  std::uint32_t position = 0;
  std::uint32_t size = 0;
  if (Failed(DosTell(file.Handle, position)) || Failed(DosFileSize(file.Handle, size))) return true;
  const std::uint32_t mark = position - (file.BufferEnd - file.BufferPos);
  return mark + 1 < size;
}

// whole: false when the text-file rules let some of the operator's bytes go unread: a line cut
// at 255 characters, a lone line feed (an ordinary character, so a file of LF line ends reads
// as one line) or text after an end mark. The merge then cannot carry what it never saw, and
// the old file must not be thrown away.
OldRead ReadOldLines(UpgradeContext& context, const std::string& path, bool& whole) {
  whole = true;
  TextFile old;
  const DosError opened = TextOpenRead(old, path);
  if (opened == DosError::FileNotFound || opened == DosError::PathNotFound) return OldRead::Missing;
  if (Failed(opened)) return OldRead::OpenFailed;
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

// Runs every example line through the merge into context.NewFile, then closes both files.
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
  if (Failed(TextClose(context.NewFile)) && outcome == Rewrite::Done) {
    outcome = Rewrite::WriteFailed;
  }
  return outcome;
}

enum class Placement { Placed, PlacedOldStays, PlacedOldKept, NotPlaced, ParkingTaken, OldParked };

// DOS renames never replace a file, so the old control file is parked first and comes back
// when the new one cannot take its name. keepOld leaves it parked once the new one is in place.
Placement PutInPlace(const std::string& control, const std::string& fresh,
                     const std::string& parked, bool keepOld) {
  if (const DosError parking = DosRename(control, parked); Failed(parking)) {
    DosDelete(fresh);
    // An old file an earlier upgrade kept there is the operator's: it stays, and is named.
    return parking == DosError::FileExists ? Placement::ParkingTaken : Placement::NotPlaced;
  }
  if (Failed(DosRename(fresh, control))) {
    if (Failed(DosRename(parked, control))) return Placement::OldParked;
    DosDelete(fresh);
    return Placement::NotPlaced;
  }
  if (keepOld) return Placement::PlacedOldKept;
  if (Failed(DosDelete(parked))) return Placement::PlacedOldStays;
  return Placement::Placed;
}

// Steps from the example's opening to the new file in place; true when the footers may follow.
bool RewriteControlFile(UpgradeContext& context, TextFile& example, bool keepOld) {
  const std::string control = InTarget(ControlName);
  const std::string fresh = InTarget(NewControlScratch);
  const std::string parked = InTarget(OldControlScratch);
  const std::string examplePath = InTarget(ExampleName);

  PacedWrite("Updating old ", ReportAttr);
  PacedWrite(ControlName, HighlightAttr);
  PacedWrite(" - ", ReportAttr);
  ScanFooterKeys(context);

  // A destination so long that the names are cut into one another is no place to juggle files.
  const bool namesApart = !SamePath(control, fresh) && !SamePath(control, parked) &&
                          !SamePath(fresh, parked) && !SamePath(fresh, examplePath);
  if (!namesApart || Failed(TextCreate(context.NewFile, fresh))) {
    TextClose(example);
    ReportLeftAsIs("rewrite error!");
    return false;
  }

  const Rewrite merged = MergeExample(context, example);
  if (merged != Rewrite::Done) {
    DosDelete(fresh);
    ReportLeftAsIs(merged == Rewrite::ReadFailed ? "read error!" : "rewrite error!");
    return false;
  }

  switch (PutInPlace(control, fresh, parked, keepOld)) {
    case Placement::Placed:
      PacedWrite("Ok", ReportAttr);
      break;
    case Placement::PlacedOldKept:
      PacedWrite("Ok", ReportAttr);
      PacedWrite(", old one kept as ", HighlightAttr);
      PacedWrite(OldControlScratch, HighlightAttr);
      break;
    case Placement::PlacedOldStays:
      PacedWrite("Ok", ReportAttr);
      PacedWrite(", delete error! ", HighlightAttr);
      PacedWrite(OldControlScratch, HighlightAttr);
      PacedWrite(" stays", HighlightAttr);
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
  switch (ReadOldLines(context, InTarget(ControlName), oldReadWhole)) {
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
    case OldRead::Done:
      break;
  }
  PacedWrite("Ok", ReportAttr);
  PacedNewLine();

  PacedWrite("Open ", ReportAttr);
  PacedWrite(ExampleName, HighlightAttr);
  PacedWrite(" - ", ReportAttr);
  TextFile example;
  if (Failed(TextOpenRead(example, InTarget(ExampleName)))) {
    ReportLeftAsIs("error!");
  } else {
    PacedWrite("Ok", ReportAttr);
    PacedNewLine();
    if (RewriteControlFile(context, example, !oldReadWhole)) MergeFooters(context);
  }

  context.OldLines.clear();
  context.OldLines.shrink_to_fit();
  PacedNewLine();
}
