// The command shell when the run is stopped from outside: the terminal closed, or a hang-up or
// an end sent to the installer, while a command runs in the child. The child and everything it
// started get the hang-up, and after a bounded time no process of the run is left. And a child
// that hides the cursor leaves the installer's picture with the cursor it needs.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/installer_operator.h"
#include "tests/e2e/side_by_side.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using side_by_side::CaseDir;
using side_by_side::Long;

// The installer waits two seconds for the child to go; a stop that is not acted on waits for
// the child's sleep of a thousand.
constexpr auto StopBound = std::chrono::seconds(10);

struct Process {
  long Id = 0;
  std::string Name;
  char State = 0;
};

// Every process of the terminal's session: the stand-in shell's, the installer's and its
// child's.
std::vector<Process> ProcessesOfSession(long session) {
  std::vector<Process> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long id = std::strtol(entry->d_name, &end, 10);
    if (id <= 0 || *end != '\0') continue;
    std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    Process process;
    process.Id = id;
    process.Name = line.substr(open + 1, close - open - 1);
    long parent = 0;
    long group = 0;
    long sessionOf = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld %ld", &process.State, &parent, &group,
                    &sessionOf) == 4 &&
        sessionOf == session) {
      found.push_back(process);
    }
  }
  closedir(proc);
  return found;
}

std::string Describe(const std::vector<Process>& processes) {
  std::string text;
  for (const Process& p : processes) {
    // Appended piece by piece: GCC 12 at -O3 takes a literal joined to a string for an overlap.
    text += ' ';
    text += std::to_string(p.Id);
    text += ' ';
    text += p.Name;
    text += " (";
    text += p.State;
    text += ')';
  }
  return text;
}

bool Has(const std::vector<Process>& processes, const std::string& name) {
  for (const Process& p : processes) {
    if (p.Name == name) return true;
  }
  return false;
}

enum class Stop { TerminalClosed, HangUpSignal, Terminate };
enum class Child { ShellWithJobControl, Script };

struct Case {
  Stop How;
  Child What;
  std::string Name() const {
    const char* how = How == Stop::TerminalClosed ? "the terminal closed"
                      : How == Stop::HangUpSignal ? "SIGHUP to the installer"
                                                  : "SIGTERM to the installer";
    const char* what = What == Child::ShellWithJobControl ? "an interactive bash running sleep"
                                                          : "a script running sleep";
    return std::string(how) + " while " + what;
  }
};

std::string RunCase(const Case& c, const CaseDir& dir, const std::string& script) {
  PtyOptions options;
  options.Directory = dir.Path;
  if (c.What == Child::ShellWithJobControl) {
    options.Environment = {"RA", "FD", "COMSPEC=/bin/bash --norc --noprofile -i",
                           "PS1=child-prompt$ "};
  } else {
    options.Environment = {"RA", "FD", "COMSPEC=" + script};
  }
  PtySession s;
  if (!side_by_side::StartOneAtATime(s, dir.Path + "/ZEV210.EXE", {}, options)) return "no start";
  const long session = s.Keeper;
  if (!WaitForText(s, " Let's go? ", Long)) return "no greeting\n" + ScreenText(s);
  if (!PressUntil(s, PtyKeys::Alt('o'), [&] { return Shows(s, ShellTitle); })) {
    return "no shell\n" + ScreenText(s);
  }
  if (c.What == Child::ShellWithJobControl) {
    if (!WaitForText(s, "child-prompt$")) return "no prompt\n" + ScreenText(s);
    SendKeys(s, "sleep 1000\r");
  }
  if (!WaitFor(s, [&] { return Has(ProcessesOfSession(session), "sleep"); })) {
    return "the child's sleep never ran\n" + ScreenText(s);
  }
  const Clock::time_point sent = Clock::now();
  if (c.How == Stop::TerminalClosed) HangUpPty(s);
  if (c.How == Stop::HangUpSignal) kill(s.Job, SIGHUP);
  if (c.How == Stop::Terminate) kill(s.Job, SIGTERM);
  std::string wrong;
  const bool ended = WaitForExit(s, StopBound);
  const auto endedAfter = Clock::now() - sent;
  if (!ended) {
    wrong += " the installer did not end;";
  } else {
    const int expected = c.How == Stop::Terminate ? SIGTERM : SIGHUP;
    if (s.ExitSignal != expected) {
      wrong += " ended by signal " + std::to_string(s.ExitSignal) + ", code " +
               std::to_string(s.ExitCode) + ";";
    }
    if (c.How != Stop::TerminalClosed && !TerminalRestored(s)) wrong += " terminal not restored;";
  }
  std::vector<Process> left;
  const bool none = WaitFor(
      s, [&] { return (left = ProcessesOfSession(session)).empty(); },
      StopBound - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent));
  if (!none) wrong += " left behind:" + Describe(left) + ";";
  const auto ms = [](Clock::duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  std::cout << "[ shell    ] " << c.Name() << ": the installer ended " << ms(endedAfter)
            << " ms after the stop, the last process " << ms(Clock::now() - sent) << " ms\n";
  StopPty(s);
  for (const Process& p : ProcessesOfSession(session))
    kill(static_cast<pid_t>(p.Id), SIGKILL);
  return wrong;
}

