// A run whose file set is not written whole leaves what the next run needs: an upgrade merges
// only into the example this very run wrote, and a full installation without every template
// leaves no ZEV.CTL, so that the next one is a full installation again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/whole_run.h"

namespace fs = std::filesystem;

namespace {

using namespace reliability;  // the sample board's files and texts

class IncompleteSet : public OnSampleBoard<::testing::Test> {
 protected:
  std::string Zev(const std::string& name = "") const {
    return scratch.Path + "/ZEV" + (name.empty() ? "" : "/" + name);
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST_F(IncompleteSet, AnUpgradeMergesOnlyIntoTheExampleItWroteWhole) {
  fs::create_directories(Zev("EXAMPLE"));
  WriteHostFile(Zev("ZEV.CTL"), OldControl);
  // An earlier release's example, which has no LEVEL line: merged into, the operator's go.
  const std::string stale = "; the release before\r\nNEWDAYS     7\r\n";
  WriteHostFile(Zev("EXAMPLE/QX-ZEV.CTL"), stale);

  // The example control file is the first file the run makes.
  const InstallerRun run = RunArmed(AgreeableOperator, [] { PlanFault(FileOp::Create, 1, EIO); });

  const std::vector<std::string> lines = ReportTexts(run);
  EXPECT_TRUE(Has(lines, "Writing EXAMPLE\\QX-ZEV.CTL - create error!"));
  EXPECT_TRUE(Has(lines, "Open EXAMPLE\\QX-ZEV.CTL - error! leaving all as is."));
  EXPECT_EQ(ReadHostFile(Zev("ZEV.CTL")), OldControl) << "the operator's settings stay";
  EXPECT_EQ(ReadHostFile(Zev("EXAMPLE/QX-ZEV.CTL")), stale);
}

TEST_F(IncompleteSet, AFullInstallationWithoutATemplateIsAFullOneAgainNextTime) {
  fs::create_directories(Zev("TITLE.ZEV"));  // in the way of the template: it cannot be written

  const InstallerRun first = RunArmed(AgreeableOperator, nullptr);

  std::vector<std::string> lines = ReportTexts(first);
  EXPECT_TRUE(Has(lines, "Writing ZEV.CTL - Ok"));
  EXPECT_TRUE(Has(lines, "Writing TITLE.ZEV - create error!"));
  EXPECT_TRUE(Has(lines, "Writing ZEV.CTL - not all files written! run me again."));
  EXPECT_FALSE(fs::exists(Zev("ZEV.CTL")));

  fs::remove(Zev("TITLE.ZEV"));
  const InstallerRun second = RunArmed(AgreeableOperator, nullptr);

  lines = ReportTexts(second);
  EXPECT_TRUE(Has(lines, "I guess you do it first time. Let's install it full!"));
  for (const char* name : {"ZEV.CTL", "TITLE.ZEV", "HAT.ZEV", "FOOT.ZEV", "BDL.ZEV"}) {
    EXPECT_TRUE(Has(lines, std::string("Writing ") + name + " - Ok")) << name;
    EXPECT_TRUE(fs::is_regular_file(Zev(name))) << name;
  }
  EXPECT_EQ(HiddenEntries(Zev()), std::vector<std::string>{});
}

}  // namespace
