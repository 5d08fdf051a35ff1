// Failures at each file step of the upgrade: the operator's control file and footer text must
// survive every one of them, the report must tell, and the run must go on.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <tuple>
#include <vector>

#include "tests/upgrade/upgrade_fixture.h"
#include "transaction/board_change.h"
#include "upgrade/control_merge.h"
#include "upgrade/footer_merge.h"

namespace {

const std::string OldControl = CrLfLines({"; my board", "NewDays     14", "FOOTALL     FOOTALL.ZEV",
                                          "LEVEL       5  guest", "FOOTNEW     FOOTNEW.ZEV"});
const std::string Example =
    CrLfLines({";", "NEWDAYS     7", "FOOT        FOOT.ZEV", "LEVEL       1  new", "; end"});
const std::string Merged =
    CrLfLines({";", "NewDays     14", "FOOT        FOOT.ZEV", "LEVEL       5  guest", "; end"});
const std::string FootAll = "All the files.\r\n";
const std::string FootNew = "New files\r\nsince last week.\r\n";
const std::string Joined = FootAll + std::string(FooterSeparator) + "\r\n" + FootNew;

const std::string Absent = "(no such file)";

const std::vector<std::string> SuccessRows = {
    "",
    "Reading old ZEV.CTL - Ok",
    "Open EXAMPLE\\QX-ZEV.CTL - Ok",
    "Updating old ZEV.CTL - Ok",
    "Copying FOOTALL+FOOTNEW into FOOT - Ok",
    "",
};

class UpgradeFaults : public UpgradeFixture {
 protected:
  // The destination as the upgrade finds it; anything an earlier run left is removed.
  void PutDestination() {
    for (const char* name : {"ZEV.CTL", "FOOTALL.ZEV", "FOOTNEW.ZEV", "FOOT.ZEV", "ZEVOLD.$$$"})
      unlink(HostName(name).c_str());
    PutOld(OldControl);
    PutExample(Example);
    Put("FOOTALL.ZEV", FootAll);
    Put("FOOTNEW.ZEV", FootNew);
  }

  // A file's text, and whether it is there at all.
  struct Found {
    bool There = false;
    std::string Text;
  };
  Found Look(const std::string& name) const {
    if (!Exists(name)) return {};
    return {true, Get(name)};
  }

  bool FullSuccess() const {
    return Look("ZEV.CTL").Text == Merged && Look("FOOT.ZEV").Text == Joined &&
           !Exists("FOOTALL.ZEV") && !Exists("FOOTNEW.ZEV") && !Exists("ZEVOLD.$$$");
  }

  // Nothing of the operator's is lost or half-changed.
  void ExpectDataKept() const {
    const Found control = Look("ZEV.CTL");
    const Found all = Look("FOOTALL.ZEV");
    const Found fresh = Look("FOOTNEW.ZEV");
    const Found foot = Look("FOOT.ZEV");
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{}) << "a scratch file stays behind";
    ASSERT_TRUE(control.There);
    ASSERT_TRUE(control.Text == OldControl || control.Text == Merged) << control.Text;
    const bool pairKept = all.Text == FootAll && fresh.Text == FootNew;
    if (control.Text == OldControl) {
      EXPECT_TRUE(pairKept);
      EXPECT_FALSE(foot.There);
      return;
    }
    // No half-joined file under any name, and the pair goes only once the join is in place.
    EXPECT_TRUE(!foot.There || foot.Text == Joined) << foot.Text;
    EXPECT_TRUE(!all.There || all.Text == FootAll || all.Text == Joined) << all.Text;
    EXPECT_TRUE(!fresh.There || fresh.Text == FootNew) << fresh.Text;
    EXPECT_TRUE(pairKept || foot.Text == Joined || all.Text == Joined);
  }

  // The closing empty line was written: the report ran to its end.
  static void ExpectReportEnded() {
    const std::vector<std::string> rows = WrittenRows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows.back(), "");
    EXPECT_EQ(CursorColumn(), 1);
  }
};

