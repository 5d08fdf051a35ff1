// A stop from outside while the program does no waiting of its own, as in a long file copy:
// the DOS file layer asks before each read and write, gives up the copy, and the stop is then
// served at the next wait as at any other moment.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal_state.h"

bool TerminalStopPending() {
  if (!Terminal.Open || Terminal.Suspended) return false;
  if (EndingSignalWaiting()) return true;
  // The terminal gone without a hang-up signal (it was not our controlling terminal): the wait
  // ends the program for this too.
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, 0) <= 0) return false;
  if ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
  int waiting = 0;
  return (input.revents & POLLIN) != 0 && ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 &&
         waiting == 0;
}
