// A stop from outside while the program does no waiting of its own, as in a long file copy:
// the DOS file layer asks before its reads and writes, gives up the copy, and the stop is then
// served at the next wait as at any other moment. The copy asks before every block, so the
// question must cost no system call: the queue and the terminal are looked at once, and from
// then on an ending signal is noted by a handler as it comes (terminal_signals.cc). The
// terminal gone without a hang-up signal (it was not our controlling terminal) shows only to a
// look, taken again every few milliseconds.
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/terminal_state.h"

namespace {

constexpr long LookAgainNs = 5'000'000;
timespec LastLook{};

// The coarse clock is read without a system call; its steps of a few milliseconds are enough.
bool LookDue() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  const long long since =
      (now.tv_sec - LastLook.tv_sec) * 1'000'000'000LL + (now.tv_nsec - LastLook.tv_nsec);
  return since >= LookAgainNs;
}

bool StopSeenByLooking() {
  clock_gettime(CLOCK_MONOTONIC_COARSE, &LastLook);
  // One call looks at both: a signal in the queue, and the terminal gone. A key typed ahead
  // costs one call more.
  pollfd watched[2] = {{SignalWakeDescriptor(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  if (poll(watched, 2, 0) <= 0) return false;
  if ((watched[0].revents & POLLIN) != 0 && EndingSignalWaiting()) return true;
  const short input = watched[1].revents;
  if ((input & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
  int waiting = 0;
  return (input & POLLIN) != 0 && ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0;
}

}  // namespace

bool TerminalStopPending() {
  if (!Terminal.Open || Terminal.Suspended) return false;
  if (WatchingForEndingSignals()) {
    if (!EndingSignalCaught() && !LookDue()) return false;
    EndWatchForEndingSignals();  // what was caught is back in the queue for the look
  }
  if (StopSeenByLooking()) return true;
  WatchForEndingSignals();
  return false;
}
