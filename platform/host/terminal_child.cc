// Lending the terminal to a child program: normal modes on the installer's own screen; and
// afterwards the cursor the child left, asked of the terminal itself, and the child's last
// screen kept, with what the console writes put over it, until the picture is redrawn.
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cwchar>
#include <string>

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

// What goes to the terminal past ncurses while it shows the child's screen.
std::string Pending;

int Collect(int byte) {
  Pending += static_cast<char>(byte);
  return byte;
}

void SendPending() {
  std::size_t done = 0;
  while (done < Pending.size()) {
    const ssize_t written = write(STDOUT_FILENO, Pending.data() + done, Pending.size() - done);
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  Pending.clear();
}

void AppendGlyph(wchar_t glyph) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t length = std::wcrtomb(bytes, glyph, &state);
  if (length == static_cast<std::size_t>(-1)) {
    Pending += '?';
  } else {
    Pending.append(bytes, length);
  }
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
  keypad(stdscr, FALSE);  // the child gets the cursor keys in their normal form
  doupdate();
  reset_shell_mode();
  Terminal.Suspended = true;
}

void TerminalResumeAfterChild(int& cursorColumn, int& cursorRow) {
  cursorColumn = -1;
  cursorRow = -1;
  std::lock_guard<std::mutex> lock(Terminal.Lock);
  if (!Terminal.Open || !Terminal.Suspended) return;
  reset_prog_mode();
  keypad(stdscr, TRUE);
  doupdate();
  AskCursorPosition(cursorColumn, cursorRow);
  SetChildSignals(false);
  Terminal.Suspended = false;
  Terminal.ChildScreen = true;
}

void TerminalTeletype(char c, std::uint8_t attr) {
  if (!Terminal.ChildScreen) return;  // every character of the program comes here
  std::lock_guard<std::mutex> lock(Terminal.Lock);
  if (!Terminal.ChildScreen) return;
  switch (c) {
    case '\r':
    case '\n':  // a line feed alone: output processing leaves it so in the program's modes
    case '\b':
      Pending += c;
      break;
    case '\a':
      break;
    default: {
      PutCellAttributes(attr, Collect);
      const bool hidden = (attr & 0x0F) == ((attr >> 4) & 0x07);
      AppendGlyph(hidden ? L' ' : Terminal.Glyphs[static_cast<std::uint8_t>(c)]);
      break;
    }
  }
}

void ShowChildScreenLocked() {
  SendPending();
}

void TerminalEndChildScreen() {
  std::lock_guard<std::mutex> lock(Terminal.Lock);
  if (!Terminal.ChildScreen) return;
  LeaveChildScreenLocked();
  Terminal.FullRedrawDue = true;
}

void LeaveChildScreenLocked() {
  Terminal.ChildScreen = false;
  // Whatever the child left set goes, and ncurses knows the terminal to be in normal
  // attributes again, as it was when the child started.
  const char* reset = tigetstr("sgr0");
  if (reset != nullptr && reset != reinterpret_cast<char*>(-1)) tputs(reset, 1, Collect);
  vid_puts(A_NORMAL, 0, nullptr, Collect);
  SendPending();
}
