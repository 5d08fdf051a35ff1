// Lending the terminal to a child program: normal modes on the installer's own screen, and
// afterwards the cursor the child left, asked of the terminal itself.
#include <curses.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/terminal.h"
#include "platform/terminal_state.h"

namespace {

// The answer comes within milliseconds from a terminal nearby, but over a slow link or from a
// busy machine it can take far longer, and one that comes after the wait is dropped (its
// position lost). Only a terminal that never answers waits this long.
constexpr auto CursorAnswerWait = std::chrono::seconds(2);

}  // namespace

// 1-based, as the terminal counts.
bool ParseCursorReport(const std::string& input, std::size_t& start, std::size_t& end, int& row,
                       int& column) {
  for (std::size_t at = input.find("\x1b["); at != std::string::npos;
       at = input.find("\x1b[", at + 1)) {
    std::size_t p = at + 2;
    auto number = [&](int& value) {
      const std::size_t first = p;
      value = 0;
      while (p < input.size() && input[p] >= '0' && input[p] <= '9' && p - first < 5) {
        value = value * 10 + (input[p++] - '0');
      }
      return p > first;
    };
    if (!number(row) || p >= input.size() || input[p++] != ';') continue;
    if (!number(column) || p >= input.size() || input[p] != 'R') continue;
    start = at;
    end = p + 1;
    return true;
  }
  return false;
}

namespace {

// Keys typed while the answer was awaited go back to ncurses in their order.
void GiveBackInput(const std::string& input) {
  for (auto it = input.rbegin(); it != input.rend(); ++it) {
    ungetch(static_cast<unsigned char>(*it));
  }
}

void AskCursorPosition(int& cursorColumn, int& cursorRow) {
  cursorColumn = -1;
  cursorRow = -1;
  static constexpr char Question[] = "\x1b[6n";
  if (write(STDOUT_FILENO, Question, sizeof Question - 1) != sizeof Question - 1) return;
  Terminal.CursorReportDue = true;
  const auto deadline = std::chrono::steady_clock::now() + CursorAnswerWait;
  std::string input;
  std::size_t start = 0;
  std::size_t end = 0;
  int row = 0;
  int column = 0;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, static_cast<int>(left.count())) <= 0) break;
    char bytes[64];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got <= 0) break;
    input.append(bytes, static_cast<std::size_t>(got));
    if (ParseCursorReport(input, start, end, row, column)) {
      cursorColumn = column - 1;
      cursorRow = row - 1;
      input.erase(start, end - start);
      Terminal.CursorReportDue = false;
      break;
    }
  }
  // Still due, the answer is taken out of the keys when it comes (terminal_input.cc).
  GiveBackInput(input);
}

}  // namespace

void TerminalSuspendForChild() {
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
  Terminal.FullRedrawDue = true;
}
