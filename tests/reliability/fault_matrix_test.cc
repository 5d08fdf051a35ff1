// Every file operation of a whole run made to fail in turn, once with "no space", once with an
// I/O error and once with "no permission": the run must still reach its end, any change to the
// report must name the failure in the operator's words, and no file may be lost or left
// half-written. One table for a full installation and one for an upgrade.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/reliability/whole_run.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using namespace reliability;  // the sample board's files and texts

const char* const OpNames[] = {
    "open",   "create", "read", "write",    "seek",  "close", "stamp",      "delete",
    "rename", "mkdir",  "find", "truncate", "flush", "link",  "attributes", "flush directory"};
static_assert(std::size(OpNames) == static_cast<std::size_t>(FileOp::Count));

struct Fault {
  int Errno;
  const char* Name;
};
const Fault Faults[] = {
    {ENOSPC, "no space"}, {EIO, "I/O error"}, {EACCES, "no permission"}, {EINTR, "interrupted"}};

// The words in which the report tells the operator that something went wrong.
bool NamesAFailure(const std::string& line) {
  for (const char* word : {"error", "failed", "denied", "damaged", "not all", "no such file",
                           "not fair to rename", "WRONG"}) {
    if (line.find(word) != std::string::npos) return true;
  }
  return false;
}

using Tree = std::map<std::string, std::string>;  // path below the destination -> contents

Tree ReadTree(const std::string& root) {
  Tree tree;
  std::error_code error;
  if (!fs::exists(root, error)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
    if (!entry.is_regular_file()) continue;
    tree[fs::relative(entry.path(), root).string()] = ReadHostFile(entry.path().string());
  }
  return tree;
}

std::string Package(const std::string& name) {
  return ReadHostFile(std::string(ZEV_SOURCE_DIR) + "/package/" + name);
}

// The record an upgrade keeps of a change under way.
const std::string WorkRecord = "ZEVWORK.$$$";

// After a clean second run, what held means: every file of a clean run as it has it (the
// operator's settings merged, the footer text joined exactly once, every template there), and
// besides them only the operator's own: an old control file kept, a footer that stayed.
std::string HeldAfterSecondRun(const Tree& after, const Tree& cleanTree, const std::string& old) {
  for (const auto& [path, text] : cleanTree) {
    const auto found = after.find(path);
    if (found == after.end()) return path + " is missing";
    if (found->second != text) return path + " is not as a clean run leaves it";
  }
  for (const auto& [path, text] : after) {
    if (cleanTree.count(path) != 0) continue;
    const bool kept = path.rfind("ZEVOLD.", 0) == 0 && text == old;
    const bool stayed =
        (path == "FOOTALL.ZEV" && text == FootAll) || (path == "FOOTNEW.ZEV" && text == FootNew);
    if (!kept && !stayed) return "unexpected file " + path;
  }
  return "";
}

// What a run may leave in the destination: for each path, the whole texts it may hold.
using Allowed = std::map<std::string, std::set<std::string>>;

// Every file whole, and (operatorData) the operator's own data still there: "" when so.
std::string CheckTree(const Tree& tree, const Allowed& allowed,
                      const std::function<std::string(const Tree&)>& operatorData) {
  const bool recorded = tree.count(WorkRecord) != 0;
  for (const auto& [path, contents] : tree) {
    // A change's record and the files it names: the second run must finish it.
    if (path == WorkRecord || (recorded && path.rfind(".~zev210.", 0) == 0)) continue;
    const auto found = allowed.find(path);
    if (found == allowed.end()) return "unexpected file " + path;
    if (found->second.count(contents) == 0) {
      return path + " is not whole (" + std::to_string(contents.size()) + " bytes)";
    }
  }
  return operatorData ? operatorData(tree) : "";
}

struct Scenario {
  const char* Name;
  std::string Old;       // the old control file of an upgrade
  bool NoLinks = false;  // a file system that makes no second names
  std::function<void(const std::string& dir)> Prepare;
  // From the clean run's own result: what each path may hold, and what must survive.
  std::function<Allowed(const Tree& clean)> AllowedFiles;
  std::function<std::string(const Tree&)> OperatorData;
};