TEST_F(UpgradeFaults, AFaultAtAnyFileStepLosesNothingAndIsReported) {
  PutDestination();
  UpgradeControlFile();
  ASSERT_TRUE(FullSuccess());
  ASSERT_EQ(WrittenRows(), SuccessRows);
  std::vector<int> calls;
  for (int op = 0; op < static_cast<int>(FileOp::Count); ++op) {
    calls.push_back(FileOpCalls(static_cast<FileOp>(op)));
  }
  ASSERT_GT(calls[static_cast<int>(FileOp::Write)], 5);
  // The record of the change, then each new file, take their names.
  ASSERT_EQ(calls[static_cast<int>(FileOp::Rename)], 3);

  int faultsMet = 0;
  for (int op = 0; op < static_cast<int>(FileOp::Count); ++op) {
    const auto fileOp = static_cast<FileOp>(op);
    std::vector<int> errors = {EIO};
    if (fileOp == FileOp::Write) errors.push_back(ENOSPC);
    for (int nth = 1; nth <= calls[static_cast<std::size_t>(op)]; ++nth) {
      for (const int error : errors) {
        SCOPED_TRACE("operation " + std::to_string(op) + ", call " + std::to_string(nth) +
                     ", errno " + std::to_string(error));
        StartMachine();
        PutDestination();
        PlanFault(fileOp, nth, error);

        EXPECT_NO_THROW(UpgradeControlFile());

        ExpectReportEnded();
        // The report shows all well exactly when all is well.
        EXPECT_EQ(WrittenRows() == SuccessRows, FullSuccess()) << ScreenDump();
        if (!FullSuccess()) ++faultsMet;
        // What the next run finds, once it has finished what this one left.
        const bool left = Exists("ZEVWORK.$$$");
        ClearFaults();
        StartMachine();
        EXPECT_TRUE(FinishLeftChange());
        EXPECT_EQ(WrittenRows().size(), left ? 1u : 0u) << "one line when there was work left";
        EXPECT_FALSE(Exists("ZEVWORK.$$$"));
        ExpectDataKept();
      }
    }
  }
  EXPECT_GT(faultsMet, 20);
}

struct FaultCase {
  const char* Name;
  std::vector<std::pair<FileOp, int>> Faults;  // (operation, call) failing with EIO
  std::vector<std::string> Rows;               // the report after its first, empty row
  std::string Control;
  std::vector<std::pair<std::string, std::string>> Files;  // every file but ZEV.CTL and EXAMPLE
};

