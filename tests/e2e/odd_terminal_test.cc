// Whole installations on terminals the installer was not drawn for: too small, far larger,
// without the needed capabilities, of the Linux console, and in a locale without UTF-8. Each
// must give a clear result, write every file whole or none at all, and give the terminal back.
// The cases run side by side.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/side_by_side.h"

namespace fs = std::filesystem;

namespace {

using side_by_side::CaseDir;
using side_by_side::Long;
using side_by_side::Shows;

const std::string Installer = ZEV_BUILD_DIR "/ZEV210.EXE";
const std::string PackageDir = ZEV_SOURCE_DIR "/package";

const std::vector<std::string> Installed = {"ZEV.EXE",           "ZEV.CTL",
                                            "TITLE.ZEV",         "HAT.ZEV",
                                            "FOOT.ZEV",          "BDL.ZEV",
                                            "CONVERT.EXE",       "NEWS.ZEV",
                                            "README.ZEV",        "EXAMPLE/QX-ZEV.CTL",
                                            "EXAMPLE/TITLE.ZEV", "EXAMPLE/HAT.ZEV",
                                            "EXAMPLE/FOOT.ZEV",  "EXAMPLE/BDL.ZEV"};

std::string PackageFileFor(const std::string& installed) {
  if (installed == "EXAMPLE/QX-ZEV.CTL") return "ZEV.CTL";
  const std::size_t slash = installed.find('/');
  return slash == std::string::npos ? installed : installed.substr(slash + 1);
}

struct TerminalCase {
  const char* Name;
  int Columns;
  int Rows;
  std::vector<std::string> Environment;
  // What the operator sees first, and what is done about it before the installation.
  std::function<bool(PtySession&, std::string&)> FirstSight;
  bool Installs;     // false: the program cannot use the terminal and says so
  bool Utf8 = true;  // the terminal takes UTF-8
};

struct Outcome {
  bool Passed = false;
  std::string Why;
};

// Every installed file whole, or, when nothing was to be installed, no destination at all.
std::string CheckFiles(const std::string& dir, bool installs) {
  if (!installs) return fs::exists(dir + "/ZEV") ? "a destination was made" : "";
  std::string problems;
  for (const std::string& name : Installed) {
    if (ReadHostFile(dir + "/ZEV/" + name) !=
        ReadHostFile(PackageDir + "/" + PackageFileFor(name))) {
      problems += " " + name + " not whole;";
    }
  }
  return problems;
}

bool SeesTheGreeting(PtySession& s, std::string& why) {
  if (WaitForText(s, " Let's go? ", Long)) return true;
  why = "no greeting\n" + ScreenText(s);
  return false;
}

// The greeting's box (white on red) in the PC's colours, given as direct colour or as the
// palette's.
bool GreetingIn(PtySession& s, bool direct, std::string& why) {
  int column = 0;
  int row = 0;
  if (!FindText(s, "Hello, SysOp!", column, row)) {
    why = "no greeting text\n" + ScreenText(s);
    return false;
  }
  const bool sentDirect = s.Output.find("\x1b[48;2;") != std::string::npos;
  const PtyCell cell = CellAt(s, column, row);
  if (sentDirect != direct || cell.Foreground != 0x0F || cell.Background != 0x04) {
    why = std::string(sentDirect ? "direct" : "palette") + " colours, the greeting " +
          std::to_string(cell.Foreground) + " on " + std::to_string(cell.Background);
    return false;
  }
  return true;
}

std::vector<TerminalCase> Cases() {
  return {
      {"40 x 10: the notice, whole, until the terminal is made larger",
       40,
       10,
       {},
       [](PtySession& s, std::string& why) {
         // The size never reads cut: the notice is broken into lines that fit. Its lines may
         // come in more than one read, so the wait is for both.
         if (!WaitFor(s, [&] {
               return Shows(s, "Please make the terminal at least") && Shows(s, "80 x 25");
             })) {
           why = "no whole notice\n" + ScreenText(s);
           return false;
         }
         ResizePty(s, 80, 25);
         return SeesTheGreeting(s, why);
       },
       true},
      {"200 x 60: the picture in the top left corner",
       200,
       60,
       {},
       [](PtySession& s, std::string& why) {
         if (!SeesTheGreeting(s, why)) return false;
         int column = 0;
         int row = 0;
         FindText(s, "[ Zev Area Roster 2.10 ]", column, row);
         if (column != 55 || row != 11) {
           why = "the title line is at " + std::to_string(column) + "," + std::to_string(row);
           return false;
         }
         return true;
       },
       true},
      {"TERM=dumb: one line saying so",
       80,
       25,
       {"TERM=dumb"},
       [](PtySession& s, std::string& why) {
         if (!WaitForExit(s, Long)) {
           why = "did not end\n" + ScreenText(s);
           return false;
         }
         if (s.ExitCode != 1 ||
             RowText(s, 0) != "ZEV210.EXE: cannot use the terminal type \"dumb\"") {
           why = "code " + std::to_string(s.ExitCode) + "\n" + ScreenText(s);
           return false;
         }
         return true;
       },
       false},
      {"TERM=linux", 80, 25, {"TERM=linux"}, SeesTheGreeting, true},
      {"COLORTERM=truecolor: the PC's own colours, as they are",
       80,
       25,
       {"COLORTERM=truecolor"},
       [](PtySession& s, std::string& why) {
         return SeesTheGreeting(s, why) && GreetingIn(s, true, why);
       },
       true},
      {"COLORTERM=truecolor under screen, which does not take it: 256 colours",
       80,
       25,
       {"COLORTERM=truecolor", "TERM=screen-256color"},
       [](PtySession& s, std::string& why) {
         return SeesTheGreeting(s, why) && GreetingIn(s, false, why);
       },
       true},
      {"LC_ALL=C on a terminal without UTF-8: stand-ins for the frame characters",
       80,
       25,
       {"LC_ALL=C"},
       [](PtySession& s, std::string& why) {
         if (!SeesTheGreeting(s, why)) return false;
         // The rest of the frame's row may still be on its way.
         if (!WaitForText(s, "+----------------------- Let's go? ------------------------+")) {
           why = "no plain frame\n" + ScreenText(s);
           return false;
         }
         return true;
       },
       true,
       false},
      {"LC_ALL=C on a UTF-8 terminal, as over ssh: the frames as they are",
       80,
       25,
       {"LC_ALL=C"},
       [](PtySession& s, std::string& why) {
         if (!SeesTheGreeting(s, why)) return false;
         if (!WaitForText(s, "\u2554\u2550\u2550")) {
           why = "no frame of its own\n" + ScreenText(s);
           return false;
         }
         return true;
       },
       true},
  };
}

TEST(OddTerminals, EachGivesAClearResultAndWritesWholeFilesOrNone) {
  const std::vector<TerminalCase> cases = Cases();
  std::vector<CaseDir> dirs(cases.size());
  std::vector<PtyOptions> options(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    fs::copy_file(Installer, dirs[i].Path + "/ZEV210.EXE");
    options[i].Directory = dirs[i].Path;
    options[i].Columns = cases[i].Columns;
    options[i].Rows = cases[i].Rows;
    options[i].Utf8 = cases[i].Utf8;
    options[i].Environment = {"RA", "FD", "COMSPEC"};
    for (const std::string& e : cases[i].Environment)
      options[i].Environment.push_back(e);
  }
  const std::vector<Outcome> outcomes =
      side_by_side::RunAll<Outcome, TerminalCase>(cases, [&](const TerminalCase& c, std::size_t i) {
        Outcome outcome;
        PtySession s;
        if (!side_by_side::StartOneAtATime(s, dirs[i].Path + "/ZEV210.EXE", {}, options[i])) {
          outcome.Why = "did not start";
          return outcome;
        }
        if (!c.FirstSight(s, outcome.Why)) return outcome;
        if (c.Installs && !side_by_side::InstallToTheEnd(s, outcome.Why)) return outcome;
        if (s.ExitCode != (c.Installs ? 0 : 1)) {
          outcome.Why = "exit code " + std::to_string(s.ExitCode);
          return outcome;
        }
        if (!TerminalRestored(s)) {
          outcome.Why = "terminal not given back";
          return outcome;
        }
        outcome.Why = CheckFiles(dirs[i].Path, c.Installs);
        outcome.Passed = outcome.Why.empty();
        return outcome;
      });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(outcomes[i].Passed) << cases[i].Name << ": " << outcomes[i].Why;
  }
}

}  // namespace
