// ZEV210.EXE: the installer's entry point.
#include "installer/main_sequence.h"
#include "platform/host/run_program.h"

int main(int argc, char** argv) {
  return RunProgram(HostMode::Terminal, argc, argv, RunInstaller);
}
