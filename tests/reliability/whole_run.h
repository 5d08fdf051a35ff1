#pragma once
// Whole headless runs for the reliability tables: RunInstallerHeadless with faults armed after
// the machine is reset and before the program starts, so the very first file operations can
// be made to fail too.
#include <stdlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/key_codes.h"
#include "console/paced_output.h"
#include "console/text_console.h"
#include "installer/main_sequence.h"
#include "installer/run_frame.h"
#include "installer/target_dir.h"
#include "packet/packet_writer.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/program_exit.h"
#include "platform/host/headless.h"
#include "screen/windows.h"
#include "tests/support/installer_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_probe.h"

namespace reliability {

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
  return RunInstallerHeadless(answer, {}, RunHooks{arm, lineEnd});
}

// The date and time the sample packet's files carry.
inline constexpr std::uint32_t PacketStamp = 0x19767814;

// The sample packet's program files, and its examples with the packet name each is made from.
inline const std::vector<std::string> ProgramFiles = {"ZEV.EXE", "CONVERT.EXE", "NEWS.ZEV",
                                                      "README.ZEV"};
inline const std::vector<std::pair<std::string, std::string>> ExampleFiles = {
    {"EXAMPLE/QX-ZEV.CTL", "ZEV.CTL"},
    {"EXAMPLE/TITLE.ZEV", "TITLE.ZEV"},
    {"EXAMPLE/HAT.ZEV", "HAT.ZEV"},
    {"EXAMPLE/FOOT.ZEV", "FOOT.ZEV"},
    {"EXAMPLE/BDL.ZEV", "BDL.ZEV"}};

// The operator's board before an upgrade: an old control file with the two footer settings,
// the two footers, and templates of their own that the upgrade must not touch.
inline const std::string OldControl =
    "; my board\r\nNewDays     14\r\nFOOTALL     FOOTALL.ZEV\r\nLEVEL       5  guest\r\n"
    "FOOTNEW     FOOTNEW.ZEV\r\n";
inline const std::string FootAll = "All the files.\r\n";
inline const std::string FootNew = "New files\r\nsince last week.\r\n";
inline const std::map<std::string, std::string> OwnTemplates = {
    {"TITLE.ZEV", "my own title\r\n"}, {"HAT.ZEV", "my own hat\r\n"}, {"BDL.ZEV", "my bdl\r\n"}};

// A test in a scratch directory that holds the sample installer, with none of the board's
// variables set; no planned fault outlives it.
template <class Base>
class OnSampleBoard : public Base {
 protected:
  void SetUp() override {
    for (const char* name : {"RA", "FD", "COMSPEC"})
      unsetenv(name);
    WriteSampleInstaller(scratch.Path, PacketStamp);
  }
  void TearDown() override { ClearFaults(); }
  ScratchDir scratch;
};

}  // namespace reliability
