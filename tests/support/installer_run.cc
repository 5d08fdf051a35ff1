/*
 * Builds a sample installer file and plays a whole installer run against the headless screen, with
 * callbacks in the place of a user at the keyboard. RunInstallerHeadless clears the global state,
 * sets two lambdas on Headless and calls RunProgram. At a key wait one lambda hands the screen
 * text to the operator, which pushes keys and returns a word for the transcript; at a pause the
 * other copies a report row. Both refer to locals of that call, so they are taken off before it
 * returns.
 */
#include "tests/support/installer_run.h"

#include <stdexcept>

#include "console/key_codes.h"
#include "console/paced_output.h"
#include "console/text_console.h"
#include "installer/main_sequence.h"
#include "installer/run_frame.h"
#include "installer/target_dir.h"
#include "packet/my_exe_size.h"
#include "packet/packet_builder.h"
#include "packet/packet_writer.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/program_exit.h"
#include "platform/host/headless.h"
#include "platform/host/run_program.h"
#include "platform/pc/keyboard_buffer.h"
#include "screen/windows.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_probe.h"

namespace {

// Waits answered in one run before the next one throws HeadlessStall, so an operator whose keys do
// not move the program on cannot keep a test going for ever.
constexpr int MostWaits = 200;

bool Shows(const std::string& screen, const char* text) {
  return screen.find(text) != std::string::npos;
}

// The installer keeps its state in globals that outlive a run, so this is called both before and
// after one.
void ResetProgramState() {
  KeyCode = 0;
  ExtendedKey = false;
  PageLineCounter = 1;
  for (auto& entry : WindowStack.Entries)
    entry.SavedArea.reset();
  WindowStack.WindowCount = 0;
  CurrentScheme = ColorScheme{0x17, 0x1F, 0x1E, 0x16};
  DestOverride = "";
  ExampleControlWritten = true;
  TargetDir = "";
  DosReleaseDir(HeldTargetDir);
  UpgradeFlag = false;
  SysOpName = "";
  if (InstallerFile != NoHandle) DosClose(InstallerFile);
  InstallerFile = NoHandle;
}

}  // namespace

std::vector<std::string> SamplePackageNames() {
  return {"BDL.ZEV",   "ZEV.CTL",  "HAT.ZEV",     "FOOT.ZEV", "README.ZEV",
          "TITLE.ZEV", "NEWS.ZEV", "CONVERT.EXE", "ZEV.EXE"};
}

void WriteSampleInstaller(const std::string& dir, std::uint32_t stamp) {
  std::vector<PacketInput> inputs;
  for (const std::string& name : SamplePackageNames()) {
    const std::string bytes = ReadHostFile(std::string(ZEV_SOURCE_DIR) + "/package/" + name);
    inputs.push_back(
        PacketInput{name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), stamp});
  }
  std::string error;
  const std::vector<std::uint8_t> packet = AssemblePacket(inputs, error);
  if (packet.empty()) throw std::runtime_error("cannot assemble the sample packet: " + error);
  // The filler puts the packet at offset MyExeSize, 4096 in the test programs; the note added
  // below means the file does not end with the packet.
  std::string file(MyExeSize, 'M');
  file.append(packet.begin(), packet.end());
  file += "A plain-text note after the packet.\r\n";
  WriteHostFile(dir + "/ZEV210.EXE", file);
}

std::vector<std::string> ReportTexts(const InstallerRun& run) {
  std::vector<std::string> texts;
  for (const ReportLine& line : run.Report)
    texts.push_back(line.Text);
  return texts;
}

std::string AbortingOperator(const std::string& screen) {
  // Tested before anything else, so Abort wins even when "<more>" is also on the screen.
  if (!Shows(screen, " Hey! ")) return AgreeableOperator(screen);
  PushKey(0, 0x4D);  // Right: Abort
  PushKey(13, 0x1C);
  return "abort";
}

// The first text found decides and one wait gets one answer, so the order of the tests matters
// when several texts are visible.
std::string AgreeableOperator(const std::string& screen) {
  if (Shows(screen, "<more>")) {
    PushKey(13, 0x1C);
    return "more";
  }
  if (Shows(screen, " Hey! ")) {
    PushKey(13, 0x1C);
    return "continue";
  }
  if (Shows(screen, " Let's go? ")) {
    PushKey(13, 0x1C);
    return "begin";
  }
  if (Shows(screen, "Install ZEV into")) {
    PushKey(13, 0x1C);
    return "accept";
  }
  if (Shows(screen, " Oops! ")) {
    PushKey(13, 0x1C);
    return "oops";
  }
  if (Shows(screen, "Press ENTER to exit to DOS")) {
    PushKey(' ', 0x39);
    return "exit";
  }
  return "";
}

InstallerRun RunInstallerHeadless(const Operator& answer, std::vector<std::string> args,
                                  const RunHooks& hooks) {
  ResetHeadlessMachine();
  ResetProgramState();
  InstallerRun run;
  Headless.OnKeyWait = [&] {
    if (static_cast<int>(run.Asked.size()) >= MostWaits) throw HeadlessStall();
    run.FinalScreen = ScreenDump();
    const std::string asked = answer(run.FinalScreen);
    if (!asked.empty()) run.Asked.push_back(asked);
  };
  // A report line is complete when its line end begins: the first of the two half-second
  // pauses, which come only from line ends.
  bool secondHalf = false;
  Headless.OnPause = [&](unsigned ms) {
    if (ms != 500) return;
    if (!secondHalf) {
      // The cursor row counts from 0 and the screen probe from 1.
      const int row = Console.CursorRow + 1;
      ReportLine line;
      for (int column = 2; column <= 79; ++column) {
        line.Text += ScreenChar(column, row);
        line.Attrs += "0123456789ABCDEF"[ScreenAttr(column, row) & 0x0F];
      }
      // Text and Attrs are cut together, so character n keeps its colour digit at n; attribute
      // 0x1F, for one, is kept as F.
      while (!line.Text.empty() && line.Text.back() == ' ') {
        line.Text.pop_back();
        line.Attrs.pop_back();
      }
      run.Report.push_back(line);
      if (hooks.AtLineEnd) hooks.AtLineEnd();
    }
    // Only 500 ms pauses flip this, so the first, third and fifth of them each take a line.
    secondHalf = !secondHalf;
  };
  if (hooks.BeforeStart) hooks.BeforeStart();
  if (args.empty()) args.push_back("ZEV210.EXE");
  // These pointers lead into the strings of args, which must not change until RunProgram returns.
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  run.ExitCode =
      RunProgram(HostMode::Headless, static_cast<int>(args.size()), argv.data(), RunInstaller);
  Headless.OnKeyWait = nullptr;
  Headless.OnPause = nullptr;
  ResetProgramState();
  return run;
}
