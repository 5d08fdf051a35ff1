// A run killed with SIGKILL at every one of its file-changing system calls in turn, then run
// again in the same destination. After each kill the operator's settings are whole in ZEV.CTL
// or ZEVOLD.$$$, each footer's text is whole in its own file or in FOOT.ZEV, no file is half
// written, and a full installation stopped before its end leaves no ZEV.CTL; the second run
// ends normally with everything in place and no scratch file left. The killed runs are whole
// headless runs of the installer in child processes, stopped by the change watch of the DOS
// layer (platform/dos/dos_files.h) just before the change after the k-th.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc/keyboard_buffer.h"
#include "tests/reliability/whole_run.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using namespace reliability;  // the sample board's files and texts

using Tree = std::map<std::string, std::string>;  // path below ZEV -> contents

Tree ReadTree(const std::string& root, std::string& odd) {
  Tree tree;
  std::error_code error;
  if (!fs::exists(root, error)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
    const std::string path = fs::relative(entry.path(), root).string();
    if (entry.is_symlink() || (!entry.is_regular_file() && !entry.is_directory())) {
      odd += " " + path;
    } else if (entry.is_regular_file()) {
      tree[path] = ReadHostFile(entry.path().string());
    }
  }
  return tree;
}

std::string Package(const std::string& name) {
  return ReadHostFile(std::string(ZEV_SOURCE_DIR) + "/package/" + name);
}

bool IsScratch(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return path[slash == std::string::npos ? 0 : slash + 1] == '.';
}

const std::string OldProgram = "the program of the release before\r\n";

// The texts a clean run gives, which the checks compare with.
struct Clean {
  std::string Merged;
  std::string Joined;
};

struct Scenario {
  const char* Name;
  std::function<void(const std::string& dir)> Prepare;
  // "" when the destination after a kill is as it may be.
  std::function<std::string(const Tree&, const Clean&)> AfterKill;
  // "" when the destination after the second run is as it must be.
  std::function<std::string(const Tree&, const Clean&)> AfterSecondRun;
  bool NoLinks = false;  // a file system that makes no second names (FAT): every link fails
};

// The packet's files and the examples: each missing, as it was before, or the packet's whole.
std::string PackageFilesWhole(const Tree& tree, const std::set<std::string>& missingAllowed,
                              const std::map<std::string, std::string>& before) {
  std::vector<std::pair<std::string, std::string>> files = ExampleFiles;
  for (const std::string& name : ProgramFiles)
    files.emplace_back(name, name);
  for (const auto& [path, name] : files) {
    const auto found = tree.find(path);
    if (found == tree.end()) {
      if (missingAllowed.count(path) == 0) return path + " is missing";
      continue;
    }
    const auto was = before.find(path);
    if (found->second != Package(name) && (was == before.end() || found->second != was->second)) {
      return path + " is not whole (" + std::to_string(found->second.size()) + " bytes)";
    }
  }
  return "";
}

std::string OnlyKnownFiles(const Tree& tree, const std::set<std::string>& known,
                           bool scratchAllowed) {
  for (const auto& [path, text] : tree) {
    if (known.count(path) != 0) continue;
    if (scratchAllowed && IsScratch(path)) continue;
    return "unexpected file " + path;
  }
  return "";
}

std::set<std::string> AllPackagePaths() {
  std::set<std::string> paths(ProgramFiles.begin(), ProgramFiles.end());
  for (const auto& [path, name] : ExampleFiles)
    paths.insert(path);
  return paths;
}

std::string Text(const Tree& tree, const std::string& path) {
  const auto found = tree.find(path);
  return found == tree.end() ? std::string("(none)") : found->second;
}

