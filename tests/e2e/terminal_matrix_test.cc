// Every way a run can stop outside its own flow, at four moments of it: the title, a dialog,
// typed output and the command shell. After each the terminal must be as the shell left it:
// the same modes (the fields `stty -g` prints), the cursor shown, the main screen back, xterm's
// Alt as it was.
//
// The ending signals and a crash signal go to the installer itself. The out-of-memory stop, the
// window-stack stop and Ctrl-C with the break check still on have no trigger in a whole run (the
// break check goes off in the start-up, before the title), so stop_demo brings the same screen
// code to the same moments and stops there. The cases run side by side, one thread each.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/side_by_side.h"

namespace fs = std::filesystem;

namespace {

using side_by_side::Long;
const std::string Installer = ZEV_BUILD_DIR "/ZEV210.EXE";
const std::string StopDemo = ZEV_BUILD_DIR "/stop_demo";

enum class Moment { Title, Dialog, Typing, Shell };
enum class Stop { Terminate, HangUp, Crash, Break, Memory, Windows };

const char* MomentName(Moment moment) {
  switch (moment) {
    case Moment::Title:
      return "title";
    case Moment::Dialog:
      return "dialog";
    case Moment::Typing:
      return "typing";
    case Moment::Shell:
      return "shell";
  }
  return "";
}

const char* StopName(Stop stop) {
  switch (stop) {
    case Stop::Terminate:
      return "SIGTERM";
    case Stop::HangUp:
      return "SIGHUP";
    case Stop::Crash:
      return "SIGSEGV";
    case Stop::Break:
      return "SIGINT with the break check on";
    case Stop::Memory:
      return "out-of-memory stop";
    case Stop::Windows:
      return "window-stack stop";
  }
  return "";
}

using side_by_side::CaseDir;
using side_by_side::PressUntil;
using side_by_side::PressWhenWaiting;
using side_by_side::Shows;

struct Case {
  Moment At;
  Stop How;
  std::string Name() const { return std::string(StopName(How)) + " at the " + MomentName(At); }
  bool OnInstaller() const {
    return How == Stop::Terminate || How == Stop::HangUp || How == Stop::Crash;
  }
};

struct Result {
  std::string Name;
  bool Passed = false;
  std::string Why;
};

int SignalOf(Stop stop) {
  switch (stop) {
    case Stop::Terminate:
      return SIGTERM;
    case Stop::HangUp:
      return SIGHUP;
    case Stop::Crash:
      return SIGSEGV;
    default:
      return SIGINT;
  }
}

PtyOptions OptionsFor(const Case& c, const CaseDir& dir) {
  PtyOptions options;
  options.Directory = dir.Path;
  options.Environment = {"RA", "FD"};
  // Sanitizer builds catch faults themselves unless told to leave them to the program.
  for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    const char* old = std::getenv(name);
    options.Environment.push_back(std::string(name) + "=" + (old ? std::string(old) + ":" : "") +
                                  "allow_user_segv_handler=1");
  }
  std::string comspec;
  if (c.At == Moment::Shell) {
    if (c.How == Stop::Windows) {
      comspec = dir.Path + "/no-such-shell";  // cannot start: the error box is one window more
    } else if (c.How == Stop::Memory) {
      comspec = dir.Script("failing.sh", "echo child ran; exit 1");
    } else {
      comspec = dir.Script("sleeping.sh", "echo child sleeping; exec sleep 30");
    }
  } else {
    comspec = dir.Path + "/no-such-shell";
  }
  options.Environment.push_back("COMSPEC=" + comspec);
  return options;
}

// Brings the installer to the moment; false with the reason when it never gets there.
bool InstallerTo(PtySession& s, Moment moment, std::string& why) {
  if (moment == Moment::Title) {
    // The title's first step turns the screen blue; the animation goes on for five seconds.
    if (WaitFor(s, [&] { return CellAt(s, 0, 0).Background == 1; })) return true;
    why = "no title";
    return false;
  }
  if (!WaitForText(s, " Let's go? ", Long)) {
    why = "no greeting";
    return false;
  }
  if (moment == Moment::Dialog) return true;
  if (moment == Moment::Shell) {
    if (PressUntil(s, PtyKeys::Alt('o'), [&] { return Shows(s, "child sleeping"); })) return true;
    why = "the shell never ran";
    return false;
  }
  if (!PressUntil(s, PtyKeys::Enter, [&] { return Shows(s, "Install ZEV into"); }) ||
      !PressUntil(s, PtyKeys::Enter, [&] { return !Shows(s, "Install ZEV into"); }) ||
      !WaitForText(s, "Creating ", Long)) {
    why = "no typed output";
    return false;
  }
  return true;
}