TEST(ShellStop, AHangUpOrAnEndingSignalDuringTheShellLeavesNoProcessOfTheRun) {
  std::vector<Case> cases;
  for (const Stop how : {Stop::TerminalClosed, Stop::HangUpSignal, Stop::Terminate}) {
    for (const Child what : {Child::ShellWithJobControl, Child::Script})
      cases.push_back({how, what});
  }
  std::vector<CaseDir> dirs(cases.size());
  std::vector<std::string> scripts;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    fs::copy_file(ZEV_BUILD_DIR "/ZEV210.EXE", dirs[i].Path + "/ZEV210.EXE");
    scripts.push_back(dirs[i].Script("child.sh", "echo child sleeping; sleep 1000; echo woke"));
  }
  const std::vector<std::string> results = side_by_side::RunAll<std::string, Case>(
      cases, [&](const Case& c, std::size_t i) { return RunCase(c, dirs[i], scripts[i]); });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(results[i], "") << cases[i].Name();
  }
}

// A child that ignores the hang-up is left to itself: the installer waits its two seconds for
// it, then ends by the signal it got, the terminal given back.
TEST(ShellStop, AChildThatIgnoresTheHangUpIsLeftAndTheRunEndsAfterItsWait) {
  CaseDir dir;
  fs::copy_file(ZEV_BUILD_DIR "/ZEV210.EXE", dir.Path + "/ZEV210.EXE");
  PtyOptions options;
  options.Directory = dir.Path;
  options.Environment = {
      "RA", "FD",
      "COMSPEC=" + dir.Script("child.sh", "trap '' HUP; echo child sleeping; sleep 1000")};
  PtySession s;
  ASSERT_TRUE(StartPty(s, dir.Path + "/ZEV210.EXE", {}, options));
  const long session = s.Keeper;
  ASSERT_TRUE(WaitForText(s, " Let's go? ", Long)) << ScreenText(s);
  ASSERT_TRUE(PressUntil(s, PtyKeys::Alt('o'), [&] { return Shows(s, "child sleeping"); }))
      << ScreenText(s);
  ASSERT_TRUE(WaitFor(s, [&] { return Has(ProcessesOfSession(session), "sleep"); }));
  const Clock::time_point sent = Clock::now();
  kill(s.Job, SIGTERM);
  const bool ended = WaitForExit(s, StopBound);
  const auto took = Clock::now() - sent;
  const bool sleepLeft = Has(ProcessesOfSession(session), "sleep");
  for (const Process& p : ProcessesOfSession(session))
    kill(static_cast<pid_t>(p.Id), SIGKILL);
  ASSERT_TRUE(ended) << ScreenText(s);
  EXPECT_EQ(s.ExitSignal, SIGTERM);
  EXPECT_GE(took, std::chrono::milliseconds(1900)) << "the child was not waited for";
  EXPECT_TRUE(TerminalRestored(s));
  EXPECT_TRUE(sleepLeft) << "the child that ignores the hang-up was ended";
}

// The child hides the cursor and ends: the editor the installer comes back to shows its cursor.
TEST(InstallerShell, AChildThatHidesTheCursorLeavesTheEditorsCursorShown) {
  CaseDir dir;
  fs::copy_file(ZEV_BUILD_DIR "/ZEV210.EXE", dir.Path + "/ZEV210.EXE");
  PtyOptions options;
  options.Directory = dir.Path;
  options.Environment = {"RA", "FD",
                         "COMSPEC=" + dir.Script("child.sh", "tput civis; echo cursor hidden")};
  PtySession s;
  ASSERT_TRUE(StartPty(s, dir.Path + "/ZEV210.EXE", {}, options));
  ASSERT_TRUE(WaitForText(s, " Let's go? ", Long)) << ScreenText(s);
  ASSERT_TRUE(PressUntil(s, PtyKeys::Enter, [&] { return Shows(s, "Install ZEV into"); }))
      << ScreenText(s);
  ASSERT_TRUE(WaitFor(s, [&] { return PtyProgramWaitsForKey(s) && s.CursorVisible; }))
      << ScreenText(s);
  ASSERT_TRUE(PressUntil(s, PtyKeys::Alt('o'), [&] { return Shows(s, "cursor hidden"); }))
      << ScreenText(s);
  ASSERT_TRUE(WaitFor(s, [&] { return !s.CursorVisible || Shows(s, "Install ZEV into"); }));
  // Back at the editor, waiting for a key again: the cursor stands in the field.
  ASSERT_TRUE(WaitFor(s, [&] {
    return Shows(s, "Install ZEV into") && !Shows(s, "cursor hidden") && PtyProgramWaitsForKey(s);
  })) << ScreenText(s);
  EXPECT_TRUE(WaitFor(
      s, [&] { return s.CursorVisible; }, std::chrono::seconds(2)))
      << "the cursor stays hidden\n"
      << ScreenText(s);
}

}  // namespace