// keepOld: an old control file with a line longer than the merge reads, which must be kept as
// ZEVOLD.$$$ beside the new one.
Scenario Upgrade(bool keepOld) {
  const std::string old = keepOld ? OldControl + std::string(300, 'x') + "\r\n" : OldControl;
  std::set<std::string> known = AllPackagePaths();
  for (const char* name : {"ZEV.CTL", "ZEVOLD.$$$", "FOOT.ZEV", "FOOTALL.ZEV", "FOOTNEW.ZEV"})
    known.insert(name);
  for (const auto& [name, text] : OwnTemplates)
    known.insert(name);
  // A kill may leave the record of the change under way, which the next run finishes.
  std::set<std::string> knownAfterKill = known;
  knownAfterKill.insert("ZEVWORK.$$$");
  const auto footersAndTemplates = [old](const Tree& tree, const Clean& clean) -> std::string {
    if (tree.count("ZEVOLD.$$$") != 0 && Text(tree, "ZEVOLD.$$$") != old) {
      return "ZEVOLD.$$$ is not the old control file";
    }
    for (const auto& [name, text] : OwnTemplates) {
      if (Text(tree, name) != text) return "the operator's " + name + " changed";
    }
    const std::string all = Text(tree, "FOOTALL.ZEV");
    const std::string fresh = Text(tree, "FOOTNEW.ZEV");
    const bool joined = Text(tree, "FOOT.ZEV") == clean.Joined;
    if (tree.count("FOOT.ZEV") != 0 && !joined) return "FOOT.ZEV is not whole";
    if (tree.count("FOOTALL.ZEV") != 0 && all != FootAll) return "FOOTALL.ZEV changed";
    if (tree.count("FOOTNEW.ZEV") != 0 && fresh != FootNew) return "FOOTNEW.ZEV changed";
    if (all != FootAll && !joined) return "FOOTALL's text is lost";
    if (fresh != FootNew && !joined) return "FOOTNEW's text is lost";
    return "";
  };
  return {keepOld ? "upgrade keeping the old control file" : "upgrade",
          [old](const std::string& dir) {
            fs::create_directories(dir + "/ZEV");
            WriteHostFile(dir + "/ZEV/ZEV.CTL", old);
            WriteHostFile(dir + "/ZEV/FOOTALL.ZEV", FootAll);
            WriteHostFile(dir + "/ZEV/FOOTNEW.ZEV", FootNew);
            WriteHostFile(dir + "/ZEV/ZEV.EXE", OldProgram);
            for (const auto& [name, text] : OwnTemplates)
              WriteHostFile(dir + "/ZEV/" + name, text);
          },
          [knownAfterKill, footersAndTemplates, old, keepOld](const Tree& tree,
                                                              const Clean& clean) -> std::string {
            if (std::string odd = OnlyKnownFiles(tree, knownAfterKill, true); !odd.empty()) {
              return odd;
            }
            const std::string control = Text(tree, "ZEV.CTL");
            if (tree.count("ZEV.CTL") == 0) return "no ZEV.CTL";
            if (control != old && control != clean.Merged) return "ZEV.CTL is not whole";
            // The operator's FOOTALL and FOOTNEW settings live on in the old file until the join
            // that replaces them is in place.
            if (control == clean.Merged && Text(tree, "FOOT.ZEV") != clean.Joined &&
                Text(tree, "ZEVOLD.$$$") != old) {
              return "the new ZEV.CTL without the join or the old one";
            }
            if (keepOld && control == clean.Merged && Text(tree, "ZEVOLD.$$$") != old) {
              return "the new ZEV.CTL, and the old one not kept";
            }
            if (control == old &&
                (Text(tree, "FOOTALL.ZEV") != FootAll || Text(tree, "FOOTNEW.ZEV") != FootNew)) {
              return "a footer the old ZEV.CTL names is gone";
            }
            if (std::string footers = footersAndTemplates(tree, clean); !footers.empty()) {
              return footers;
            }
            return PackageFilesWhole(tree, AllPackagePaths(), {{"ZEV.EXE", OldProgram}});
          },
          [known, footersAndTemplates, old, keepOld](const Tree& tree,
                                                     const Clean& clean) -> std::string {
            if (std::string odd = OnlyKnownFiles(tree, known, false); !odd.empty()) return odd;
            if (Text(tree, "ZEV.CTL") != clean.Merged) return "ZEV.CTL is not the merged one";
            if (keepOld ? Text(tree, "ZEVOLD.$$$") != old : tree.count("ZEVOLD.$$$") != 0) {
              return keepOld ? "the old control file is not kept" : "a ZEVOLD.$$$ for nothing";
            }
            if (Text(tree, "FOOT.ZEV") != clean.Joined) return "FOOT.ZEV is not the joined one";
            if (std::string footers = footersAndTemplates(tree, clean); !footers.empty()) {
              return footers;
            }
            return PackageFilesWhole(tree, {}, {});
          }};
}

