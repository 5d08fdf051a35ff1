// The real terminal as the machine's host: what the PC's hooks do when a person is watching.
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>

#include "platform/host/terminal.h"
#include "platform/host/terminal_state.h"
#include "platform/pc/host_hooks.h"

namespace {

using Clock = std::chrono::steady_clock;

// Pauses chain on one deadline while the program does only a little work between them, so
// that a typed line costs the sum of its pauses however long the writes took. A pause that
// ends late is made up by the ones after it, each giving at most a twentieth of its own
// length (a quarter of a millisecond of a typed character's 5 ms, 25 ms of a line end's
// 500), so that no pause is cut short where it shows. More than ChainSlack behind (work such
// as a large copy), the chain starts again from now.
constexpr auto ChainSlack = std::chrono::milliseconds(20);
constexpr int MostMadeUp = 20;  // a pause gives at most 1/MostMadeUp of its length
Clock::time_point PauseDeadline{};

void TightenTimerSlack() {
  static bool done = false;
  if (!done) {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // default slack would lengthen short pauses
    done = true;
  }
}

void Pause(unsigned ms) {
  TightenTimerSlack();
  TerminalPresent();
  const Clock::time_point now = Clock::now();
  if (PauseDeadline == Clock::time_point{} || now > PauseDeadline + ChainSlack) PauseDeadline = now;
  const Clock::duration length = std::chrono::milliseconds(ms);
  PauseDeadline += length;
  TerminalWaitUntil(std::max(PauseDeadline, now + length - length / MostMadeUp));
}

void WaitForKey() {
  TerminalPresent();
  TerminalWaitForKey();
}

// Only a picture already on the terminal is kept up to date; a program that draws nothing
// (the build-size mode) never opens one.
void AfterTick() {
  if (TerminalIsOpen()) TerminalPresent();
}

}  // namespace

HostHooks TerminalHostHooks() {
  HostHooks hooks = BareHostHooks();
  hooks.Present = TerminalPresent;
  hooks.Pause = Pause;
  hooks.PollInput = TerminalPollInput;
  hooks.WaitForKey = WaitForKey;
  hooks.AfterTick = AfterTick;
  hooks.SuspendForChild = TerminalSuspendForChild;
  hooks.ResumeAfterChild = TerminalResumeAfterChild;
  hooks.StopPending = TerminalStopPending;
  hooks.Teletype = TerminalTeletype;
  hooks.EndChildScreen = TerminalEndChildScreen;
  return hooks;
}