// Brings stop_demo to the moment and sets its stop going.
bool DemoStops(PtySession& s, const Case& c, std::string& why) {
  // Alt-O at the title and in the typed output is read without a wait for it; the dialog's
  // wait throws away what came before it.
  const auto trigger = [&] {
    if (c.How == Stop::Break) {
      SignalPty(s, SIGINT);
    } else if (c.At == Moment::Dialog) {
      PressWhenWaiting(s, PtyKeys::Alt('o'));
    } else {
      SendKeys(s, PtyKeys::Alt('o'));
    }
  };
  switch (c.At) {
    case Moment::Title:
      if (!WaitFor(s, [&] { return CellAt(s, 0, 0).Background == 1; })) break;
      trigger();
      return true;
    case Moment::Dialog:
      if (!WaitForText(s, " Stop? ")) break;
      trigger();
      return true;
    case Moment::Typing:
      if (!WaitForText(s, "The report is typed")) break;
      trigger();
      return true;
    case Moment::Shell:
      if (c.How == Stop::Windows) return true;  // the error box stops it by itself
      if (c.How == Stop::Memory) {
        // Alt-O at the wait after a child that failed: a shell inside the shell.
        if (!WaitForText(s, "It's a problem, exit code")) break;
        PressWhenWaiting(s, PtyKeys::Alt('o'));
        return true;
      }
      if (!WaitForText(s, "child sleeping")) break;
      // The child takes Ctrl-C; the installer goes on and takes the terminal back.
      SignalPty(s, SIGINT);
      if (!WaitForText(s, "It's a problem, exit code")) {
        why = "the program did not come back from the shell";
        return false;
      }
      SignalPty(s, SIGINT);
      return true;
  }
  why = std::string("never reached the ") + MomentName(c.At);
  return false;
}

// Files are made before any case starts (see CaseDir).
struct Prepared {
  CaseDir Dir;
  PtyOptions Options;
};

void Prepare(const Case& c, Prepared& prepared) {
  prepared.Options = OptionsFor(c, prepared.Dir);
  if (c.OnInstaller()) fs::copy_file(Installer, prepared.Dir.Path + "/ZEV210.EXE");
}

Result RunCase(const Case& c, const Prepared& prepared) {
  Result result{c.Name(), false, ""};
  const CaseDir& dir = prepared.Dir;
  if (dir.Path.empty()) {
    result.Why = "no directory";
    return result;
  }
  PtySession s;
  const PtyOptions& options = prepared.Options;
  bool started = false;
  if (c.OnInstaller()) {
    started = side_by_side::StartOneAtATime(s, dir.Path + "/ZEV210.EXE", {}, options);
  } else {
    const char* stop = c.How == Stop::Break    ? "break"
                       : c.How == Stop::Memory ? "memory"
                                               : "windows";
    started = side_by_side::StartOneAtATime(s, StopDemo, {MomentName(c.At), stop}, options);
  }
  if (!started) {
    result.Why = "did not start";
    return result;
  }
  if (c.OnInstaller()) {
    if (!InstallerTo(s, c.At, result.Why)) {
      result.Why += "\n" + ScreenText(s);
      return result;
    }
    SignalPty(s, SignalOf(c.How));
  } else if (!DemoStops(s, c, result.Why)) {
    result.Why += "\n" + ScreenText(s);
    return result;
  }
  if (!WaitForExit(s, Long)) {
    result.Why = "did not end\n" + ScreenText(s);
    return result;
  }

  std::string ended;
  switch (c.How) {
    case Stop::Memory:
      if (s.ExitCode != 203) ended = "exit code " + std::to_string(s.ExitCode);
      // The stop's line goes to the main screen, once the terminal is given back.
      if (!Shows(s, "-Sorry, error 203 at ")) ended += " no message";
      break;
    case Stop::Windows:
      if (s.ExitCode != 0) ended = "exit code " + std::to_string(s.ExitCode);
      break;
    default:
      if (s.ExitSignal != SignalOf(c.How)) {
        ended = "ended by signal " + std::to_string(s.ExitSignal) + ", code " +
                std::to_string(s.ExitCode);
      }
      break;
  }
  std::string terminal;
  if (s.AltScreen) terminal += " still on the alternate screen;";
  if (!s.CursorVisible) terminal += " cursor hidden;";
  if (!ModesAsAtStart(s)) terminal += " modes differ from the start;";
  // xterm's Alt, asked for as Esc and the letter when the terminal opened, is put back as it was.
  const std::size_t asked = s.Output.rfind("\x1b[?1036s\x1b[?1036h");
  const std::size_t back = s.Output.rfind("\x1b[?1036r");
  if (asked == std::string::npos) terminal += " xterm's Alt never asked for;";
  if (asked != std::string::npos && (back == std::string::npos || back < asked)) {
    terminal += " xterm's Alt not put back;";
  }
  result.Passed = ended.empty() && terminal.empty();
  result.Why = ended + terminal + (result.Passed ? "" : "\n" + ScreenText(s));
  return result;
}

TEST(TerminalMatrix, EveryStopAtEveryMomentGivesTheTerminalBack) {
  std::vector<Case> cases;
  for (const Moment at : {Moment::Title, Moment::Dialog, Moment::Typing, Moment::Shell}) {
    for (const Stop how :
         {Stop::Terminate, Stop::HangUp, Stop::Crash, Stop::Break, Stop::Memory, Stop::Windows}) {
      cases.push_back({at, how});
    }
  }
  std::vector<Prepared> prepared(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    Prepare(cases[i], prepared[i]);
  const std::vector<Result> results = side_by_side::RunAll<Result, Case>(
      cases, [&](const Case& c, std::size_t i) { return RunCase(c, prepared[i]); });
  int passed = 0;
  for (const Result& result : results) {
    EXPECT_TRUE(result.Passed) << result.Name << ": " << result.Why;
    passed += result.Passed ? 1 : 0;
  }
  std::cout << "[ matrix   ] terminal restored in " << passed << " of " << results.size()
            << " cases\n";
}

}  // namespace
