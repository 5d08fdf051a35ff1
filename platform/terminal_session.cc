// First cut of the terminal: enough for headless programs to link; the real one follows.
#include <chrono>
#include <thread>

#include "platform/terminal.h"

namespace {
bool Open = false;
}  // namespace

void TerminalOpen() {
  Open = true;
}
void TerminalClose() {
  Open = false;
}
bool TerminalIsOpen() {
  return Open;
}
void TerminalPresent() {}
void TerminalWaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::this_thread::sleep_until(deadline);
}
void TerminalPollInput() {}
void TerminalWaitForKey() {}
void TerminalSuspendForChild() {}
void TerminalResumeAfterChild(int& cursorColumn, int& cursorRow) {
  cursorColumn = -1;
  cursorRow = -1;
}
