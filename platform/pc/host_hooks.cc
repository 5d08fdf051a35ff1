#include "platform/pc/host_hooks.h"

#include <cstdio>

namespace {

void Nothing() {}
void NoPause(unsigned) {}
void NoCursor(int& column, int& row) {
  column = -1;
  row = -1;
}
bool NoStop() {
  return false;
}
void NoTeletype(char, std::uint8_t) {}
void ToStandardOutput(const char* text) {
  std::fputs(text, stdout);
  // RunProgram may raise a signal right after its message, which would lose text still buffered.
  std::fflush(stdout);
}

}  // namespace

HostHooks BareHostHooks() {
  HostHooks hooks{};
  hooks.Present = Nothing;
  hooks.Pause = NoPause;
  hooks.PollInput = Nothing;
  hooks.WaitForKey = Nothing;
  hooks.AfterTick = Nothing;
  hooks.SuspendForChild = Nothing;
  hooks.ResumeAfterChild = NoCursor;
  hooks.WriteStandardOutput = ToStandardOutput;
  hooks.StopPending = NoStop;
  hooks.Teletype = NoTeletype;
  hooks.EndChildScreen = Nothing;
  return hooks;
}

HostHooks Host = BareHostHooks();
