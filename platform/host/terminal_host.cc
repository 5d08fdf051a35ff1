// The real terminal as the machine's host: what the PC's hooks do when a person is watching.
#include <sys/prctl.h>

#include <chrono>

#include "platform/host/terminal.h"
#include "platform/host/terminal_state.h"
#include "platform/pc/host_hooks.h"

namespace {

using Clock = std::chrono::steady_clock;

// Pauses chain on one deadline while the program does only a little work between them, so
// that a typed line costs the sum of its pauses however long the writes took.
constexpr auto ChainSlack = std::chrono::milliseconds(2);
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
  PauseDeadline += std::chrono::milliseconds(ms);
  TerminalWaitUntil(PauseDeadline);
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
