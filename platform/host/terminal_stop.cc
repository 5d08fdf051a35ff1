// A stop from outside while the program does no waiting of its own, as in a long file copy:
// the DOS file layer asks before its reads and writes, gives up the copy, and the stop is then
// served at the next wait as at any other moment.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/host/terminal_state.h"

bool TerminalStopPending() {
  if (!Terminal.Open || Terminal.Suspended) return false;
  // One call looks at both: a signal in the queue, and the terminal gone without a hang-up
  // signal (it was not our controlling terminal). A key typed ahead costs one call more.
  pollfd watched[2] = {{SignalWakeDescriptor(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  if (poll(watched, 2, 0) <= 0) return false;
  if ((watched[0].revents & POLLIN) != 0 && EndingSignalWaiting()) return true;
  const short input = watched[1].revents;
  if ((input & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
  int waiting = 0;
  return (input & POLLIN) != 0 && ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0;
}
