// The join run as root on a board whose control file belongs to someone else: a footer value
// must reveal nothing that the control file's owner could not read themselves, judged by
// owner, groups and every directory on the way, and the joined file shows its group nothing
// that group could not read before.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/upgrade/upgrade_fixture.h"
#include "upgrade/footer_merge.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t Daemon = 1;  // a user of every Debian system, in its own group 1 only
constexpr gid_t DaemonGroup = 1;
constexpr uid_t Stranger = 4321;  // no user of that number: in no group at all
constexpr gid_t BoardGroup = 4444;

const std::string Separator = std::string(FooterSeparator) + "\r\n";

// A board directory and a place elsewhere, both under /tmp, which everyone may search, so that
// only the permissions the cases set decide.
class FooterAccess : public UpgradeFixture {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, as the installer often runs";
    UpgradeFixture::SetUp();
    char board[] = "/tmp/zev-board-XXXXXX";
    char elsewhere[] = "/tmp/zev-elsewhere-XXXXXX";
    ASSERT_NE(mkdtemp(board), nullptr);
    ASSERT_NE(mkdtemp(elsewhere), nullptr);
    Board = board;
    Elsewhere = elsewhere;
    chmod(board, 0755);
    chmod(elsewhere, 0755);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!Board.empty()) fs::remove_all(Board, ignored);
    if (!Elsewhere.empty()) fs::remove_all(Elsewhere, ignored);
    UpgradeFixture::TearDown();
  }

 public:
  void PutAs(const std::string& path, const std::string& text, uid_t user, gid_t group,
             mode_t mode) const {
    WriteHostFile(path, text);
    ASSERT_EQ(chown(path.c_str(), user, group), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }

  std::string Board;
  std::string Elsewhere;
};

struct Case {
  const char* Name;
  uid_t ControlUser = Daemon;
  gid_t ControlGroup = DaemonGroup;
  std::function<void(const FooterAccess&)> Make;  // FOOTALL.ZEV is there already
  std::string FootNew;                            // the value; FOOTALL is FOOTALL.ZEV
  std::string Outcome;
};

