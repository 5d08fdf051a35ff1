// A small program on the real terminal for the end-to-end tests: coloured text, frame and
// Cyrillic characters from the colour buffer, then every key read shown as its codes.
//   x  lends the terminal to a shell command and shows where it left the cursor
//   q  ends the program
// Options: --break-off switches the break check off first; --crash-key makes k crash.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/text_console.h"
#include "platform/program_exit.h"
#include "platform/terminal.h"

extern char** environ;

namespace {

bool BreakOff = false;
bool CrashKey = false;

void WriteAt(int x, int y, std::uint8_t attr, std::string_view text) {
  MoveCursor(x, y);
  SetTextAttr(attr);
  WriteText(text);
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

void DrawDemo() {
  SetTextAttr(0x07);
  ClearWindow();
  WriteAt(1, 1, 0x1E, "Yellow on blue");
  WriteAt(1, 2, 0x30, "Black on cyan");
  WriteAt(1, 3, 0x4F, "White on red");
  WriteAt(1, 4, 0x8A, "Blinking green");
  // A frame corner, lines, shades and "Da" in code page 866.
  WriteAt(1, 5, 0x07, "\xC9\xCD\xBB\xB3\xB0\xB1\xB2\xDB \x84\xA0");
  WriteAt(1, 7, 0x07, "Press keys; q ends.");
}

void RunChild() {
  SetTextAttr(0x07);
  ClearWindow();
  TerminalSuspendForChild();  // shows the cleared screen first: the child starts on it
  char shell[] = "/bin/sh";
  char flag[] = "-c";
  char script[] = "printf 'child here\\n'; read line";
  char* args[] = {shell, flag, script, nullptr};
  pid_t child = 0;
  int status = 0;
  if (posix_spawn(&child, shell, nullptr, nullptr, args, environ) == 0) {
    while (waitpid(child, &status, 0) < 0) {
    }
  }
  int column = -1;
  int row = -1;
  TerminalResumeAfterChild(column, row);
  DrawDemo();
  WriteAt(1, 11, 0x07, "back at " + std::to_string(column) + " " + std::to_string(row));
}

void DemoBody() {
  StartConsole();
  if (BreakOff) SetBreakCheck(false);
  DrawDemo();
  for (long count = 1;; ++count) {
    const auto key = static_cast<std::uint8_t>(ReadKey());
    std::string codes = Hex(key);
    if (key == 0) codes += " " + Hex(static_cast<std::uint8_t>(ReadKey()));
    WriteAt(1, 9, 0x07, "key #" + std::to_string(count) + ": " + codes);
    ClearToEndOfLine();
    if (key == 'q') return;
    if (key == 'x') RunChild();
    if (key == 'k' && CrashKey) raise(SIGSEGV);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--break-off") == 0) BreakOff = true;
    if (std::strcmp(argv[i], "--crash-key") == 0) CrashKey = true;
  }
  return RunProgram(HostMode::Terminal, argc, argv, DemoBody);
}
