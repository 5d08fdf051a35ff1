// Waiting on the terminal: its bytes decoded into keys and the keys moved into the keyboard
// buffer as it has room, and signals served, with every wait done by ppoll outside the ncurses
// lock. The 15-key buffer is the PC's; the terminal is no keyboard and sends a paste all at
// once, so keys wait in a queue of ours, and past that in the terminal itself, until the
// program has taken the keys before them.
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>

#include "platform/dos/program_exit.h"
#include "platform/host/key_stream.h"
#include "platform/host/terminal.h"
#include "platform/host/terminal_keys.h"
#include "platform/host/terminal_state.h"
#include "platform/pc/keyboard_buffer.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long what the stream holds may wait for the rest: an Esc is the Esc key after a short
// while, as a person types; the bytes of one sequence come together but may be split by a
// slow link.
constexpr auto EscapeDelay = std::chrono::milliseconds(25);
constexpr auto SequenceDelay = std::chrono::milliseconds(250);

// Keys decoded ahead of the buffer; beyond that the bytes stay in the terminal.
constexpr std::size_t QueueLimit = 4096;
constexpr std::size_t ReadSize = 4096;

// Main thread only.
KeyStream Stream;
std::deque<std::uint16_t> Queue;
Clock::time_point LastInput{};
bool CharacterSetKnown = false;

void EnsureOpen() {
  if (!Terminal.Open) TerminalOpen();
}

[[noreturn]] void EndForHangUp() {
  throw ProgramExit{128 + SIGHUP, SIGHUP, {}};
}

bool InputWanted() {
  return Terminal.Open && !Terminal.Suspended && Queue.size() < QueueLimit;
}

// Takes what the terminal has sent, without waiting; false when nothing was there.
bool ReadInput() {
  if (!CharacterSetKnown) {
    Stream.Utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    CharacterSetKnown = true;
  }
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (poll(&in, 1, 0) <= 0) return false;
  if ((in.revents & POLLIN) == 0) {
    if (in.revents & (POLLHUP | POLLERR | POLLNVAL)) EndForHangUp();
    return false;
  }
  char bytes[ReadSize];
  const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
  if (got == 0 || (got < 0 && errno == EIO)) EndForHangUp();
  if (got < 0) return false;
  Stream.Bytes.append(bytes, static_cast<std::size_t>(got));
  LastInput = Clock::now();
  return true;
}

// An Esc may begin an answer while a question is open, and an answer is never a key: it gets
// the time of a sequence.
Clock::duration HoldDelay(KeyStreamHold hold) {
  const bool questionOpen = Stream.QuestionsAnswered < Stream.QuestionsAsked;
  return hold == KeyStreamHold::Escape && !questionOpen ? Clock::duration(EscapeDelay)
                                                        : Clock::duration(SequenceDelay);
}

// When what the stream holds is to be decided as it stands; none while it holds nothing.
std::optional<Clock::time_point> HoldDeadline() {
  const KeyStreamHold hold = HeldInStream(Stream);
  if (hold == KeyStreamHold::Nothing) return std::nullopt;
  return LastInput + HoldDelay(hold);
}

void DecodeInput() {
  const std::optional<Clock::time_point> due = HoldDeadline();
  DecodeKeyStream(Stream, TerminalKeyTable(), due && Clock::now() >= *due, Queue);
  if (std::exchange(Stream.XtermAnswered, false)) {
    std::lock_guard<std::mutex> lock(Terminal.Lock);
    TakeXtermAlt();
  }
}

// While the notice for a terminal too small stands, the operator cannot see what a key would
// act on: keys typed then are thrown away, those still in the terminal when the picture comes
// back too, so that nothing acts on a dialog the operator never saw.
bool PictureHidden() {
  std::lock_guard<std::mutex> lock(Terminal.Lock);
  return Terminal.TooSmall;
}

// The keys read before the picture came back (see RedrawEverything) go; those read after stay.
void DropTypedAtNotice() {
  std::lock_guard<std::mutex> lock(Terminal.Lock);
  if (!std::exchange(Terminal.TypedAtNotice, false)) return;
  Queue.clear();
  Stream = KeyStream{};
}

void FillKeyboardBuffer() {
  if (PictureHidden()) Queue.clear();
  if (Queue.empty()) return;
  while (!Queue.empty()) {
    const std::uint16_t word = Queue.front();
    if (!PushKey(static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8))) {
      break;
    }
    Queue.pop_front();
  }
}

void TakeInput() {
  if (!Terminal.Open || Terminal.Suspended) return;
  DropTypedAtNotice();
  while (InputWanted() && ReadInput())
    DecodeInput();
  DecodeInput();  // decides what was held once the terminal has gone quiet
  FillKeyboardBuffer();
}

std::optional<Clock::time_point> Earlier(std::optional<Clock::time_point> a,
                                         std::optional<Clock::time_point> b) {
  if (!a) return b;
  if (!b) return a;
  return *a < *b ? a : b;
}

timespec TimeUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
  const long long ns = left.count() > 0 ? left.count() : 0;
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// Sleeps until input, a signal or the deadline; none means no deadline. Input is watched only
// while it is wanted: a child reads the keys itself, and a full queue leaves them in the
// terminal.
void WaitForActivity(std::optional<Clock::time_point> deadline) {
  if (Terminal.Open && !Terminal.Suspended) deadline = Earlier(deadline, HoldDeadline());
  pollfd watched[2] = {{SignalWakeDescriptor(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  const nfds_t count = InputWanted() ? 2 : 1;
  timespec timeout{};
  timespec* limit = nullptr;
  if (deadline) {
    timeout = TimeUntil(*deadline);
    limit = &timeout;
  }
  if (ppoll(watched, count, limit, nullptr) <= 0 || count < 2) return;
  if (watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) EndForHangUp();
}

void Serve() {
  ServeSignals();
  TakeInput();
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

void ForgetCharacterSet() {
  CharacterSetKnown = false;
}

unsigned AskTerminal(const char* question) {
  const std::size_t length = std::strlen(question);
  if (write(STDOUT_FILENO, question, length) != static_cast<ssize_t>(length)) return 0;
  return AskedTerminal(Stream);
}

bool AwaitCursorReport(unsigned question, Clock::time_point deadline, int& column, int& row) {
  column = -1;
  row = -1;
  if (question == 0) return false;
  while (!QuestionAnswered(Stream, question)) {
    const std::optional<Clock::time_point> due = Earlier(deadline, HoldDeadline());
    const timespec timeout = TimeUntil(*due);
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = ppoll(&in, 1, &timeout, nullptr);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      while (ReadInput())
        DecodeInput();
    } else {
      DecodeInput();
      if (Clock::now() >= deadline) break;
    }
  }
  DecodeInput();
  if (!Stream.CursorReported || Stream.QuestionsAsked != question) return false;
  column = Stream.CursorColumn - 1;
  row = Stream.CursorRow - 1;
  return true;
}
