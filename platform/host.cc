#include "platform/host.h"

#include <sys/prctl.h>

#include <chrono>
#include <cstdio>

#include "platform/headless.h"
#include "platform/keyboard_buffer.h"
#include "platform/terminal.h"

HostState Host;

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

}  // namespace

void PresentScreen() {
  if (Host.Mode == HostMode::Terminal) TerminalPresent();
}

void HostPause(unsigned ms) {
  if (Host.Mode == HostMode::Headless) {
    Headless.ClockMs += ms;
    Headless.Pauses.push_back(ms);
    if (Headless.OnPause) Headless.OnPause(ms);
    return;
  }
  TightenTimerSlack();
  PresentScreen();
  const Clock::time_point now = Clock::now();
  if (PauseDeadline == Clock::time_point{} || now > PauseDeadline + ChainSlack) PauseDeadline = now;
  PauseDeadline += std::chrono::milliseconds(ms);
  TerminalWaitUntil(PauseDeadline);
}

void PollHostInput() {
  if (Host.Mode == HostMode::Terminal) TerminalPollInput();
}

void WaitForHostKey() {
  if (Host.Mode == HostMode::Headless) {
    if (Headless.OnKeyWait) Headless.OnKeyWait();
    if (KeyboardEmpty()) throw HeadlessStall();
    return;
  }
  PresentScreen();
  TerminalWaitForKey();
}

void WriteStandardOutput(const char* text) {
  if (Host.Mode == HostMode::Headless) {
    Headless.StandardOutput += text;
    return;
  }
  std::fputs(text, stdout);
  std::fflush(stdout);
}
