#pragma once
// Whole runs of the installer on the headless machine: an installer file made from the sample
// package, an operator who answers what the screen asks, and a transcript of the report.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The sample package's nine files in the shipped directory order.
std::vector<std::string> SamplePackageNames();
// Writes dir/ZEV210.EXE: MyExeSize filler bytes, then the packet of the sample package with the
// given stamp on every entry.
void WriteSampleInstaller(const std::string& dir, std::uint32_t stamp);

struct ReportLine {
  std::string Text;   // the row of the report window as the line end found it, blanks cut
  std::string Attrs;  // one hex digit per character: the low nibble of its attribute
};

struct InstallerRun {
  int ExitCode = -1;
  std::vector<ReportLine> Report;
  std::vector<std::string> Asked;  // what each key wait was answering, in order
  std::string FinalScreen;         // the screen at the last key wait
};

// The text of each report line, in order.
std::vector<std::string> ReportTexts(const InstallerRun& run);

// Decides the keys for one wait from the screen; returns a short name of what it answered,
// or "" to leave the wait unanswered (the run then stalls and the test fails).
using Operator = std::function<std::string(const std::string& screen)>;

// Begin in the greeting, Enter in the destination box, the abort question and "<more>", Space
// at the final wait.
std::string AgreeableOperator(const std::string& screen);
// The same, but Abort at the abort question.
std::string AbortingOperator(const std::string& screen);

// Optional hooks: BeforeStart runs on the fresh machine just before the program starts (to arm
// faults the reset would clear); AtLineEnd runs where each report line is taken.
struct RunHooks {
  std::function<void()> BeforeStart;
  std::function<void()> AtLineEnd;
};

// Resets every subsystem's state and runs the installer in the current directory.
InstallerRun RunInstallerHeadless(const Operator& answer, std::vector<std::string> args = {},
                                  const RunHooks& hooks = {});
