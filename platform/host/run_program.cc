#include "platform/host/run_program.h"

#include <clocale>
#include <csignal>
#include <new>

#include "platform/dos/environment.h"
#include "platform/dos/program_exit.h"
#include "platform/dos/program_file.h"
#include "platform/host/headless.h"
#include "platform/host/terminal.h"
#include "platform/pc/host_hooks.h"
#include "platform/pc/timer_tick.h"

int RunProgram(HostMode mode, int argc, char** argv, void (*body)()) {
  Host = mode == HostMode::Terminal ? TerminalHostHooks() : HeadlessHostHooks();
  // A file-size limit is then a write that fails, reported as a full disk, instead of the end
  // of the run with a half-written file and the terminal left raw.
  std::signal(SIGXFSZ, SIG_IGN);
  SetCommandLine(argc, argv);
  // The terminal, file names and the environment all speak the locale's character set.
  if (mode == HostMode::Terminal) std::setlocale(LC_CTYPE, "");
  // The headless machine runs the program from the file its argument 0 names.
  if (mode == HostMode::Terminal) {
    TakeProgramFile();
  } else {
    TakeProgramFile(argc > 0 && argv[0] != nullptr ? argv[0] : "");
  }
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
  if (mode == HostMode::Terminal) {
    TerminalClose();
    TerminalWriteLeftLines();  // the report, to scroll back to, copy or pipe
  }
  if (!end.Message.empty()) WriteStandardOutput(end.Message.c_str());
  if (end.Signal != 0) {
    std::signal(end.Signal, SIG_DFL);
    std::raise(end.Signal);
  }
  return end.Code;
}
