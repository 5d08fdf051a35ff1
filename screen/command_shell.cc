#include "screen/command_shell.h"

#include <cstdint>
#include <string>

#include "common/bounded_text.h"
#include "common/shared_types.h"
#include "common/text_ops.h"
#include "console/key_codes.h"
#include "console/text_console.h"
#include "installer/run_frame.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/heap.h"
#include "platform/dos/program_exec.h"
#include "platform/pc/host_hooks.h"
#include "platform/pc/video_memory.h"
#include "screen/direct_video.h"
#include "screen/windows.h"

namespace {

constexpr std::uint8_t ClearAttr = 0x07;    // light grey on black
constexpr std::uint8_t MessageAttr = 0x0F;  // white on black

Text40 ExecErrorText(DosError error) {
  switch (error) {
    case DosError::FileNotFound:
      return "program not found";
    case DosError::PathNotFound:
      return "path not found";
    case DosError::NotEnoughMemory:
      return "not enough memory";
    case DosError::NoMoreFiles:
      return "no more files";
    default:
      return "DOSError = " + std::to_string(static_cast<unsigned>(error));
  }
}

void ReportOutcome(DosError error) {
  if (Failed(error)) {
    const Text40 errorText = ExecErrorText(error);
    MessageBox(" :-( ", "Can not execute this command,", errorText, "", "", 0, true, AlertScheme);
    return;
  }
  const std::uint16_t returnWord = DosChildReturnWord();
  if (returnWord != 0) {
    SetTextAttr(MessageAttr);
    WriteChar('\n');  // a line feed alone: one row down, same column
    WriteText("It's a problem, exit code ");
    WriteNumber(returnWord);
    WriteText(". Press any key to return in ZEV ");
    WaitForKey();
  } else {
    Pause(1000);
  }
}

}  // namespace

void ExecCommand(std::string_view commandLine, std::string_view title) {
  WindowState state;
  SaveWindowState(state);
  HeapBlock screenCopy = GetMem(ScreenBytes);
  CopyFromVideo(*ScreenPtr, 0, screenCopy.get(), ScreenBytes);
  // Opened at the wait after another child: that child's screen gives way to this one.
  Host.EndChildScreen();

  SetWindow(1, 1, 80, 25);
  SetTextAttr(ClearAttr);
  ClearWindow();
  SetTextAttr(MessageAttr);
  const Text255 command = commandLine;
  Text255 shownTitle = title;
  if (shownTitle.empty()) {
    shownTitle = "Executing '";
    shownTitle.Append(command);
    shownTitle.Append("'");
  }
  WriteText(shownTitle);
  WriteLineEnd();
  PresentScreen();

  // Giving memory back to DOS for the child and taking it back afterwards has no counterpart:
  // the child is a process of its own with its own memory.
  const std::uint16_t mode = ActualMode();
  // The run-time vectors need no swap either; what stands for them on this host, the
  // terminal's signal handlers, is handed over by the terminal's suspend and resume.
  Text255 commandTail = command;
  const std::string programPath = CutFirstWord(commandTail);
  Host.SuspendForChild();
  const DosError error = DosExec(programPath, commandTail.View());
  int childColumn = -1;
  int childRow = -1;
  // The terminal keeps the child's last screen; what is written next goes over it.
  Host.ResumeAfterChild(childColumn, childRow);
  if (Failed(error)) Host.EndChildScreen();  // nothing ran: the box goes on our own screen

  if (ActualMode() != mode) SetTextMode(mode);
  // The window is the whole screen here, so screen cells are window cells one-based.
  if (childColumn >= 0 && childRow >= 0) MoveCursor(childColumn + 1, childRow + 1);

  ReportOutcome(error);

  CopyToVideo(*ScreenPtr, 0, screenCopy.get(), ScreenBytes);
  RestoreWindowState(state);
  Host.EndChildScreen();
  PresentScreen();
}
