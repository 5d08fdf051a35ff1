#pragma once
// Running the program on a host: the hooks of the machine filled in for that host, the
// program's body run, and whichever end it reached (platform/dos/program_exit.h) turned into
// the exit code once the tick is stopped and the terminal given back.
#include <cstdint>

enum class HostMode : std::uint8_t { Headless, Terminal };

int RunProgram(HostMode mode, int argc, char** argv, void (*body)());
