/*
 * Turns a staged change into a list of steps, stores the list as tab-separated text in the
 * destination, and reads it back for a run that has to finish the change. A commit calls RecordOf
 * and WriteWorkRecord before any file takes its final name, and RemoveWorkRecord after the sources
 * are dealt with; a later run that finds the file goes through ReadWorkRecord. ParseStep has to
 * accept what WriteWorkRecord emits, so a change to the line format touches both.
 */
#include "transaction/work_record.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "installer/target_dir.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/text_file.h"

namespace {

constexpr std::string_view Header = "ZEV210 WORK 1";
constexpr std::string_view Footer = "END";
// A PLACE line whose source lacks this prefix is refused, so a record cannot have an ordinary file
// renamed.
constexpr std::string_view ScratchForm = ".~zev210.";

// Empty fields count and the result is never empty, so ParseStep may read f[0] unchecked: "KEEP\t"
// gives "KEEP" and "", an empty line gives one empty field. The views point into line.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// A name directly in the destination: no directory, drive or way out in it.
bool PlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("\\/:") == std::string_view::npos;
}

bool Number(std::string_view text, unsigned long long& value) {
  if (text.empty() || text.size() > 20) return false;
  const std::string digits(text);
  char* end = nullptr;
  value = std::strtoull(digits.c_str(), &end, 10);
  // The digit check is needed beside the end check: strtoull alone takes leading blanks and a
  // sign, and would turn "-1" into a huge value.
  return end != nullptr && *end == '\0' &&
         digits.find_first_not_of("0123456789") == std::string::npos;
}

// On false, step may be partly filled; the caller drops it.
bool ParseStep(std::string_view line, WorkStep& step) {
  const std::vector<std::string_view> f = Fields(line);
  if (f[0] == "KEEP" && f.size() == 2 && PlainName(f[1])) {
    step.What = WorkStep::Kind::Keep;
    step.Name = f[1];
    return true;
  }
  if (f[0] == "PLACE" && f.size() == 6 && PlainName(f[1]) && f[1].starts_with(ScratchForm) &&
      PlainName(f[2]) && (f[3] == "R" || f[3] == "N")) {
    step.What = WorkStep::Kind::Place;
    step.Scratch = f[1];
    step.Name = f[2];
    step.Replaces = f[3] == "R";
    return Number(f[4], step.Id.Device) && Number(f[5], step.Id.Inode);
  }
  if (f[0] == "REMOVE" && f.size() == 4 && PlainName(f[1])) {
    step.What = WorkStep::Kind::Remove;
    step.Name = f[1];
    return Number(f[2], step.Id.Device) && Number(f[3], step.Id.Inode);
  }
  return false;
}

}  // namespace

// Call it while the staged files still have their scratch names, since their ids are looked up
// there. Staged A and B with KeepOldOf 1 and one removal give Keep B, Place A, Place B, Remove.
bool RecordOf(const BoardChange& change, WorkRecord& record) {
  record = WorkRecord{};
  if (change.KeepOldOf >= 0) {
    const ScratchFile& file = change.Staged[static_cast<std::size_t>(change.KeepOldOf)];
    // Goes ahead of the Place steps: FinishRecorded searches forward from Keep for the Place of
    // the same name.
    record.Steps.push_back({WorkStep::Kind::Keep, "", file.FinalDosName, false, {}});
  }
  for (const ScratchFile& file : change.Staged) {
    WorkStep step{WorkStep::Kind::Place, file.DosName, file.FinalDosName, file.Replaces, {}};
    DosOwner owner;
    // The id later tells a file already renamed from one still waiting.
    if (Failed(DosLookBelow(HeldTargetDir, file.DosName, step.Id, owner))) return false;
    record.Steps.push_back(step);
  }
  for (const BoardChange::Removal& removal : change.Removals)
    record.Steps.push_back({WorkStep::Kind::Remove, "", removal.Name, false, removal.Id});
  return true;
}

DosError WriteWorkRecord(const WorkRecord& record) {
  std::string text(Header);
  text += "\r\n";
  for (const WorkStep& step : record.Steps) {
    switch (step.What) {
      case WorkStep::Kind::Keep:
        text += "KEEP\t" + step.Name;
        break;
      case WorkStep::Kind::Place:
        text += "PLACE\t" + step.Scratch + "\t" + step.Name + (step.Replaces ? "\tR\t" : "\tN\t") +
                std::to_string(step.Id.Device) + "\t" + std::to_string(step.Id.Inode);
        break;
      case WorkStep::Kind::Remove:
        text += "REMOVE\t" + step.Name + "\t" + std::to_string(step.Id.Device) + "\t" +
                std::to_string(step.Id.Inode);
        break;
    }
    text += "\r\n";
  }
  text += std::string(Footer) + "\r\n";

  ScratchFile file;
  ScratchLike like;
  like.Private = true;
  if (const DosError made = DosCreateScratch(HeldTargetDir, WorkFileName, file, like);
      Failed(made)) {
    return made;
  }
  std::uint32_t put = 0;
  DosError result =
      DosWrite(file.Handle, text.data(), static_cast<std::uint32_t>(text.size()), put);
  // A short write without an error also fails, so a cut record never gets the name.
  if (!Failed(result) && put != text.size()) result = DosError::DiskFull;
  if (Failed(result)) {
    DosDropScratch(file);
    return result;
  }
  if (const DosError sealed = DosSealScratch(file); Failed(sealed)) return sealed;
  if (const DosError placed = DosPlaceScratch(file); Failed(placed)) {
    DosDropScratch(file);
    return placed;
  }
  return DosFlushDirectory(HeldTargetDir);
}

DosError ReadWorkRecord(WorkRecord& record) {
  record = WorkRecord{};
  TextFile file;
  if (const DosError opened = TextOpenReadBelow(file, HeldTargetDir, WorkFileName);
      Failed(opened)) {
    return opened;
  }
  // Remains a failure until END is read, so a record cut after a good line is refused.
  DosError result = DosError::InvalidFormat;
  bool first = true;
  while (!TextEof(file)) {
    Text255 line;
    if (Failed(TextReadLine(file, line))) {
      result = DosError::ReadFault;
      break;
    }
    if (first) {
      first = false;
      if (line.View() != Header) break;
      continue;
    }
    if (line.View() == Footer) {
      result = DosError::None;
      break;
    }
    WorkStep step;
    if (!ParseStep(line.View(), step)) break;
    record.Steps.push_back(step);
  }
  if (result == DosError::InvalidFormat && !file.PhysicalEnd && !file.MarkSeen && !first) {
    result = DosError::ReadFault;  // the end was never reached: a read failed
  }
  TextClose(file);
  return result;
}

// CommitBoardChange also calls this when recording failed, and ignores the result there.
DosError RemoveWorkRecord() {
  return DosDeleteBelow(HeldTargetDir, WorkFileName);
}