std::string Cut(std::string text, std::size_t length) {
  return text.size() > length ? text.substr(0, length) + "..." : text;
}

Allowed PackageFiles(const std::vector<std::string>& names) {
  Allowed allowed;
  for (const std::string& name : names)
    allowed[name] = {Package(name)};
  for (const auto& [path, name] : ExampleFiles)
    allowed[path] = {Package(name)};
  return allowed;
}

// A destination with an old control file old, the two footers and templates of the operator's
// own; complete: over a complete installation of this very packet instead.
Scenario UpgradeOf(const char* name, const std::string& old, bool complete, bool noLinks) {
  Scenario upgrade;
  upgrade.Name = name;
  upgrade.Old = old;
  upgrade.NoLinks = noLinks;
  upgrade.Prepare = [old, complete](const std::string& dir) {
    fs::create_directories(dir + "/ZEV");
    WriteHostFile(dir + "/ZEV/ZEV.CTL", old);
    if (complete) {
      for (const std::string& file : ProgramFiles)
        WriteHostFile(dir + "/ZEV/" + file, Package(file));
      WriteHostFile(dir + "/ZEV/FOOT.ZEV", Package("FOOT.ZEV"));
    } else {
      WriteHostFile(dir + "/ZEV/FOOTALL.ZEV", FootAll);
      WriteHostFile(dir + "/ZEV/FOOTNEW.ZEV", FootNew);
    }
    for (const auto& [template_, text] : OwnTemplates)
      WriteHostFile(dir + "/ZEV/" + template_, text);
  };
  upgrade.AllowedFiles = [old, complete](const Tree& clean) {
    Allowed allowed = PackageFiles(ProgramFiles);
    const std::string merged = clean.at("ZEV.CTL");
    const std::string joined = clean.at("FOOT.ZEV");
    allowed["ZEV.CTL"] = {old, merged};
    allowed["FOOT.ZEV"] = {joined};
    if (!complete) {
      allowed["FOOTALL.ZEV"] = {FootAll, joined};
      allowed["FOOTNEW.ZEV"] = {FootNew};
    }
    // Where the old control file is kept, left only with a report saying so.
    allowed["ZEVOLD.$$$"] = {old};
    for (const auto& [template_, text] : OwnTemplates)
      allowed[template_] = {text};
    return allowed;
  };
  upgrade.OperatorData = [old, complete](const Tree& tree) -> std::string {
    const auto has = [&](const char* path, const std::string& text) {
      const auto found = tree.find(path);
      return found != tree.end() && found->second == text;
    };
    for (const auto& [template_, text] : OwnTemplates) {
      if (!has(template_.c_str(), text)) return "the operator's " + template_ + " is gone";
    }
    const auto control = tree.find("ZEV.CTL");
    if (control == tree.end()) return "the operator's control file is gone";
    if (complete) return has("FOOT.ZEV", Package("FOOT.ZEV")) ? "" : "FOOT.ZEV changed";
    const bool pairKept = has("FOOTALL.ZEV", FootAll) && has("FOOTNEW.ZEV", FootNew);
    // The old control file still names the two footers, so they must both be there.
    if (control->second == old && !pairKept) return "the old footers are gone";
    bool joinedKept = false;
    for (const char* path : {"FOOT.ZEV", "FOOTALL.ZEV"}) {
      const auto found = tree.find(path);
      if (found != tree.end() && found->second.find(FootAll) == 0 &&
          found->second.find(FootNew) != std::string::npos) {
        joinedKept = true;
      }
    }
    if (!pairKept && !joinedKept) return "the footer text is lost";
    return "";
  };
  return upgrade;
}