std::vector<FaultCase> FaultCases() {
  const std::vector<std::pair<std::string, std::string>> pair = {{"FOOTALL.ZEV", FootAll},
                                                                 {"FOOTNEW.ZEV", FootNew}};
  const std::string readOk = "Reading old ZEV.CTL - Ok";
  const std::string openOk = "Open EXAMPLE\\QX-ZEV.CTL - Ok";
  const std::string updateOk = "Updating old ZEV.CTL - Ok";
  // The join did not finish for a reason another run may not meet: the old control file, which
  // names the two footers, stays as it is, and the next run joins again.
  const std::string notJoined = "Updating old ZEV.CTL - footers not joined! leaving all as is.";
  const std::string copying = "Copying FOOTALL+FOOTNEW into FOOT - ";
  const std::string notUpdated = "Updating old ZEV.CTL - rewrite error! leaving all as is.";
  return {
      {"the old control file cannot be looked at",
       {{FileOp::Open, 1}},
       {"Reading old ZEV.CTL - error! leaving all as is.", ""},
       OldControl,
       pair},
      {"the old control file will not open",
       {{FileOp::Open, 2}},
       {"Reading old ZEV.CTL - error! leaving all as is.", ""},
       OldControl,
       pair},
      {"the old control file will not read",
       {{FileOp::Read, 1}},
       {"Reading old ZEV.CTL - read error! leaving all as is.", ""},
       OldControl,
       pair},
      {"the example will not open",
       {{FileOp::Open, 3}},
       {readOk, "Open EXAMPLE\\QX-ZEV.CTL - error! leaving all as is.", ""},
       OldControl,
       pair},
      // Each file here is smaller than one text-file buffer: it takes one read for its bytes
      // and one that finds the end, in the order old file, example, FOOTALL (two), FOOTNEW.
      {"the example will not read",
       {{FileOp::Read, 3}},
       {readOk, openOk, "Updating old ZEV.CTL - read error! leaving all as is.", ""},
       OldControl,
       pair},
      {"the new control file cannot be created",
       {{FileOp::Create, 1}},
       {readOk, openOk, notUpdated, ""},
       OldControl,
       pair},
      {"its first line cannot be written",
       {{FileOp::Write, 1}},
       {readOk, openOk, notUpdated, ""},
       OldControl,
       pair},
      // The joined file is made before the control file that names it, whose closing is the
      // third (the old file stays open to the end, the example is closed first) and whose
      // rename the second; the join then goes again.
      {"it cannot be closed",
       {{FileOp::Close, 3}},
       {readOk, openOk, notUpdated, ""},
       OldControl,
       pair},
      // The record of the change takes its name first, then the joined text, then the new
      // control file; a failure before any of the files has its name leaves all as is.
      {"the record of the change cannot take its name",
       {{FileOp::Rename, 1}},
       {readOk, openOk, notUpdated, ""},
       OldControl,
       pair},
      {"the joined text cannot take the name FOOT.ZEV",
       {{FileOp::Rename, 2}},
       {readOk, openOk, notUpdated, ""},
       OldControl,
       pair},
      {"the record cannot be flushed to the disk",
       {{FileOp::FlushDir, 1}},
       {readOk, openOk, notUpdated, ""},
       OldControl,
       pair},
      {"it cannot be flushed to the disk",
       {{FileOp::Flush, 2}},
       {readOk, openOk, notUpdated, ""},
       OldControl,
       pair},
      {"the FOOTALL file will not open",
       {{FileOp::Open, 4}},
       {readOk, openOk, notJoined, copying + "append error", ""},
       OldControl,
       pair},
      {"the FOOTNEW file will not open",
       {{FileOp::Open, 5}},
       {readOk, openOk, notJoined, copying + "read error", ""},
       OldControl,
       pair},
      {"the joined file cannot be created",
       {{FileOp::Create, 2}},
       {readOk, openOk, notJoined, copying + "create error! leaving all as is.", ""},
       OldControl,
       pair},
      // The first seek is the old control file's size, which only makes room for its lines.
      {"the FOOTALL text will not read",
       {{FileOp::Seek, 2}},
       {readOk, openOk, notJoined, copying + "read error! leaving all as is.", ""},
       OldControl,
       pair},
      {"the FOOTNEW text will not read",
       {{FileOp::Read, 7}},
       {readOk, openOk, notJoined, copying + "read error! leaving all as is.", ""},
       OldControl,
       pair},
      {"the joined file cannot be closed",
       {{FileOp::Close, 2}},
       {readOk, openOk, notJoined, copying + "write error! leaving all as is.", ""},
       OldControl,
       pair},
      {"the joined file cannot be flushed to the disk",
       {{FileOp::Flush, 1}},
       {readOk, openOk, notJoined, copying + "write error! leaving all as is.", ""},
       OldControl,
       pair},
      {"the FOOTALL file will not go",
       {{FileOp::Delete, 1}},
       {readOk, openOk, updateOk, copying + "Ok, delete error! FOOTALL.ZEV stays", ""},
       Merged,
       {{"FOOT.ZEV", Joined}, {"FOOTALL.ZEV", FootAll}}},
      {"neither source will go",
       {{FileOp::Delete, 1}, {FileOp::Delete, 2}},
       {readOk, openOk, updateOk, copying + "Ok, delete error! both stay", ""},
       Merged,
       {{"FOOT.ZEV", Joined}, {"FOOTALL.ZEV", FootAll}, {"FOOTNEW.ZEV", FootNew}}},
  };
}

