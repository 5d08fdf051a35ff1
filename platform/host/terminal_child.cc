// Lending the terminal to a child program: normal modes on the installer's own screen; and
// afterwards the cursor the child left, asked of the terminal itself, and the child's last
// screen kept, with what the console writes put over it, until the picture is redrawn.
#include <curses.h>
#include <pthread.h>
#include <signal.h>
#include <term.h>
#include <unistd.h>

#include <chrono>

#include "platform/host/terminal.h"
#include "platform/host/terminal_state.h"
#include "platform/pc/host_hooks.h"

namespace {

constexpr auto CursorAnswerWait = std::chrono::milliseconds(200);

// The position report, then a device-attributes request. Every terminal answers the second,
// and in order, with a sequence no key sends: once it is in, no report can still come, and
// until then a report, which may look like a modified F3, is known to be one. Without it a
// report that came after the wait could never be told from keys.
constexpr char CursorQuestion[] = "\x1b[6n\x1b[c";

// A child with job control takes the terminal's foreground for its own jobs and gives it back
// as it ends; one that ended without (killed, hung up) would leave us in the background, where
// the next change of modes would stop the installer.
void TakeForegroundBack() {
  const pid_t ours = getpgrp();
  if (!Terminal.ForegroundBeforeChild || tcgetpgrp(STDIN_FILENO) == ours) return;
  sigset_t backgroundStop;
  sigset_t before;
  sigemptyset(&backgroundStop);
  sigaddset(&backgroundStop, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &backgroundStop, &before);
  tcsetpgrp(STDIN_FILENO, ours);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void AskCursorPosition(int& cursorColumn, int& cursorRow) {
  const unsigned question = AskTerminal(CursorQuestion);
  AwaitCursorReport(question, std::chrono::steady_clock::now() + CursorAnswerWait, cursorColumn,
                    cursorRow);
}

}  // namespace

void TerminalSuspendForChild() {
  {
    std::lock_guard<std::mutex> lock(Terminal.Lock);
    if (Terminal.ChildScreen) {  // a shell from the wait after another: its screen is ours
      LeaveChildScreenLocked();
      Terminal.FullRedrawDue = true;
    }
  }
  TerminalPresent();  // opens the terminal if need be, and shows what the child starts on
  std::lock_guard<std::mutex> lock(Terminal.Lock);
  if (!Terminal.Open || Terminal.Suspended) return;
  SetChildSignals(true);
  ShowNormalCursorAndAttributes();
  doupdate();
  reset_shell_mode();
  GiveKeyModesBack();
  Terminal.ForegroundBeforeChild = tcgetpgrp(STDIN_FILENO) == getpgrp();
  Terminal.Suspended = true;
  StartChildWatch();
}

void TerminalResumeAfterChild(int& cursorColumn, int& cursorRow) {
  cursorColumn = -1;
  cursorRow = -1;
  EndChildWatch();
  std::lock_guard<std::mutex> lock(Terminal.Lock);
  if (!Terminal.Open || !Terminal.Suspended) return;
  TakeForegroundBack();
  reset_prog_mode();
  TakeKeyModes();
  doupdate();
  ResendCursorVisibility();  // the child may have hidden it
  ForgetOutputState();       // the child moved the cursor and may have left any colours set
  AskCursorPosition(cursorColumn, cursorRow);
  SetChildSignals(false);
  Terminal.Suspended = false;
  Terminal.ChildScreen = true;
}

void TerminalTeletype(char c, std::uint8_t attr) {
  if (!Terminal.ChildScreen) return;  // every character of the program comes here
  std::lock_guard<std::mutex> lock(Terminal.Lock);
  if (!Terminal.ChildScreen) return;
  OutputTeletype(c, attr);
}

void ShowChildScreenLocked() {
  FlushOutput();
}

void TerminalEndChildScreen() {
  std::lock_guard<std::mutex> lock(Terminal.Lock);
  if (!Terminal.ChildScreen) return;
  LeaveChildScreenLocked();
  Terminal.FullRedrawDue = true;
}

void LeaveChildScreenLocked() {
  Terminal.ChildScreen = false;
  // Whatever the child left set goes.
  OutputNormal();
  FlushOutput();
}
