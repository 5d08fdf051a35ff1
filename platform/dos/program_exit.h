#pragma once
// Ending the program. Every end throws ProgramExit up to whatever runs the program
// (platform/host/run_program.h), which stops the tick, gives the terminal back and only then
// writes any message and returns the exit code.
#include <string>

struct ProgramExit {
  int Code = 0;
  int Signal = 0;       // nonzero: re-raise this signal after the terminal is restored
  std::string Message;  // written to standard output after the terminal is restored
};

// DOS function 4Ch.
[[noreturn]] void EndProgram(int code);

// The run-time stop for a memory request that cannot be met: exit code 203 and the line
// "-Sorry, error 203 at XXXX:XXXX." on standard output.
[[noreturn]] void StopOutOfMemory(const void* place);
ProgramExit OutOfMemoryExit(const void* place);
