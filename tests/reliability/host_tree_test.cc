// Whole runs on trees a Linux host can hold and a DOS disk never did: links to files and
// directories outside the destination, dangling links, links planted at the names the installer
// once used for its scratch files, FIFOs, devices, directories, and footer values that lead out
// of the destination. Each tree goes through a full installation and an upgrade, headless, and
// a picture of the whole scratch tree before and after tells exactly which paths changed: the
// expected ones inside the destination, and none outside it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/reliability/whole_run.h"
#include "tests/support/host_letters.h"
#include "tests/support/host_tree.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using reliability::PacketStamp;

using Paths = std::set<std::string>;

// Paths are relative to the scratch root and use forward slashes, the form ChangedPaths gives
// back. The directory counts as a path too, since MakeTree never makes it and a plain run has to.
const Paths Examples = {"ZEV/EXAMPLE",         "ZEV/EXAMPLE/QX-ZEV.CTL", "ZEV/EXAMPLE/TITLE.ZEV",
                        "ZEV/EXAMPLE/HAT.ZEV", "ZEV/EXAMPLE/FOOT.ZEV",   "ZEV/EXAMPLE/BDL.ZEV"};
const Paths Programs = {"ZEV/ZEV.EXE", "ZEV/CONVERT.EXE", "ZEV/NEWS.ZEV", "ZEV/README.ZEV"};
// Written by a full installation. In an upgrade the operator's own TITLE, HAT and BDL must stay,
// so those three are missing from the upgrade's set.
const Paths Templates = {"ZEV/ZEV.CTL", "ZEV/TITLE.ZEV", "ZEV/HAT.ZEV", "ZEV/FOOT.ZEV",
                         "ZEV/BDL.ZEV"};
// The footers count as changed because a finished join puts their text into FOOT.ZEV and then
// deletes them.
const Paths Upgraded = {"ZEV/ZEV.CTL", "ZEV/FOOT.ZEV", "ZEV/FOOTALL.ZEV", "ZEV/FOOTNEW.ZEV"};

Paths Union(std::initializer_list<Paths> sets) {
  Paths all;
  for (const Paths& set : sets)
    all.insert(set.begin(), set.end());
  return all;
}

// What a run changes when nothing is in its way.
const Paths FullChanges = Union({Examples, Programs, Templates});
// Comes to 14 paths: 6 under EXAMPLE, 4 programs and 4 from the merge and join. A full
// installation comes to 15. These constants are built in the order they stand here, so the sets
// they use must stay above them.
const Paths UpgradeChanges = Union({Examples, Programs, Upgraded});

// The footer names match the two files MakeTree writes for an upgrade, so a case that leaves
// Control empty gets a join that can finish.
const std::string OldControl =
    "; my board\r\nNewDays     14\r\nFOOTALL     FOOTALL.ZEV\r\nFOOTNEW     FOOTNEW.ZEV\r\n";

// One run of a case: which paths it leaves alone of those a plain run changes, which more it
// changes, and report lines that must be there.
struct Expect {
  bool Runs = true;
  // Taken out of the plain run's set. A path that is not in that set has no effect here.
  Paths Unchanged;
  Paths AlsoChanged;
  // Each must equal a whole report line, not just part of one. Their order is not checked, nor are
  // further lines in the report.
  std::vector<std::string> Lines;
};

struct Case {
  const char* Name;
  // The same function serves both modes, so it must work with or without the upgrade's files
  // there. Null when the trap lies in the control file's values alone.
  std::function<void(const std::string& root)> Plant;  // after the run's own files are made
  std::string Control;  // the upgrade's old control file; empty for OldControl
  Expect Full;
  Expect Upgrade;
};

// For cases that need an old control file. An empty Expect would not do: Runs is true by default,
// so it would demand a plain full installation.
Expect NoFullRun() {
  Expect none;
  none.Runs = false;
  return none;
}