std::vector<Scenario> Scenarios() {
  Scenario full;
  full.Name = "full installation";
  full.Prepare = [](const std::string&) {};
  full.AllowedFiles = [](const Tree&) {
    std::vector<std::string> names = ProgramFiles;
    for (const char* name : {"ZEV.CTL", "TITLE.ZEV", "HAT.ZEV", "FOOT.ZEV", "BDL.ZEV"})
      names.push_back(name);
    return PackageFiles(names);
  };
  // An old control file the text rules cannot read whole: it is kept as ZEVOLD.$$$.
  const std::string partly = OldControl + std::string(300, 'x') + "\r\n";
  return {full, UpgradeOf("upgrade", OldControl, false, false),
          UpgradeOf("upgrade keeping the old file", partly, false, false),
          UpgradeOf("upgrade keeping the old file, no second names", partly, false, true),
          UpgradeOf("upgrade over a complete installation", Package("ZEV.CTL"), true, false)};
}

// The destination as the scenario starts it.
void ResetDestination(const std::string& dir, const Scenario& scenario) {
  std::error_code ignored;
  fs::remove_all(dir + "/ZEV", ignored);
  scenario.Prepare(dir);
}

struct Outcome {
  bool Passed = false;
  std::string Why;
};

Outcome Judge(const InstallerRun& run, const std::vector<std::string>& clean, const Tree& tree,
              const Tree& cleanTree, const Allowed& allowed, const Scenario& scenario) {
  const std::vector<std::string> lines = ReportTexts(run);
  if (run.ExitCode != 0) return {false, "exit code " + std::to_string(run.ExitCode)};
  if (run.Asked.empty() || run.Asked.back() != "exit") return {false, "the final wait never came"};
  const std::string files = CheckTree(tree, allowed, scenario.OperatorData);
  if (!files.empty()) return {false, files};
  if (lines == clean) {
    // Nothing reported: then nothing may have come out differently either, but for a record
    // of a change that is complete, which could not be removed.
    Tree withoutRecord = tree;
    withoutRecord.erase(WorkRecord);
    if (withoutRecord != cleanTree) {
      return {false, "the files differ, but the report says all went well"};
    }
    return {true, ""};
  }
  // The first line that differs from the clean run names what went wrong.
  std::size_t first = 0;
  while (first < lines.size() && first < clean.size() && lines[first] == clean[first])
    ++first;
  for (std::size_t i = first; i < lines.size() && i < first + 3; ++i) {
    if (NamesAFailure(lines[i])) return {true, ""};
  }
  return {false, "the report changed without naming a failure: \"" +
                     (first < lines.size() ? lines[first] : std::string("(nothing)")) + "\""};
}

// Cases known to fail, each with what is wrong; the fix lies outside these tests. A listed case
// that passes fails the test, so that the list is cut as fixes land.
struct OpenCase {
  const char* Scenario;
  FileOp Op;
  int Nth;
  const char* Why;
};
const std::vector<OpenCase> OpenCases = {};

const OpenCase* FindOpen(const std::string& scenario, int op, int nth) {
  for (const OpenCase& open : OpenCases) {
    if (scenario == open.Scenario && static_cast<int>(open.Op) == op && open.Nth == nth) {
      return &open;
    }
  }
  return nullptr;
}

class FaultMatrix : public reliability::OnSampleBoard<::testing::TestWithParam<int>> {};