TEST_F(UpgradeFaults, EachFailureHasItsReportAndLeavesItsFiles) {
  for (const FaultCase& c : FaultCases()) {
    SCOPED_TRACE(c.Name);
    StartMachine();
    PutDestination();
    for (const auto& [op, nth] : c.Faults)
      PlanFault(op, nth, EIO);

    UpgradeControlFile();

    std::vector<std::string> rows = {""};
    rows.insert(rows.end(), c.Rows.begin(), c.Rows.end());
    EXPECT_EQ(WrittenRows(), rows) << ScreenDump();
    const Found control = Look("ZEV.CTL");
    EXPECT_EQ(control.There ? control.Text : Absent, c.Control);
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
    for (const char* name : {"FOOTALL.ZEV", "FOOTNEW.ZEV", "FOOT.ZEV", "ZEVOLD.$$$"}) {
      std::string expected = Absent;
      for (const auto& [file, text] : c.Files) {
        if (file == name) expected = text;
      }
      const Found found = Look(name);
      EXPECT_EQ(found.There ? found.Text : Absent, expected) << name;
    }
  }
}

// An old control file the text rules cannot read whole gets its second name ZEVOLD.$$$ before
// the new one takes the name ZEV.CTL, so that the name is never missing; where the file system
// makes no second names, it is copied to ZEVOLD.$$$ first, and the copy goes again when the new
// one fails.
TEST_F(UpgradeFaults, TheOldControlFileKeptAsZevOldComesBackAfterAFailure) {
  const std::string partly = OldControl + std::string(300, 'x') + "\r\n";
  const std::string readOk = "Reading old ZEV.CTL - Ok";
  const std::string openOk = "Open EXAMPLE\\QX-ZEV.CTL - Ok";
  const std::string kept = "Updating old ZEV.CTL - Ok, old one kept as ZEVOLD.$$$";
  const std::string notUpdated = "Updating old ZEV.CTL - rewrite error! leaving all as is.";
  struct Case {
    const char* Name;
    // Failing calls: the new control file's scratch is the first made, the join's the second;
    // the join's rename is the first. With a second name, the new file's rename follows;
    // without one, the copy's making and rename, then the new file's.
    std::vector<std::tuple<FileOp, int, int>> Faults;
    std::string Row;
    std::string Control;
    std::string Parked;
  };
  const std::tuple<FileOp, int, int> noLinks{FileOp::Link, 1, EPERM};
  // Which write is the copy's first: counted in a run without second names.
  int copyWrite = 0;
  {
    StartMachine();
    PutDestination();
    PutOld(partly);
    PlanFault(FileOp::Link, 1, EPERM);
    int writes = 0;
    FileChanges.Observer = [&](FileChange change, std::string_view name, std::string_view) {
      if (change != FileChange::Write) return;
      ++writes;
      if (copyWrite == 0 && name.find("ZEVOLD") != std::string_view::npos) copyWrite = writes;
    };
    UpgradeControlFile();
    ClearFaults();
    ASSERT_GT(copyWrite, 0) << "the copy was written";
  }
  const std::vector<Case> cases = {
      {"all goes well", {}, kept, Merged, partly},
      {"the second name cannot be made", {{FileOp::Link, 1, EIO}}, notUpdated, partly, Absent},
      {"the new one cannot take its name", {{FileOp::Rename, 2, EIO}}, notUpdated, partly, Absent},
      {"no second names: kept by a copy", {noLinks}, kept, Merged, partly},
      {"no second names, and the copy cannot be made",
       {noLinks, {FileOp::Create, 3, EIO}},
       notUpdated,
       partly,
       Absent},
      {"no second names, and the copy cannot be written",
       {noLinks, {FileOp::Write, copyWrite, EIO}},
       notUpdated,
       partly,
       Absent},
      {"no second names, and the copy cannot take its name",
       {noLinks, {FileOp::Rename, 2, EIO}},
       notUpdated,
       partly,
       Absent},
      {"no second names, and the new one cannot take its name",
       {noLinks, {FileOp::Rename, 3, EIO}},
       notUpdated,
       partly,
       Absent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StartMachine();
    PutDestination();
    PutOld(partly);
    for (const auto& [op, nth, error] : c.Faults)
      PlanFault(op, nth, error);

    UpgradeControlFile();

    const std::vector<std::string> rows = WrittenRows();
    ASSERT_GE(rows.size(), 4u) << ScreenDump();
    EXPECT_EQ(rows[1], readOk);
    EXPECT_EQ(rows[2], openOk);
    EXPECT_EQ(rows[3], c.Row);
    ExpectReportEnded();
    const Found control = Look("ZEV.CTL");
    const Found parked = Look("ZEVOLD.$$$");
    EXPECT_EQ(control.There ? control.Text : Absent, c.Control);
    EXPECT_EQ(parked.There ? parked.Text : Absent, c.Parked);
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
    // The joined footer stays only beside the new control file that names it.
    EXPECT_EQ(Exists("FOOT.ZEV"), c.Control == Merged);
  }
}

TEST_F(UpgradeFaults, AnOldFileKeptByAnEarlierUpgradeStays) {
  const std::string earlier = CrLfLines({"; the board before the last upgrade"});
  // An old control file read whole needs no keeping: the upgrade goes on, the earlier file stays.
  PutDestination();
  Put("ZEVOLD.$$$", earlier);
  UpgradeControlFile();
  EXPECT_EQ(WrittenRows(), SuccessRows) << ScreenDump();
  EXPECT_EQ(Get("ZEVOLD.$$$"), earlier);

  // One that must be kept moves the earlier one to the first free numbered name.
  const std::string partly = OldControl + std::string(300, 'x') + "\r\n";
  for (const char* older : {"ZEVOLD.001", "ZEVOLD.002"}) {
    SCOPED_TRACE(older);
    StartMachine();
    PutDestination();
    PutOld(partly);
    Put("ZEVOLD.$$$", earlier);

    UpgradeControlFile();

    EXPECT_EQ(WrittenRows().at(3), std::string("Updating old ZEV.CTL - Ok, old one kept as "
                                               "ZEVOLD.$$$, older: ") +
                                       older)
        << ScreenDump();
    ExpectReportEnded();
    EXPECT_EQ(Get("ZEV.CTL"), Merged);
    EXPECT_EQ(Get("ZEVOLD.$$$"), partly);
    EXPECT_EQ(Get(older), earlier);
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
  }
  EXPECT_EQ(Get("ZEVOLD.001"), earlier) << "never moved over";
}

// FOOTALL names FOOT.ZEV itself: the join replaces it. The new control file failing to take
// its name after that leaves the change's record, from which the next run finishes it, and the
// FOOTNEW text is joined once, never again.
TEST_F(UpgradeFaults, AChangeStoppedHalfWayIsFinishedByTheNextRunAndNothingIsJoinedTwice) {
  const std::string old = CrLfLines({"; my board", "NewDays     14", "FOOTALL     FOOT.ZEV",
                                     "LEVEL       5  guest", "FOOTNEW     FOOTNEW.ZEV"});
  PutDestination();
  unlink(HostName("FOOTALL.ZEV").c_str());
  PutOld(old);
  Put("FOOT.ZEV", FootAll);
  // The record, then FOOT.ZEV, then ZEV.CTL take their names.
  PlanFault(FileOp::Rename, 3, EIO);

  UpgradeControlFile();

  EXPECT_EQ(WrittenRows().at(3), "Updating old ZEV.CTL - rewrite error! the next run finishes it.");
  EXPECT_EQ(Get("ZEV.CTL"), old);
  EXPECT_EQ(Get("FOOT.ZEV"), Joined) << "the joined text is in place";
  EXPECT_TRUE(Exists("ZEVWORK.$$$"));
  EXPECT_EQ(Get("FOOTNEW.ZEV"), FootNew) << "no source goes before the change is complete";

  ClearFaults();
  StartMachine();
  EXPECT_TRUE(FinishLeftChange());
  EXPECT_EQ(WrittenRows(),
            (std::vector<std::string>{"Finishing the upgrade a stopped run began - Ok"}));
  EXPECT_EQ(Get("ZEV.CTL"), Merged);
  EXPECT_EQ(Get("FOOT.ZEV"), Joined);
  EXPECT_FALSE(Exists("FOOTNEW.ZEV"));
  EXPECT_FALSE(Exists("ZEVWORK.$$$"));
  EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});

  // The upgrade that follows finds nothing to join.
  StartMachine();
  UpgradeControlFile();
  EXPECT_EQ(WrittenRows().at(3), "Updating old ZEV.CTL - Ok");
  EXPECT_EQ(Get("FOOT.ZEV"), Joined);
}

