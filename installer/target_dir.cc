#include "installer/target_dir.h"

#include <array>
#include <cstdint>
#include <string>

#include "common/text_ops.h"
#include "console/paced_output.h"
#include "console/text_console.h"
#include "installer/relative_form.h"
#include "installer/run_frame.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_lock.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/environment.h"
#include "screen/windows.h"

Text79 TargetDir;
bool UpgradeFlag = false;
DosDir HeldTargetDir;

namespace {

constexpr std::uint8_t AnyEntry = 0x3F;
constexpr std::uint32_t SysOpFieldOffset = 10068;
constexpr std::size_t SysOpFieldSize = 35;

bool EntryExists(std::string_view pattern) {
  FindResult found;
  return DosFindFirst(pattern, AnyEntry, found) == DosError::None;
}

template <typename Path>
void DropOneTrailingSeparator(Path& path) {
  if (!path.empty() && IsPathSeparator(path.back())) path.pop_back();
}

// A name with a letter the code page lacks (the current directory's) does not fit either.
bool FitsTargetDir(std::string_view path) {
  return !path.empty() && path.size() <= TargetDir.capacity() && DosNameFits(path);
}

// The directory a rule chose, under a name TargetDir holds whole: its own, else one relative
// to the current directory; empty when neither fits, so that nothing else is proposed.
Text79 ProposalFor(const std::string& chosen, const std::string& current) {
  if (FitsTargetDir(chosen)) return Text79(chosen);
  const std::string relative = RelativeForm(chosen, current);
  return FitsTargetDir(relative) ? Text79(relative) : Text79();
}

// DOS makes no directory of an empty or blank name, nor of one with a wildcard.
bool RefusedName(std::string_view dir) {
  return dir.empty() || dir == " " || dir.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

Text79 CheckEnvPath(std::string_view name) {
  std::string value(GetEnv(name).View());
  DropOneTrailingSeparator(value);
  // Cut to fit, a value could name another directory; one that does not fit is not used.
  if (value.size() <= Text79::capacity() && EntryExists(value + "\\*.*")) return Text79(value);
  WriteText("Seems like your " + std::string(name) + " environment variable is WRONG!");
  WriteLineEnd();
  WriteText("It's point to " + value + " - can't reach this path.");
  WriteLineEnd();
  return Text79();
}

void ReadFdSysOp(std::string_view fdPath) {
  DosHandle file = NoHandle;
  if (DosOpen(std::string(fdPath) + "\\SETUP.FD", DosAccess::ReadWrite, file) != DosError::None) {
    return;
  }
  // The field overlays the current name, length first, so a short read keeps its tail.
  std::array<std::uint8_t, SysOpFieldSize> field{};
  field[0] = static_cast<std::uint8_t>(SysOpName.size());
  for (std::size_t i = 0; i < SysOpName.size() && i + 1 < field.size(); ++i) {
    field[i + 1] = static_cast<std::uint8_t>(SysOpName[i]);
  }
  std::uint32_t got = 0;
  if (DosSeek(file, SysOpFieldOffset) == DosError::None) {
    DosRead(file, field.data(), static_cast<std::uint32_t>(field.size()), got);
  }
  DosClose(file);
  std::size_t end = 1;
  while (end < field.size() && field[end] != ' ' && field[end] != 0)
    ++end;
  SysOpName = std::string_view(reinterpret_cast<const char*>(field.data()) + 1, end - 1);
}

void DetectTarget() {
  const Text79 raPath = CheckEnvPath("RA");
  const Text79 fdPath = CheckEnvPath("FD");
  if (!fdPath.empty()) ReadFdSysOp(fdPath);
  const std::string current = DosCurrentDir();
  const bool endsInZev = current.size() > 3 && current.substr(current.size() - 3) == "ZEV";
  if (endsInZev || EntryExists("ZEV.EXE")) {
    TargetDir = FitsTargetDir(current) ? Text79(current) : Text79(".");
    return;
  }
  std::size_t common = 0;
  while (common < raPath.size() && common < fdPath.size() && raPath[common] == fdPath[common]) {
    ++common;
  }
  std::string chosen(raPath.View().substr(0, common));
  if (chosen.size() < 3 && raPath.size() > 3) chosen = raPath.Str();
  chosen += "ZEV";
  TargetDir = ProposalFor(chosen, current);
}

DosError HoldTargetDir(bool madeHere) {
  return DosHoldDir(TargetDir.View(), madeHere, HeldTargetDir);
}

namespace {

// One run at a time in a destination, from before anything is written there to the end: a
// second run says so and asks for the destination again, so the operator may wait for the
// first one and accept it once more, or choose another.
bool LockTarget(const Text79& dir) {
  if (DosLockDir(HeldTargetDir) != DosError::LockViolation) return true;
  DosReleaseDir(HeldTargetDir);
  PacedWrite("Busy ", ReportAttr);
  PacedWrite(dir, HighlightAttr);
  PacedWrite(" - ", ReportAttr);
  PacedWrite("another installer works there!", HighlightAttr);
  PacedNewLine();
  MessageBox(" Oops! ", "Another installer works in", dir, "Let it end, then try again.", "", 17,
             true, AlertScheme);
  return false;
}

}  // namespace

bool PrepareTarget(Text79& dir) {
  DosReleaseDir(HeldTargetDir);
  dir = Trimmed(dir);
  const bool refused = RefusedName(dir);
  DropOneTrailingSeparator(dir);
  // What is accepted is the directory held here: the control file is looked for in it, and
  // everything after goes there, whatever the name leads to later.
  if (!refused && EntryExists(dir + "\\*.*") && !Failed(DosHoldDir(dir, false, HeldTargetDir))) {
    if (!LockTarget(dir)) return false;
    // Only a search that surely found nothing means a full installation: any other failure
    // might hide the operator's control file, which a full installation would write over.
    const DosError control = DosFindBelow(HeldTargetDir, "ZEV.CTL");
    if (control != DosError::FileNotFound && control != DosError::PathNotFound &&
        control != DosError::NoMoreFiles) {
      UpgradeFlag = true;
    }
    return true;
  }
  PacedWrite("Creating ", ReportAttr);
  PacedWrite(dir, HighlightAttr);
  PacedWrite(" - ", ReportAttr);
  if (!refused && DosMakeDir(dir) == DosError::None &&
      !Failed(DosHoldDir(dir, true, HeldTargetDir))) {
    PacedWrite("Ok", ReportAttr);
    PacedNewLine();
    return LockTarget(dir);
  }
  PacedWrite("failed", ReportAttr);
  PacedNewLine();
  MessageBox(" Oops! ", "Can NOT create this dir!", dir, "Please specify RIGHT dos name.", "", 17,
             true, AlertScheme);
  return false;
}