TEST_F(FooterAccess, NoFooterTheControlFilesOwnerCouldNotReadIsJoined) {
  const std::string secret = "root's own\r\n";
  const std::vector<Case> cases = {
      {"a file only root may read", Daemon, DaemonGroup,
       [&](const FooterAccess& t) { t.PutAs(t.Elsewhere + "/FN", secret, 0, 0, 0600); },
       Elsewhere + "/FN", "FOOTNEW access denied! leaving all as is."},
      {"a file of the owner's group", Daemon, DaemonGroup,
       [&](const FooterAccess& t) {
         t.PutAs(t.Elsewhere + "/FN", "new\r\n", 0, DaemonGroup, 0640);
       },
       Elsewhere + "/FN", "Ok, " + Elsewhere + "/FN kept"},
      {"a file of the control file's group, which its owner is not in", Stranger, BoardGroup,
       [&](const FooterAccess& t) { t.PutAs(t.Elsewhere + "/FN", secret, 0, BoardGroup, 0640); },
       Elsewhere + "/FN", "FOOTNEW access denied! leaving all as is."},
      {"a file everyone may read, in a directory only root may enter", Daemon, DaemonGroup,
       [&](const FooterAccess& t) {
         ASSERT_EQ(mkdir((t.Elsewhere + "/closed").c_str(), 0700), 0);
         t.PutAs(t.Elsewhere + "/closed/FN", secret, 0, 0, 0644);
       },
       Elsewhere + "/closed/FN", "FOOTNEW access denied! leaving all as is."},
      {"the owner's own file in the destination", Daemon, DaemonGroup,
       [&](const FooterAccess& t) {
         t.PutAs(t.Board + "/FOOTNEW.ZEV", "new\r\n", Daemon, DaemonGroup, 0600);
       },
       "FOOTNEW.ZEV", "Ok"},
      {"FOOTALL only root may read", Daemon, DaemonGroup,
       [&](const FooterAccess& t) {
         t.PutAs(t.Board + "/FOOTALL.ZEV", secret, 0, 0, 0600);
         t.PutAs(t.Board + "/FOOTNEW.ZEV", "new\r\n", Daemon, DaemonGroup, 0600);
       },
       "FOOTNEW.ZEV", "FOOTALL access denied! leaving all as is."},
      {"both only root may read", Stranger, Stranger,
       [&](const FooterAccess& t) {
         t.PutAs(t.Board + "/FOOTALL.ZEV", secret, 0, 0, 0640);
         t.PutAs(t.Board + "/FOOTNEW.ZEV", secret, 0, 0, 0600);
       },
       "FOOTNEW.ZEV", "both access denied! leaving all as is."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StartMachine();
    for (const char* name : {"FOOT.ZEV", "FOOTNEW.ZEV", "ZEV.CTL", "ZEVOLD.$$$"})
      unlink((Board + "/" + name).c_str());
    std::error_code ignored;
    fs::remove_all(Elsewhere + "/closed", ignored);
    unlink((Elsewhere + "/FN").c_str());
    chmod(Board.c_str(), 0755);
    // The board is the control file's owner's: the upgrade works there with their rights.
    ASSERT_EQ(chown(Board.c_str(), c.ControlUser, c.ControlGroup), 0);
    fs::create_directories(Board + "/EXAMPLE");
    WriteHostFile(Board + "/EXAMPLE/QX-ZEV.CTL", CrLfLines({"FOOT        FOOT.ZEV"}));
    PutAs(Board + "/ZEV.CTL", CrLfLines({"FOOTALL     FOOTALL.ZEV", "FOOTNEW     " + c.FootNew}),
          c.ControlUser, c.ControlGroup, 0644);
    PutAs(Board + "/FOOTALL.ZEV", "all\r\n", c.ControlUser, c.ControlGroup, 0600);
    c.Make(*this);
    const fs::path newFile = c.FootNew.find('/') == std::string::npos
                                 ? fs::path(Board + "/" + c.FootNew)
                                 : fs::path(c.FootNew);
    const std::string allBefore = ReadHostFile(Board + "/FOOTALL.ZEV");
    const std::string newBefore = ReadHostFile(newFile.string());
    TargetDir = Board;
    ASSERT_EQ(HoldTargetDir(), DosError::None);

    UpgradeControlFile();

    const std::vector<std::string> rows = WrittenRows();
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[4], "Copying FOOTALL+FOOTNEW into FOOT - " + c.Outcome);
    if (c.Outcome.find("denied") != std::string::npos) {
      EXPECT_FALSE(HostFileExists(Board + "/FOOT.ZEV")) << "nothing joined";
      EXPECT_EQ(ReadHostFile(Board + "/FOOTALL.ZEV"), allBefore) << "everything kept";
      EXPECT_EQ(ReadHostFile(newFile.string()), newBefore);
    } else {
      EXPECT_EQ(ReadHostFile(Board + "/FOOT.ZEV"), allBefore + Separator + newBefore);
    }
    EXPECT_EQ(HiddenEntries(Board), std::vector<std::string>{});
  }
}

// A destination that gives new files its own group: the joined file's group bits speak for
// that group, which may not read what the footers' group could.
TEST_F(FooterAccess, InASetgidDestinationTheJoinedFileShowsItsGroupNothingNew) {
  ASSERT_EQ(chown(Board.c_str(), Daemon, BoardGroup), 0);
  ASSERT_EQ(chmod(Board.c_str(), 02775), 0);
  fs::create_directories(Board + "/EXAMPLE");
  WriteHostFile(Board + "/EXAMPLE/QX-ZEV.CTL", CrLfLines({"FOOT        FOOT.ZEV"}));
  PutAs(Board + "/ZEV.CTL", CrLfLines({"FOOTALL     FOOTALL.ZEV", "FOOTNEW     FOOTNEW.ZEV"}),
        Daemon, DaemonGroup, 0644);
  PutAs(Board + "/FOOTALL.ZEV", "all\r\n", Daemon, DaemonGroup, 0640);
  PutAs(Board + "/FOOTNEW.ZEV", "new\r\n", Daemon, DaemonGroup, 0640);
  TargetDir = Board;
  ASSERT_EQ(HoldTargetDir(), DosError::None);

  UpgradeControlFile();

  EXPECT_EQ(WrittenRows().at(4), "Copying FOOTALL+FOOTNEW into FOOT - Ok");
  struct stat st {};
  ASSERT_EQ(stat((Board + "/FOOT.ZEV").c_str(), &st), 0);
  if (st.st_gid != DaemonGroup) {
    EXPECT_EQ(st.st_mode & 0044, 0u)
        << "group " << st.st_gid << " reads what only group " << DaemonGroup << " could";
  } else {
    EXPECT_EQ(st.st_mode & 0004, 0u);
  }
}

}  // namespace
