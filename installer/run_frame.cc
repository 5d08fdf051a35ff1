#include "installer/run_frame.h"

#include <string>

#include "console/key_codes.h"
#include "console/text_console.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/environment.h"
#include "platform/dos/program_exit.h"
#include "screen/direct_video.h"
#include "screen/marquee.h"
#include "screen/windows.h"

Text35 SysOpName;
Text79 StartDir;
VideoBuffer* ScreenPtr = nullptr;
HeapBlock SavedScreen;
WindowState StartWindowState{};

namespace {

constexpr int CurtainSteps = ScreenRows;
constexpr unsigned CurtainStepPause = 25;

void ReturnToStartDir() {
  const std::string_view dir = StartDir.View();
  const bool hasDrive = dir.size() >= 2 && dir[1] == ':' &&
                        ((dir[0] >= 'A' && dir[0] <= 'Z') || (dir[0] >= 'a' && dir[0] <= 'z'));
  if (hasDrive) DosSelectDrive(dir[0]);
  const std::string_view rest = hasDrive ? dir.substr(2) : dir;
  if (!rest.empty()) DosChangeDir(dir);  // a failure here changes nothing
}

}  // namespace

void StartUp() {
  SysOpName = "SysOp";
  if (ParamCount() >= 1 && ParamStr(1) == "tarN") WriteSizeInclude();
  SetBreakCheck(false);
  // Cut to fit, the start directory could name another one; "." is the same directory whole,
  // and so it is too when the code page lacks a letter of its name.
  const std::string current = DosCurrentDir();
  StartDir = !current.empty() && current.size() <= StartDir.capacity() && DosNameFits(current)
                 ? current
                 : ".";
  if (Console.StartMode != 3) SetTextMode(3);
  ScreenPtr = &ColourBuffer;
  SavedScreen = GetMem(ScreenBytes);
  CopyFromVideo(*ScreenPtr, 0, SavedScreen.get(), ScreenBytes);
  SaveWindowState(StartWindowState);
}

void ConfirmAbort() {
  if (KeyCode != KeyEsc) return;
  const std::string message = SysOpName + "! Do you REALLY want to abort installation?";
  const std::uint8_t answer = ButtonDialog(" Hey! ", message, " Did you think about it well? ",
                                           " Continue  Abort ", 17, AlertScheme);
  if (answer == 2) Shutdown();
  KeyCode = 0;
}

void Shutdown() {
  UnhookMarquee();
  RestoreWindowState(StartWindowState);
  // The curtain: the saved screen slides down from the top edge, one row a step.
  for (int k = 1; k <= CurtainSteps; ++k) {
    const std::size_t rows = static_cast<std::size_t>(k);
    CopyToVideo(*ScreenPtr, 0, SavedScreen.get() + (ScreenRows - rows) * RowBytes, rows * RowBytes);
    Pause(CurtainStepPause);
  }
  SavedScreen.reset();
  ReturnToStartDir();
  EndProgram(0);
}