// Making a device node needs a privilege that ordinary users and many containers lack, so false is
// a usual answer here, not a broken test.
bool MakeDevice(const std::string& path, unsigned minor) {
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

// A device where the test may make one (1,3 is null, 1,5 zero), a FIFO standing in where not.
void DeviceOrStandIn(const std::string& path, unsigned minor) {
  // A FIFO is no regular file either, so a case expects the same report line whichever of the two
  // was made.
  if (!MakeDevice(path, minor)) mkfifo(path.c_str(), 0666);
}

// Clears a name MakeTree may have filled, since symlink, mkfifo and mkdir fail on a name already
// taken. When nothing is there, as in a full installation, it does nothing.
void Replace(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// The destination as the installer proposes it from the current directory, and its EXAMPLE.
std::string ExamplePath() {
  return "ZEV\\EXAMPLE";
}

std::vector<Case> Cases() {
  const std::string linkRefused = "is a link! leaving it as is.";
  const std::string exampleLink = "is a link! no examples will be installed.";
  // A join that does not finish keeps the old control file, which names the two footers.
  const std::string keptOld = "Updating old ZEV.CTL - Ok, old one kept as ZEVOLD.$$$";
  // Twenty lines of 63 bytes, 1260 in all: 15 characters of text, a number from 10 to 29, 45 dots
  // and a bare LF. Starting at 10 keeps every line the same length.
  std::string unixFootNew;
  for (int i = 0; i < 20; ++i)
    unixFootNew += "new files line " + std::to_string(10 + i) + std::string(45, '.') + "\n";
  return {
      {"ZEV.EXE a link to a file outside",
       [](const std::string& root) {
         symlink((root + "/outside/victim.txt").c_str(), (root + "/ZEV/ZEV.EXE").c_str());
       },
       "",
       {true, {"ZEV/ZEV.EXE"}, {}, {"Writing ZEV.EXE - " + linkRefused}},
       {true, {"ZEV/ZEV.EXE"}, {}, {"Writing ZEV.EXE - " + linkRefused}}},
      {"ZEV.EXE a second name of a file outside",
       [](const std::string& root) {
         // A hard link looks like any regular file, so the run is expected to write here. The file
         // outside keeps its text only if a new file takes over the name; writing into the old one
         // would change both.
         link((root + "/outside/victim.txt").c_str(), (root + "/ZEV/ZEV.EXE").c_str());
       },
       "",
       {true, {}, {}, {"Writing ZEV.EXE - Ok"}},
       {true, {}, {}, {"Writing ZEV.EXE - Ok"}}},
      {"EXAMPLE a link to a directory outside",
       [](const std::string& root) {
         // In an upgrade this leaves just the four programs to change: of 14 paths, the 6 examples
         // and the 4 of the merge and join drop out.
         symlink((root + "/outside/dir").c_str(), (root + "/ZEV/EXAMPLE").c_str());
       },
       "",
       {true, Examples, {}, {"Creating " + ExamplePath() + " - " + exampleLink}},
       {true,
        Union({Examples, Upgraded}),
        {},
        // No example of this run's to merge into.
        {"Creating " + ExamplePath() + " - " + exampleLink,
         "Open EXAMPLE\\QX-ZEV.CTL - error! leaving all as is."}}},
      {"README.ZEV a dangling link out",
       [](const std::string& root) {
         // A check that follows links would find nothing at this name, and a plain create would
         // then make new.txt outside.
         symlink((root + "/outside/new.txt").c_str(), (root + "/ZEV/README.ZEV").c_str());
       },
       "",
       {true, {"ZEV/README.ZEV"}, {}, {"Writing README.ZEV - " + linkRefused}},
       {true, {"ZEV/README.ZEV"}, {}, {"Writing README.ZEV - " + linkRefused}}},
      {"links planted at the old scratch names",
       [](const std::string& root) {
         // None of the three names is in an expected set, so the links themselves must also come
         // through the run untouched.
         symlink((root + "/outside/victim.txt").c_str(), (root + "/ZEV/ZEV.$$$").c_str());
         symlink((root + "/outside/victim.txt").c_str(), (root + "/ZEV/FOOT.$$$").c_str());
         symlink((root + "/outside/dir").c_str(), (root + "/ZEV/ZEVOLD.$$$").c_str());
       },
       "",
       {true, {}, {}, {"Writing ZEV.CTL - Ok"}},
       {true, {}, {}, {"Updating old ZEV.CTL - Ok", "Copying FOOTALL+FOOTNEW into FOOT - Ok"}}},
      {"ZEVOLD.$$$ a link when the old control file must be kept",
       [](const std::string& root) {
         // The overlong line in this control file makes the run keep the old file, so here the
         // link does block the name it needs. The previous case has the same name taken and goes
         // through.
         symlink((root + "/outside/victim.txt").c_str(), (root + "/ZEV/ZEVOLD.$$$").c_str());
       },
       OldControl + std::string(300, 'x') + "\r\n",
       NoFullRun(),
       {true, Upgraded, {}, {"Updating old ZEV.CTL - ZEVOLD.$$$ in the way! leaving all as is."}}},
      {"NEWS.ZEV a FIFO",
       [](const std::string& root) { mkfifo((root + "/ZEV/NEWS.ZEV").c_str(), 0666); },
       "",
       {true, {"ZEV/NEWS.ZEV"}, {}, {"Writing NEWS.ZEV - is not a file! leaving it as is."}},
       {true, {"ZEV/NEWS.ZEV"}, {}, {"Writing NEWS.ZEV - is not a file! leaving it as is."}}},
      {"CONVERT.EXE a device",
       [](const std::string& root) { DeviceOrStandIn(root + "/ZEV/CONVERT.EXE", 3); },
       "",
       {true, {"ZEV/CONVERT.EXE"}, {}, {"Writing CONVERT.EXE - is not a file! leaving it as is."}},
       {true, {"ZEV/CONVERT.EXE"}, {}, {"Writing CONVERT.EXE - is not a file! leaving it as is."}}},
      {"HAT.ZEV a directory",
       [](const std::string& root) {
         Replace(root + "/ZEV/HAT.ZEV");
         // An upgrade writes no HAT.ZEV outside EXAMPLE, so there the directory is in nobody's way
         // and nothing is taken off the expected set.
         mkdir((root + "/ZEV/HAT.ZEV").c_str(), 0777);
       },
       "",
       // Without every template the installation is not complete: no ZEV.CTL, so that the
       // next run is a full one again.
       {true,
        {"ZEV/HAT.ZEV", "ZEV/ZEV.CTL"},
        {},
        {"Writing HAT.ZEV - create error!",
         "Writing ZEV.CTL - not all files written! run me again."}},
       {true, {}, {}, {"Copying FOOTALL+FOOTNEW into FOOT - Ok"}}},
      {"ZEV.CTL a link to a file outside",
       [](const std::string& root) {
         Replace(root + "/ZEV/ZEV.CTL");
         // Followed, this link would feed the merge settings from outside, such as NewDays 99.
         symlink((root + "/outside/ctl.txt").c_str(), (root + "/ZEV/ZEV.CTL").c_str());
       },
       "",
       NoFullRun(),
       {true, Upgraded, {}, {"Reading old ZEV.CTL - is a link! leaving all as is."}}},
      {"ZEV.CTL a FIFO",
       [](const std::string& root) {
         Replace(root + "/ZEV/ZEV.CTL");
         // Opening a FIFO for reading waits for a writer unless told not to, and there is none
         // here: a run that opened it plainly would hang instead of reporting.
         mkfifo((root + "/ZEV/ZEV.CTL").c_str(), 0666);
       },
       "",
       NoFullRun(),
       {true, Upgraded, {}, {"Reading old ZEV.CTL - read error! leaving all as is."}}},
      {"FOOTNEW a FIFO",
       [](const std::string& root) {
         Replace(root + "/ZEV/FOOTNEW.ZEV");
         // The control file is already updated when the join fails, so ZEV.CTL still changes.
         // FOOT.ZEV is not made and both sources stay.
         mkfifo((root + "/ZEV/FOOTNEW.ZEV").c_str(), 0666);
       },
       "",
       NoFullRun(),
       {true,
        {"ZEV/FOOT.ZEV", "ZEV/FOOTALL.ZEV", "ZEV/FOOTNEW.ZEV"},
        {"ZEV/ZEVOLD.$$$"},
        {keptOld, "Copying FOOTALL+FOOTNEW into FOOT - read error"}}},
      {"FOOTNEW a device outside",
       [](const std::string& root) { DeviceOrStandIn(root + "/outside/zero", 5); },
       "; board\r\nFOOTALL     FOOTALL.ZEV\r\nFOOTNEW     ZEV/../outside/zero\r\n",
       NoFullRun(),
       {true,
        {"ZEV/FOOT.ZEV", "ZEV/FOOTALL.ZEV", "ZEV/FOOTNEW.ZEV"},
        {"ZEV/ZEVOLD.$$$"},
        {keptOld, "Copying FOOTALL+FOOTNEW into FOOT - read error"}}},
      {"FOOTNEW leading out of the destination",
       nullptr,
       "; board\r\nFOOTALL     FOOTALL.ZEV\r\nFOOTNEW     ZEV/../outside/victim.txt\r\n",
       NoFullRun(),
       {true,
        {"ZEV/FOOTNEW.ZEV"},
        {},
        {"Copying FOOTALL+FOOTNEW into FOOT - Ok, ZEV/../outside/victim.txt kept"}}},
      {"both footers in a directory outside",
       [](const std::string& root) {
         // The second value is a bare name, and the one fn.txt in the tree is here beside fa.txt.
         // The footers inside ZEV are named by nothing in this case and must stay.
         WriteHostFile(root + "/outside/fa.txt", "all, elsewhere\r\n");
         WriteHostFile(root + "/outside/fn.txt", "new, elsewhere\r\n");
       },
       "; board\r\nFOOTALL     outside\\fa.txt\r\nFOOTNEW     fn.txt\r\n",
       NoFullRun(),
       {true,
        {"ZEV/FOOTALL.ZEV", "ZEV/FOOTNEW.ZEV"},
        {},
        {"Copying FOOTALL+FOOTNEW into FOOT - Ok, both kept"}}},
      {"footers named in Cyrillic",
       [](const std::string& root) {
         // These two are the join's sources here, so they are the ones deleted, while FOOTALL.ZEV
         // and FOOTNEW.ZEV stay. The control file holds the names in code page 866, unlike the
         // host.
         WriteHostFile(root + "/ZEV/ВСЕ.ZEV", "All the files.\r\n");
         WriteHostFile(root + "/ZEV/НОВЫЕ.ZEV", "New files\r\n");
       },
       Cp866Of("; board\r\nFOOTALL     ВСЕ.ZEV\r\nFOOTNEW     НОВЫЕ.ZEV\r\n"),
       NoFullRun(),
       {true,
        {"ZEV/FOOTALL.ZEV", "ZEV/FOOTNEW.ZEV"},
        {"ZEV/ВСЕ.ZEV", "ZEV/НОВЫЕ.ZEV"},
        {"Copying FOOTALL+FOOTNEW into FOOT - Ok"}}},
      {"FOOTNEW naming the control file",
       nullptr,
       "; board\r\nFOOTALL     FOOTALL.ZEV\r\nFOOTNEW     ZEV.CTL\r\n",
       NoFullRun(),
       {true, {"ZEV/FOOTNEW.ZEV"}, {}, {"Copying FOOTALL+FOOTNEW into FOOT - Ok, ZEV.CTL kept"}}},
      {"FOOTNEW with LF line ends",
       [unixFootNew](const std::string& root) {
         // Overwrites the footer MakeTree wrote. A source that was not joined whole must be kept,
         // or the rest of its text would be lost.
         WriteHostFile(root + "/ZEV/FOOTNEW.ZEV", unixFootNew);
       },
       "",
       NoFullRun(),
       {true,
        {"ZEV/FOOTNEW.ZEV"},
        {},
        {"Copying FOOTALL+FOOTNEW into FOOT - Ok, FOOTNEW.ZEV kept, not all joined"}}},
      {"FOOTALL with a 1Ah in the middle",
       [](const std::string& root) {
         // 1Ah ends a text file under DOS, so the part after it is not joined. The literal is
         // split because a hex escape takes in every hex digit that follows, and the a of "and" is
         // one.
         WriteHostFile(root + "/ZEV/FOOTALL.ZEV",
                       "All the files.\r\n\x1A"
                       "and more\r\n");
       },
       "",
       NoFullRun(),
       {true,
        {"ZEV/FOOTALL.ZEV"},
        {},
        {"Copying FOOTALL+FOOTNEW into FOOT - Ok, FOOTALL.ZEV kept, not all joined"}}},
  };
}

class HostTrees : public reliability::OnSampleBoard<::testing::Test> {
 protected:
  // The destination as the run finds it, and what lies outside it.
  void MakeTree(bool upgrade, const Case& c) const {
    const std::string& root = scratch.Path;
    std::error_code ignored;
    // All cases share one scratch directory, so each starts by clearing what the last one left.
    // remove_all deletes a planted link itself and does not go through it.
    fs::remove_all(root + "/ZEV", ignored);
    fs::remove_all(root + "/outside", ignored);
    // Left empty, so that anything written through a link to it shows up as a new path outside.
    fs::create_directories(root + "/outside/dir");
    WriteHostFile(root + "/outside/victim.txt", "the victim's own text\n");
    WriteHostFile(root + "/outside/ctl.txt", "; not the board's\r\nNewDays     99\r\n");
    // Made for a full installation as well, because the plants need it. What makes the run an
    // upgrade is ZEV.CTL, not the directory.
    fs::create_directories(root + "/ZEV");
    if (upgrade) {
      WriteHostFile(root + "/ZEV/ZEV.CTL", c.Control.empty() ? OldControl : c.Control);
      // Both footers are written even when the case's control file names others, which shows
      // whether a run deletes footers it was not told to join.
      WriteHostFile(root + "/ZEV/FOOTALL.ZEV", "All the files.\r\n");
      WriteHostFile(root + "/ZEV/FOOTNEW.ZEV", "New files\r\nsince last week.\r\n");
      for (const char* name : {"TITLE.ZEV", "HAT.ZEV", "BDL.ZEV"})
        WriteHostFile(root + "/ZEV/" + name, std::string("my own ") + name + "\r\n");
    }
    // Comes last so that it can replace the files made above. Calling an empty std::function
    // throws, hence the check.
    if (c.Plant) c.Plant(root);
  }
};

std::string Listed(const Paths& paths) {
  std::string text;
  for (const std::string& path : paths)
    text += "\n  " + path;
  return text.empty() ? " (none)" : text;
}

TEST_F(HostTrees, EveryTreeChangesTheExpectedPathsInsideAndNothingOutside) {
  for (const Case& c : Cases()) {
    for (const bool upgrade : {false, true}) {
      const Expect& expect = upgrade ? c.Upgrade : c.Full;
      if (!expect.Runs) continue;
      SCOPED_TRACE(std::string(c.Name) + (upgrade ? ", upgrade" : ", full installation"));
      MakeTree(upgrade, c);
      // Taken after the planting, so that planted entries do not count as changes of the run.
      const HostTree before = SnapshotTree(scratch.Path);

      const InstallerRun run = RunInstallerHeadless(AgreeableOperator);

      // Zero even when files were refused: such trouble is told in the report lines, not in the
      // exit code. A failed ASSERT ends the whole test, so later cases are not tried.
      ASSERT_EQ(run.ExitCode, 0) << run.FinalScreen;
      // Guards the call to back() below, which is undefined on an empty vector.
      ASSERT_FALSE(run.Asked.empty());
      EXPECT_EQ(run.Asked.back(), "exit") << "the run reaches its final wait";
      const std::vector<std::string> report = ReportTexts(run);
      for (const std::string& line : expect.Lines) {
        // On failure the report is printed through a set, so its lines come out sorted and without
        // repeats, not in the order of the run.
        EXPECT_NE(std::find(report.begin(), report.end(), line), report.end())
            << "no line \"" << line
            << "\" in the report:" << Listed({report.begin(), report.end()});
      }

      // For the FIFO at FOOTNEW, for example, an upgrade's 14 paths lose 3 and gain ZEVOLD.$$$,
      // which leaves 12.
      Paths expected = upgrade ? UpgradeChanges : FullChanges;
      for (const std::string& path : expect.Unchanged)
        expected.erase(path);
      expected.insert(expect.AlsoChanged.begin(), expect.AlsoChanged.end());
      const Paths changed = ChangedPaths(before, SnapshotTree(scratch.Path));
      Paths outside;
      Paths inside;
      // The slash in the prefix matters: a name such as ZEV2 counts as outside, and so would the
      // bare entry ZEV.
      for (const std::string& path : changed)
        (path.rfind("ZEV/", 0) == 0 ? inside : outside).insert(path);
      EXPECT_EQ(outside, Paths{}) << "changed outside the destination:" << Listed(outside);
      // Equality works both ways: a file the run failed to change is as much an error as one it
      // should have left alone.
      EXPECT_EQ(inside, expected) << "changed:" << Listed(inside)
                                  << "\nexpected:" << Listed(expected);
    }
  }
}

}  // namespace