Scenario FullInstallation() {
  std::set<std::string> known = AllPackagePaths();
  for (const char* name : {"ZEV.CTL", "TITLE.ZEV", "HAT.ZEV", "FOOT.ZEV", "BDL.ZEV"})
    known.insert(name);
  const auto templatesWhole = [](const Tree& tree, bool allThere) -> std::string {
    for (const char* name : {"TITLE.ZEV", "HAT.ZEV", "FOOT.ZEV", "BDL.ZEV", "ZEV.CTL"}) {
      const auto found = tree.find(name);
      if (found == tree.end()) {
        if (allThere) return std::string(name) + " is missing";
        continue;
      }
      if (found->second != Package(name)) return std::string(name) + " is not whole";
    }
    return "";
  };
  return {"full installation", [](const std::string&) {},
          [known, templatesWhole](const Tree& tree, const Clean&) -> std::string {
            if (std::string odd = OnlyKnownFiles(tree, known, true); !odd.empty()) return odd;
            // A ZEV.CTL makes the next run an upgrade, which writes no templates: it may only be
            // there once everything else is.
            const bool complete = tree.count("ZEV.CTL") != 0;
            if (std::string templates = templatesWhole(tree, complete); !templates.empty()) {
              return (complete ? "ZEV.CTL there, but " : "") + templates;
            }
            return PackageFilesWhole(tree, complete ? std::set<std::string>{} : AllPackagePaths(),
                                     {});
          },
          [known, templatesWhole](const Tree& tree, const Clean&) -> std::string {
            if (std::string odd = OnlyKnownFiles(tree, known, false); !odd.empty()) return odd;
            if (std::string templates = templatesWhole(tree, true); !templates.empty()) {
              return templates;
            }
            return PackageFilesWhole(tree, {}, {});
          }};
}

// The words in which a report tells that something went wrong or was left.
std::string ReportTrouble(const InstallerRun& run) {
  if (run.ExitCode != 0) return "exit code " + std::to_string(run.ExitCode);
  if (run.Asked.empty() || run.Asked.back() != "exit") return "the final wait never came";
  for (const std::string& line : ReportTexts(run)) {
    for (const char* word : {"error", "failed", "exists!", "in the way", "not all", "damaged"}) {
      if (line.find(word) != std::string::npos) return "the report says \"" + line + "\"";
    }
  }
  return "";
}

// One kill point, in a directory of its own: "" when it held.
std::string TryKillPoint(const Scenario& scenario, const Clean& clean, const std::string& dir,
                         int kill) {
  fs::create_directories(dir);
  fs::copy_file("ZEV210.EXE", dir + "/ZEV210.EXE");
  scenario.Prepare(dir);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "cannot fork";
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(2);
    reliability::RunArmed(AgreeableOperator, [kill, &scenario] {
      if (scenario.NoLinks) PlanFault(FileOp::Link, 1, EPERM);
      FileChanges.KillAt = kill;
    });
    _exit(3);  // the run ended: the kill point lies past its last change
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return "lost the killed run";
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
    return "the run was not killed (status " + std::to_string(status) + ")";
  }
  std::string odd;
  const Tree killed = ReadTree(dir + "/ZEV", odd);
  if (!odd.empty()) return "after the kill, not a file:" + odd;
  if (std::string why = scenario.AfterKill(killed, clean); !why.empty()) {
    return "after the kill: " + why;
  }

  if (chdir(dir.c_str()) != 0) return "cannot enter " + dir;
  const InstallerRun second = reliability::RunArmed(AgreeableOperator, [&scenario] {
    if (scenario.NoLinks) PlanFault(FileOp::Link, 1, EPERM);
  });
  if (std::string trouble = ReportTrouble(second); !trouble.empty()) {
    return "the second run: " + trouble;
  }
  const Tree after = ReadTree(dir + "/ZEV", odd);
  if (!odd.empty()) return "after the second run, not a file:" + odd;
  if (std::string why = scenario.AfterSecondRun(after, clean); !why.empty()) {
    return "after the second run: " + why;
  }
  return "";
}

class KillSweep : public reliability::OnSampleBoard<::testing::TestWithParam<int>> {};