// A file the record names gone from both its names: the change cannot be finished, and no
// source goes for it.
TEST_F(UpgradeFaults, ARecordWhoseFileIsGoneRemovesNoSource) {
  PutDestination();
  PlanFault(FileOp::Rename, 3, EIO);  // ZEV.CTL's, after FOOT.ZEV has its name
  UpgradeControlFile();
  ASSERT_TRUE(Exists("ZEVWORK.$$$"));
  const std::vector<std::string> left = ScratchLeft();
  ASSERT_EQ(left.size(), 1u);
  unlink(HostName(left[0]).c_str());

  ClearFaults();
  StartMachine();
  EXPECT_FALSE(FinishLeftChange());
  EXPECT_EQ(Get("FOOTALL.ZEV"), FootAll);
  EXPECT_EQ(Get("FOOTNEW.ZEV"), FootNew);
  EXPECT_EQ(Get("ZEV.CTL"), OldControl);
  EXPECT_TRUE(Exists("ZEVWORK.$$$"));
}

// A record that is not one of the installer's is left alone, and the upgrade with it.
TEST_F(UpgradeFaults, AForeignRecordIsNotActedOn) {
  PutDestination();
  Put("ZEVWORK.$$$", "ZEV210 WORK 1\r\nPLACE\t.~zev210.X.abcdef\t..\\ZEV.CTL\tR\r\nEND\r\n");
  EXPECT_FALSE(FinishLeftChange());
  EXPECT_EQ(WrittenRows(),
            (std::vector<std::string>{
                "Finishing the upgrade a stopped run began - error! leaving all as is."}));
  EXPECT_TRUE(Exists("ZEVWORK.$$$"));
  EXPECT_EQ(Get("ZEV.CTL"), OldControl);
}

