// The installer's own screen pieces on the real terminal, brought to one moment of a run and
// made to stop there in a way a whole run has no trigger for: the out-of-memory stop, the
// window-stack stop, or Ctrl-C while the break check is still on.
//
//   stop_demo <moment> <stop>
//     moment: title   the title animation plays; a key typed meanwhile is read right after it
//             dialog  a button dialog waits for its answer
//             typing  a long report line is typed out
//             shell   the command interpreter named by COMSPEC runs
//     stop:   memory  the next memory request fails: Alt-O, whose shell needs a screen copy,
//                     stops the program (at the shell: Alt-O at the wait after the child)
//             windows the window stack is full: the next window, the shell's error box when
//                     COMSPEC cannot start, stops it
//             break   the break check stays on, so Ctrl-C ends the program
// Without a stop the moment ends with Enter and the program with exit code 0.
#include <cstdint>
#include <cstring>
#include <string>

#include "console/key_codes.h"
#include "console/paced_output.h"
#include "console/text_console.h"
#include "installer/run_frame.h"
#include "platform/dos/environment.h"
#include "platform/dos/heap.h"
#include "platform/dos/program_exit.h"
#include "platform/host/run_program.h"
#include "platform/pc/video_memory.h"
#include "screen/command_shell.h"
#include "screen/marquee.h"
#include "screen/title.h"
#include "screen/windows.h"

namespace {

std::string Moment;
std::string Stop;

constexpr int StackSize = 10;

// Small windows in the bottom-right corner, to fill the stack up to count.
void OpenWindows(int count) {
  for (int i = 0; i < count; ++i) {
    OpenWindow(static_cast<std::uint8_t>(60 + i), static_cast<std::uint8_t>(2 + i), 8, 1,
               ' ' + std::to_string(i + 1) + ' ', false);
  }
}

std::string Interpreter() {
  return std::string(GetEnv("COMSPEC").View());
}

void Body() {
  StartConsole();
  if (Stop != "break") SetBreakCheck(false);
  ScreenPtr = &ColourBuffer;
  const bool windows = Stop == "windows";
  const bool memory = Stop == "memory";

  if (Moment == "title") {
    if (windows) {
      OpenWindows(StackSize);
      SetWindow(1, 1, 80, 25);
    }
    if (memory) PlanHeapFailure(0);
    PlayTitle();
    HookMarquee();
    ReadKeyCode();  // the key typed during the title: Alt-O runs the shell from here
  } else if (Moment == "dialog") {
    if (windows) OpenWindows(StackSize - 1);
    if (memory) PlanHeapFailure(1);  // the dialog's own save area still comes
    ButtonDialog(" Stop? ", " A dialog waits for its answer ", " Alt-O opens the shell ",
                 " Yes  No ", 10, AlertScheme);
  } else if (Moment == "typing") {
    if (windows) OpenWindows(StackSize);
    SetWindow(2, 14, 79, 22);
    if (memory) PlanHeapFailure(0);
    for (int line = 0; line < 40; ++line) {
      PacedWrite(
          "The report is typed out one character after the other, line " + std::to_string(line + 1),
          ReportAttr);
      PacedNewLine();
    }
  } else if (Moment == "shell") {
    if (windows) OpenWindows(StackSize);
    if (memory) PlanHeapFailure(1);  // the shell's screen copy comes, the next one does not
    ExecCommand(Interpreter(), "");
  }
  WaitForKey();
  EndProgram(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  Moment = argv[1];
  Stop = argv[2];
  return RunProgram(HostMode::Terminal, argc, argv, Body);
}