TEST_P(KillSweep, EveryKillPointLeavesTheBoardWholeAndTheNextRunEndsIt) {
  Scenario scenario = GetParam() == 0 ? FullInstallation() : Upgrade(GetParam() >= 2);
  if (GetParam() == 3) {
    scenario.NoLinks = true;
    scenario.Name = "upgrade keeping the old control file, no second names";
  }
  SCOPED_TRACE(scenario.Name);

  // The clean run counts the changes and gives the texts to compare with.
  scenario.Prepare(scratch.Path);
  int changes = 0;
  const InstallerRun clean = reliability::RunArmed(AgreeableOperator, [&] {
    if (scenario.NoLinks) PlanFault(FileOp::Link, 1, EPERM);
    FileChanges.Observer = [&](FileChange, std::string_view, std::string_view) { ++changes; };
  });
  ASSERT_EQ(ReportTrouble(clean), "");
  std::string odd;
  const Tree cleanTree = ReadTree(scratch.Path + "/ZEV", odd);
  ASSERT_EQ(odd, "");
  const Clean texts{Text(cleanTree, "ZEV.CTL"), Text(cleanTree, "FOOT.ZEV")};
  ASSERT_EQ(scenario.AfterSecondRun(cleanTree, texts), "");
  ASSERT_GT(changes, 30);
  fs::remove_all(scratch.Path + "/ZEV");

  // Kill points side by side, each worker a process taking every n-th; each reports its
  // failures on a pipe, one line each.
  const int workers =
      std::max(1, std::min(8, static_cast<int>(std::thread::hardware_concurrency())));
  std::vector<std::pair<pid_t, int>> running;
  for (int w = 0; w < workers; ++w) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::fflush(nullptr);
    const pid_t worker = fork();
    ASSERT_GE(worker, 0);
    if (worker == 0) {
      close(ends[0]);
      for (int kill = 1 + w; kill <= changes; kill += workers) {
        const std::string why =
            TryKillPoint(scenario, texts, scratch.Path + "/k" + std::to_string(kill), kill);
        if (chdir(scratch.Path.c_str()) != 0) _exit(2);
        const std::string line = std::to_string(kill) + " " + why + "\n";
        if (write(ends[1], line.data(), line.size()) < 0) _exit(2);
      }
      _exit(0);
    }
    close(ends[1]);
    running.emplace_back(worker, ends[0]);
  }
  int tried = 0;
  int held = 0;
  for (const auto& [worker, from] : running) {
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(from, buffer, sizeof buffer)) > 0;)
      output.append(buffer, static_cast<std::size_t>(n));
    close(from);
    int status = 0;
    waitpid(worker, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a worker died: " << status;
    for (std::size_t at = 0; at < output.size();) {
      const std::size_t end = output.find('\n', at);
      const std::string line = output.substr(at, end - at);
      at = end + 1;
      const std::size_t blank = line.find(' ');
      ++tried;
      if (blank + 1 == line.size()) {
        ++held;
      } else {
        ADD_FAILURE() << scenario.Name << ", killed before change " << line.substr(0, blank)
                      << " of " << changes << ": " << line.substr(blank + 1);
      }
    }
  }
  std::cout << "[ kills    ] " << scenario.Name << ": " << changes << " file changes, " << tried
            << " kill points tried, " << held << " held\n";
  EXPECT_EQ(tried, changes);
}

// Esc and then Abort while the "Copying" line is typed: the join and the control file that
// names it are in place before either line is, so the stop finds the upgrade done.
TEST_F(KillSweep, AnAbortAtTheCopyingLineFindsTheJoinAndTheControlFileInPlace) {
  const Scenario upgrade = Upgrade(false);
  upgrade.Prepare(scratch.Path);
  bool pressed = false;
  std::vector<std::string> lines;
  const InstallerRun run = RunInstallerHeadless(
      AbortingOperator, {},
      RunHooks{nullptr, [&] {
                 lines.push_back(reliability::CursorRowText());
                 if (!pressed && lines.back().rfind("Updating old ZEV.CTL - Ok", 0) == 0) {
                   PushKey(27, 0x01);  // read by the next line, the "Copying" one
                   pressed = true;
                 }
               }});
  ASSERT_TRUE(pressed);
  ASSERT_FALSE(run.Asked.empty());
  EXPECT_EQ(run.Asked.back(), "abort");
  EXPECT_EQ(std::find(run.Asked.begin(), run.Asked.end(), "exit"), run.Asked.end());
  std::string odd;
  const Tree tree = ReadTree(scratch.Path + "/ZEV", odd);
  EXPECT_NE(Text(tree, "ZEV.CTL").find("NewDays     14"), std::string::npos);
  EXPECT_EQ(Text(tree, "ZEV.CTL").find("FOOTALL"), std::string::npos);
  EXPECT_EQ(Text(tree, "FOOT.ZEV"), FootAll + "*NEW" + std::string(74, '*') + "\r\n" + FootNew);
  EXPECT_EQ(tree.count("FOOTALL.ZEV") + tree.count("FOOTNEW.ZEV") + tree.count("ZEVOLD.$$$"), 0u);
  EXPECT_EQ(HiddenEntries(scratch.Path + "/ZEV"), std::vector<std::string>{});
}

std::string SweepName(const ::testing::TestParamInfo<int>& info) {
  static const char* const Names[] = {"FullInstallation", "Upgrade", "UpgradeKeepingTheOldFile",
                                      "UpgradeKeepingTheOldFileWithoutLinks"};
  return Names[info.param];
}

INSTANTIATE_TEST_SUITE_P(WholeRuns, KillSweep, ::testing::Values(0, 1, 2, 3), SweepName);

}  // namespace