// A real write failure: the host refuses to let files grow past a limit.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Set() const { return set_; }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
  bool set_ = false;
};

TEST_F(UpgradeFaults, AFileSizeLimitStopsTheRewriteOrTheJoinCleanly) {
  // Footers large enough that only their join meets a limit the control file stays under.
  const std::string bigAll = std::string(1500, 'a') + "\r\n";
  const std::string bigNew = std::string(200, 'n') + "\r\n" + std::string(1200, 'm') + "\r\n";
  struct Case {
    const char* Name;
    rlim_t Limit;
    std::string Control;
    std::string LastRow;
  };
  const std::vector<Case> cases = {
      {"the control file meets the limit", 64, OldControl,
       "Updating old ZEV.CTL - rewrite error! leaving all as is."},
      // Like a full disk: the old control file stays, so that the next run joins again.
      {"the joined footer meets the limit", 2000, OldControl,
       "Copying FOOTALL+FOOTNEW into FOOT - write error! leaving all as is."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StartMachine();
    PutDestination();
    Put("FOOTALL.ZEV", bigAll);
    Put("FOOTNEW.ZEV", bigNew);
    {
      const FileSizeLimit limit(c.Limit);
      ASSERT_TRUE(limit.Set());
      UpgradeControlFile();
    }
    const std::vector<std::string> rows = WrittenRows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2], c.LastRow) << ScreenDump();
    EXPECT_EQ(rows.back(), "");
    EXPECT_EQ(Get("ZEV.CTL"), c.Control);
    EXPECT_EQ(Get("FOOTALL.ZEV"), bigAll);
    EXPECT_EQ(Get("FOOTNEW.ZEV"), bigNew);
    EXPECT_FALSE(Exists("FOOT.ZEV"));
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
  }
}

}  // namespace
