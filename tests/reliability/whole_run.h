#pragma once
// Whole headless runs for the reliability tables: the same run as RunInstallerHeadless, with a
// hook that arms faults after the machine is reset and before the program starts, so that the
// very first file operations can be made to fail too.
#include <functional>
#include <string>
#include <vector>

#include "console/key_codes.h"
#include "console/paced_output.h"
#include "console/text_console.h"
#include "installer/main_sequence.h"
#include "installer/run_frame.h"
#include "installer/target_dir.h"
#include "packet/packet_writer.h"
#include "platform/dos_files.h"
#include "platform/headless.h"
#include "platform/program_exit.h"
#include "screen/windows.h"
#include "tests/support/installer_run.h"
#include "tests/support/screen_probe.h"

namespace reliability {

inline void ResetRunState() {
  KeyCode = 0;
  ExtendedKey = false;
  PageLineCounter = 1;
  for (auto& entry : WindowStack.Entries)
    entry.SavedArea.reset();
  WindowStack.WindowCount = 0;
  CurrentScheme = ColorScheme{0x17, 0x1F, 0x1E, 0x16};
  DestOverride = "";
  TargetDir = "";
  UpgradeFlag = false;
  SysOpName = "";
  if (InstallerFile != NoHandle) DosClose(InstallerFile);
  InstallerFile = NoHandle;
}

// The report row under the cursor, columns 2 to 79, blanks at the end cut.
inline std::string CursorRowText() {
  std::string text = ScreenText(2, Console.CursorRow + 1, 78);
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

// Runs the installer in the current directory; arm runs on the fresh machine just before the
// program starts, lineEnd where each report line ends (where the line is taken, as
// RunInstallerHeadless takes it).
inline InstallerRun RunArmed(const Operator& answer, const std::function<void()>& arm,
                             const std::function<void()>& lineEnd = nullptr) {
  ResetHeadlessMachine();
  ResetRunState();
  InstallerRun run;
  Headless.OnKeyWait = [&] {
    if (run.Asked.size() >= 200) throw HeadlessStall();
    run.FinalScreen = ScreenDump();
    const std::string asked = answer(run.FinalScreen);
    if (!asked.empty()) run.Asked.push_back(asked);
  };
  bool secondHalf = false;
  Headless.OnPause = [&](unsigned ms) {
    if (ms != 500) return;
    if (!secondHalf) {
      run.Report.push_back(ReportLine{CursorRowText(), ""});
      if (lineEnd) lineEnd();
    }
    secondHalf = !secondHalf;
  };
  if (arm) arm();
  std::string name = "ZEV210.EXE";
  char* argv[] = {name.data(), nullptr};
  run.ExitCode = RunProgram(HostMode::Headless, 1, argv, RunInstaller);
  Headless.OnKeyWait = nullptr;
  Headless.OnPause = nullptr;
  ResetRunState();
  return run;
}

}  // namespace reliability