TEST_P(FaultMatrix, EveryFileOperationFailingInTurnLosesNothingAndIsReported) {
  const Scenario scenario = Scenarios()[static_cast<std::size_t>(GetParam())];
  SCOPED_TRACE(scenario.Name);
  ResetDestination(scratch.Path, scenario);
  const InstallerRun cleanRun = reliability::RunArmed(AgreeableOperator, [&] {
    if (scenario.NoLinks) PlanFault(FileOp::Link, 1, EPERM);
  });
  std::vector<int> calls;
  for (int op = 0; op < static_cast<int>(FileOp::Count); ++op)
    calls.push_back(FileOpCalls(static_cast<FileOp>(op)));
  ASSERT_EQ(cleanRun.ExitCode, 0) << cleanRun.FinalScreen;
  const std::vector<std::string> clean = ReportTexts(cleanRun);
  ASSERT_FALSE(clean.empty());
  ASSERT_EQ(clean.back(), "Sincerelly yours, Quen Ostravelle");
  const Tree cleanTree = ReadTree(scratch.Path + "/ZEV");
  const Allowed allowed = scenario.AllowedFiles(cleanTree);
  ASSERT_EQ(CheckTree(cleanTree, allowed, scenario.OperatorData), "");
  for (const std::string& line : clean)
    ASSERT_FALSE(NamesAFailure(line)) << line;

  int cases = 0;
  int passed = 0;
  int reported = 0;
  int openCases = 0;
  for (int op = 0; op < static_cast<int>(FileOp::Count); ++op) {
    for (int nth = 1; nth <= calls[static_cast<std::size_t>(op)]; ++nth) {
      for (const Fault& fault : Faults) {
        ResetDestination(scratch.Path, scenario);
        const InstallerRun run = reliability::RunArmed(AgreeableOperator, [&] {
          PlanFault(static_cast<FileOp>(op), nth, fault.Errno);
          if (scenario.NoLinks) PlanFault(FileOp::Link, 1, EPERM);
        });
        const Tree tree = ReadTree(scratch.Path + "/ZEV");
        Outcome outcome = Judge(run, clean, tree, cleanTree, allowed, scenario);
        // A clean second run finishes what the first left and ends as a clean run does.
        if (outcome.Passed) {
          ClearFaults();
          const InstallerRun second = reliability::RunArmed(AgreeableOperator, [&] {
            if (scenario.NoLinks) PlanFault(FileOp::Link, 1, EPERM);
          });
          const Tree after = ReadTree(scratch.Path + "/ZEV");
          if (second.ExitCode != 0 || second.Asked.empty() || second.Asked.back() != "exit") {
            outcome = {false, "the second run did not end"};
          } else if (const std::string why = HeldAfterSecondRun(after, cleanTree, scenario.Old);
                     !why.empty()) {
            outcome = {false, "after a clean second run " + why};
          } else if (HiddenEntries(scratch.Path + "/ZEV") != std::vector<std::string>{}) {
            outcome = {false, "a scratch file outlives the second run"};
          }
        }
        ++cases;
        if (ReportTexts(run) != clean) ++reported;
        const OpenCase* open = FindOpen(scenario.Name, op, nth);
        if (open != nullptr) {
          ++openCases;
          EXPECT_FALSE(outcome.Passed) << scenario.Name << ": " << OpNames[op] << " call " << nth
                                       << " now passes; take it off the open list";
          std::cout << "[ open     ] " << scenario.Name << ": " << OpNames[op] << " call " << nth
                    << " failing with " << fault.Name << ": " << outcome.Why << "; " << open->Why
                    << "\n";
          continue;
        }
        if (outcome.Passed) {
          ++passed;
          continue;
        }
        std::string report;
        for (const std::string& line : ReportTexts(run))
          report += "\n  | " + Cut(line, 76);
        ADD_FAILURE() << scenario.Name << ": " << OpNames[op] << " call " << nth << " failing with "
                      << fault.Name << ": " << outcome.Why << report;
      }
    }
  }
  std::cout << "[ matrix   ] " << scenario.Name << ": operations made";
  for (int op = 0; op < static_cast<int>(FileOp::Count); ++op)
    std::cout << " " << OpNames[op] << " " << calls[static_cast<std::size_t>(op)];
  std::cout << "\n[ matrix   ] " << scenario.Name << ": " << passed << " of " << cases
            << " cases pass, " << openCases << " open; " << reported
            << " changed the report, the rest had no effect\n";
  EXPECT_EQ(passed + openCases, cases);
  EXPECT_GT(reported, cases / 3);  // most operations are tested where they are made
}

std::string ScenarioName(const ::testing::TestParamInfo<int>& info) {
  static const char* const Names[] = {"FullInstallation", "Upgrade", "UpgradeKeepingTheOldFile",
                                      "UpgradeKeepingTheOldFileWithoutLinks",
                                      "UpgradeOverACompleteOne"};
  return Names[info.param];
}

INSTANTIATE_TEST_SUITE_P(WholeRuns, FaultMatrix, ::testing::Values(0, 1, 2, 3, 4), ScenarioName);

}  // namespace
