#pragma once
// Whole headless runs for the reliability tables: RunInstallerHeadless with faults armed after
// the machine is reset and before the program starts, so the very first file operations can
// be made to fail too.
#include <stdlib.h>

#include <cstdint>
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
