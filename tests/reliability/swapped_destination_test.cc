// The destination swapped for a link while the run goes on: a board user who may write the
// board directory moves ZEV away and puts a link to another directory in its place, at the end
// of each report line in turn (after the control file is read, between files, before the
// footer join). Whatever the moment, the run goes on in the directory it accepted, and nothing
// outside it is written or deleted, though the old control file names footers that exist
// outside too.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/reliability/whole_run.h"
#include "tests/support/host_tree.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using reliability::PacketStamp;

const std::string OldControl =
    "; my board\r\nNewDays     14\r\nFOOTALL     victim.txt\r\nFOOTNEW     victim2.txt\r\n";

// Everything but the destination, under whichever name it now has, and the name ZEV itself.
HostTree OutsideOf(const HostTree& tree) {
  HostTree outside;
  for (const auto& [path, entry] : tree) {
    const bool destination = path == "ZEV" || path.rfind("ZEV/", 0) == 0 || path == "ZEV.real" ||
                             path.rfind("ZEV.real/", 0) == 0;
    if (!destination) outside[path] = entry;
  }
  return outside;
}

class SwappedDestination : public reliability::OnSampleBoard<::testing::TestWithParam<bool>> {
 protected:
  void MakeTree() const {
    const std::string& root = scratch.Path;
    std::error_code ignored;
    fs::remove(root + "/ZEV", ignored);
    fs::remove_all(root + "/ZEV", ignored);
    fs::remove_all(root + "/ZEV.real", ignored);
    fs::remove_all(root + "/outside", ignored);
    fs::create_directories(root + "/outside");
    // The names the run uses, outside as well, so that any step that looks the destination up
    // by its name again finds something there to write over or delete.
    for (const char* name : {"victim.txt", "victim2.txt", "ZEV.CTL", "FOOT.ZEV", "ZEV.EXE"})
      WriteHostFile(root + "/outside/" + name, std::string("outside's own ") + name + "\r\n");
    fs::create_directories(root + "/ZEV");
    if (GetParam()) {
      WriteHostFile(root + "/ZEV/ZEV.CTL", OldControl);
      WriteHostFile(root + "/ZEV/victim.txt", "All the files.\r\n");
      WriteHostFile(root + "/ZEV/victim2.txt", "New files.\r\n");
    }
  }

  // The destination goes to ZEV.real and ZEV becomes a link to outside.
  void Swap() const {
    const std::string& root = scratch.Path;
    ASSERT_EQ(std::rename((root + "/ZEV").c_str(), (root + "/ZEV.real").c_str()), 0);
    ASSERT_EQ(symlink("outside", (root + "/ZEV").c_str()), 0);
  }
};

TEST_P(SwappedDestination, AtEveryLineNothingOutsideTheAcceptedDestinationChanges) {
  MakeTree();
  const std::vector<std::string> plain = ReportTexts(RunInstallerHeadless(AgreeableOperator));
  ASSERT_GT(plain.size(), 10u);
  // The first line, the packet notice, comes before the destination is accepted: a link put
  // there then is what the operator accepts.
  for (std::size_t swapAt = 2; swapAt <= plain.size(); ++swapAt) {
    SCOPED_TRACE("swapped at the end of line " + std::to_string(swapAt) + ": " + plain[swapAt - 1]);
    MakeTree();
    const HostTree before = SnapshotTree(scratch.Path);
    std::size_t lines = 0;
    const InstallerRun run =
        RunInstallerHeadless(AgreeableOperator, {}, RunHooks{nullptr, [&] {
                                                               if (++lines == swapAt) Swap();
                                                             }});
    ASSERT_EQ(run.ExitCode, 0) << run.FinalScreen;
    ASSERT_FALSE(run.Asked.empty());
    EXPECT_EQ(run.Asked.back(), "exit");
    EXPECT_EQ(ReportTexts(run), plain) << "the run goes on as if nothing had moved";
    const HostTree after = SnapshotTree(scratch.Path);
    const std::set<std::string> changed = ChangedPaths(OutsideOf(before), OutsideOf(after));
    EXPECT_TRUE(changed.empty()) << "changed outside the destination: " << *changed.begin();
    // Everything went where it was accepted.
    for (const char* name : {"ZEV.EXE", "ZEV.CTL", "README.ZEV", "EXAMPLE/QX-ZEV.CTL", "FOOT.ZEV"})
      EXPECT_TRUE(HostFileExists(scratch.Path + "/ZEV.real/" + name)) << name;
    if (GetParam()) {
      EXPECT_FALSE(HostFileExists(scratch.Path + "/ZEV.real/victim.txt")) << "joined and gone";
    }
  }
  std::cout << "[ swapped  ] " << (GetParam() ? "upgrade" : "full installation") << ": "
            << plain.size() - 1 << " moments after the destination was accepted\n";
}

INSTANTIATE_TEST_SUITE_P(WholeRuns, SwappedDestination, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Upgrade" : "FullInstallation");
                         });

}  // namespace
