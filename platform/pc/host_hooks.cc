#include "platform/pc/host_hooks.h"

#include <cstdio>

namespace {

void Nothing() {}
void NoPause(unsigned) {}
void NoCursor(int& column, int& row) {
  column = -1;
  row = -1;
}
void NoTeletype(char, std::uint8_t) {}
void ToStandardOutput(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

}  // namespace

HostHooks BareHostHooks() {
  return HostHooks{Nothing, NoPause,  Nothing,          Nothing,    Nothing,
                   Nothing, NoCursor, ToStandardOutput, NoTeletype, Nothing};
}

HostHooks Host = BareHostHooks();
