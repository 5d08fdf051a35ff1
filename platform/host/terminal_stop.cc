// A stop from outside while the program does no waiting of its own, as in a long file copy:
// the DOS file layer asks before its reads and writes, gives up the copy, and the stop is then
// served at the next wait as at any other moment. The copy asks before every block, and a look
// at the queue and the terminal costs a fifth of a 4096-byte block's copy, so the look is taken
// once, and from then on an ending signal is noted by a handler as it comes
// (terminal_signals.cc): it stops the copy within one block. The terminal gone without a
// hang-up signal (it was not our controlling terminal) shows only to a look, taken again every
// LookEvery questions.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/host/terminal_state.h"

namespace {

constexpr int LookEvery = 64;  // 256 KiB of a copy; a look then costs it a third of a percent
int AsksSinceLook = 0;

// A look at the terminal alone: gone, or only the end of its input left.
bool TerminalGone(const pollfd& input) {
  if ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
  int waiting = 0;
  return (input.revents & POLLIN) != 0 && ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 &&
         waiting == 0;
}

// One call looks at both the queue and the terminal. A key typed ahead costs one call more.
bool StopSeenByLooking() {
  AsksSinceLook = 0;
  pollfd watched[2] = {{SignalWakeDescriptor(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  if (poll(watched, 2, 0) <= 0) return false;
  if ((watched[0].revents & POLLIN) != 0 && EndingSignalWaiting()) return true;
  return TerminalGone(watched[1]);
}

bool TerminalGoneByLooking() {
  AsksSinceLook = 0;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) > 0 && TerminalGone(input);
}

}  // namespace

bool TerminalStopPending() {
  if (!Terminal.Open || Terminal.Suspended) return false;
  if (WatchingForEndingSignals()) {
    // Every signal the watch lets through ends the program; it goes back in the queue for the
    // next wait, where it is served.
    if (EndingSignalCaught()) {
      EndWatchForEndingSignals();
      return true;
    }
    return ++AsksSinceLook >= LookEvery && TerminalGoneByLooking();
  }
  if (StopSeenByLooking()) return true;
  WatchForEndingSignals();
  return false;
}
