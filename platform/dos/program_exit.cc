#include "platform/dos/program_exit.h"

#include <cstdint>
#include <cstdio>

ProgramExit OutOfMemoryExit(const void* place) {
  // The place is the code address of the failed request, shown as segment:offset would be.
  const auto address = reinterpret_cast<std::uintptr_t>(place);
  char line[48];
  std::snprintf(line, sizeof line, "-Sorry, error 203 at %04X:%04X.\n",
                static_cast<unsigned>((address >> 16) & 0xFFFF),
                static_cast<unsigned>(address & 0xFFFF));
  return ProgramExit{203, 0, line};
}

void EndProgram(int code) {
  throw ProgramExit{code, 0, {}};
}

void StopOutOfMemory(const void* place) {
  throw OutOfMemoryExit(place);
}
