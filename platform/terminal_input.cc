// Waiting on the terminal: keys decoded into the keyboard buffer and signals served, with
// every wait done by ppoll outside the ncurses lock.
#include <curses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard_buffer.h"
#include "platform/program_exit.h"
#include "platform/terminal.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_state.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TerminalKey {
  bool IsKeyCode;
  int Value;
};

void EnsureOpen() {
  if (!Terminal.Open) TerminalOpen();
}

// A cursor report that came after its wait gave up on it, over a slow link or from a busy
// terminal, is no typing: its Esc would answer a prompt. ncurses gives it as plain characters,
// or as a key where terminfo names the same bytes (Shift-F3 is "ESC [ 1 ; 2 R").
void DropLateCursorReport(std::vector<TerminalKey>& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string text;
    if (keys[i].IsKeyCode) {
      char* bound = keybound(keys[i].Value, 0);
      if (bound == nullptr) continue;
      text = bound;
      std::free(bound);
    } else {
      for (std::size_t j = i; j < keys.size() && j - i < 16; ++j) {
        if (keys[j].IsKeyCode || keys[j].Value <= 0 || keys[j].Value >= 0x80) break;
        text += static_cast<char>(keys[j].Value);
      }
    }
    std::size_t start = 0;
    std::size_t end = 0;
    int row = 0;
    int column = 0;
    if (!ParseCursorReport(text, start, end, row, column) || start != 0) continue;
    if (keys[i].IsKeyCode && end != text.size()) continue;
    keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i),
               keys.begin() + static_cast<std::ptrdiff_t>(i + (keys[i].IsKeyCode ? 1 : end)));
    Terminal.CursorReportDue = false;
    return;
  }
}

std::vector<TerminalKey> TakeKeys() {
  std::vector<TerminalKey> keys;
  std::lock_guard<std::mutex> lock(Terminal.Lock);
  if (!Terminal.Open || Terminal.Suspended) return keys;
  wint_t value = 0;
  for (;;) {
    const int kind = wget_wch(stdscr, &value);
    if (kind == ERR) break;
    if (kind == KEY_CODE_YES && value == KEY_RESIZE) continue;  // served by the signal
    keys.push_back({kind == KEY_CODE_YES, static_cast<int>(value)});
  }
  if (Terminal.CursorReportDue) DropLateCursorReport(keys);
  return keys;
}

// Alt-letters arrive as Esc with the letter right behind it, in the same burst of input.
void DecodeKeys(const std::vector<TerminalKey>& keys) {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const TerminalKey& key = keys[i];
    if (!key.IsKeyCode && key.Value == 0x1B && i + 1 < keys.size() &&
        DecodeTerminalKey(keys[i + 1].Value, keys[i + 1].IsKeyCode, true, ch, scan)) {
      PushKey(ch, scan);
      ++i;
      continue;
    }
    if (DecodeTerminalKey(key.Value, key.IsKeyCode, false, ch, scan)) PushKey(ch, scan);
  }
}

void ReadKeys() {
  DecodeKeys(TakeKeys());
}

[[noreturn]] void EndForHangUp() {
  throw ProgramExit{128 + SIGHUP, SIGHUP, {}};
}

// Sleeps until input, a signal or the deadline; none means no deadline.
void WaitForActivity(std::optional<Clock::time_point> deadline) {
  pollfd watched[2] = {{SignalWakeDescriptor(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  const nfds_t count = Terminal.Suspended ? 1 : 2;  // a child reads the keys meanwhile
  timespec timeout{};
  timespec* limit = nullptr;
  if (deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - Clock::now());
    const long long ns = left.count() > 0 ? left.count() : 0;
    timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
    timeout.tv_nsec = static_cast<long>(ns % 1000000000);
    limit = &timeout;
  }
  if (ppoll(watched, count, limit, nullptr) <= 0 || count < 2) return;
  const short events = watched[1].revents;
  if (events & (POLLHUP | POLLERR | POLLNVAL)) EndForHangUp();
  if (events & POLLIN) {
    int waiting = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0) EndForHangUp();
  }
}

void Serve() {
  ServeSignals();
  ReadKeys();
}

}  // namespace

void TerminalPollInput() {
  EnsureOpen();
  Serve();
}

void TerminalWaitUntil(Clock::time_point deadline) {
  EnsureOpen();
  for (;;) {
    Serve();
    if (Clock::now() >= deadline) return;
    WaitForActivity(deadline);
  }
}

void TerminalWaitForKey() {
  EnsureOpen();
  for (;;) {
    Serve();
    if (!KeyboardEmpty()) return;
    WaitForActivity(std::nullopt);
  }
}
