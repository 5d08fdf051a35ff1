#include "platform/program_exit.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <new>

#include "platform/environment.h"
#include "platform/headless.h"
#include "platform/terminal.h"
#include "platform/timer_tick.h"

namespace {

ProgramExit OutOfMemoryExit(const void* place) {
  // The place is the code address of the failed request, shown as segment:offset would be.
  const auto address = reinterpret_cast<std::uintptr_t>(place);
  char line[48];
  std::snprintf(line, sizeof line, "-Sorry, error 203 at %04X:%04X.\n",
                static_cast<unsigned>((address >> 16) & 0xFFFF),
                static_cast<unsigned>(address & 0xFFFF));
  return ProgramExit{203, 0, line};
}

}  // namespace

void EndProgram(int code) {
  throw ProgramExit{code, 0, {}};
}

void StopOutOfMemory(const void* place) {
  throw OutOfMemoryExit(place);
}

int RunProgram(HostMode mode, int argc, char** argv, void (*body)()) {
  Host.Mode = mode;
  // A file-size limit is then a write that fails, reported as a full disk, instead of the end
  // of the run with a half-written file and the terminal left raw.
  std::signal(SIGXFSZ, SIG_IGN);
  SetCommandLine(argc, argv);
  ProgramExit end;
  if (mode == HostMode::Terminal) StartTickThread();  // the PC's clock ticks from power-on
  try {
    body();
  } catch (const ProgramExit& e) {
    end = e;
  } catch (const std::bad_alloc&) {
    end = OutOfMemoryExit(__builtin_return_address(0));
  }
  StopTickThread();
  if (mode == HostMode::Terminal) TerminalClose();
  if (!end.Message.empty()) WriteStandardOutput(end.Message.c_str());
  if (end.Signal != 0) {
    std::signal(end.Signal, SIG_DFL);
    std::raise(end.Signal);
  }
  return end.Code;
}
