// What the upgrade's new files take from the old ones, and how it opens what the operator names:
// the merged control file carries the old one's access list and attributes or is not put in
// place at all, and the footers are only ever read.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/upgrade/upgrade_fixture.h"

namespace {

class ReplacedFiles : public UpgradeFixture {
 protected:
  // The old file names both footers and the example names only FOOT, so the upgrade has a pair to
  // join. NEWDAYS 14 against 7 makes the merged text differ from the old one.
  void PutBoard() const {
    PutExample(CrLfLines({"; example", "NEWDAYS     7", "FOOT        FOOT.ZEV"}));
    PutOld(CrLfLines({"NEWDAYS     14", "FOOTALL     FOOTALL.ZEV", "FOOTNEW     FOOTNEW.ZEV"}));
    Put("FOOTALL.ZEV", "all\r\n");
    Put("FOOTNEW.ZEV", "new\r\n");
  }
  // A missing attribute, an empty one and one longer than 256 bytes all come back as an empty
  // string.
  std::string Attribute(const std::string& name, const char* attribute) const {
    char value[256];
    const ssize_t length = getxattr(HostName(name).c_str(), attribute, value, sizeof value);
    return length < 0 ? std::string() : std::string(value, static_cast<std::size_t>(length));
  }
};

// An access list that denies someone, and an attribute of the operator's own.
bool MarkOldControlFile(const std::string& path) {
  const std::string command = "setfacl -m u:daemon:--- '" + path + "'";
  // The length 4 leaves out the terminating null, so Attribute gives back exactly "mine".
  return system(command.c_str()) == 0 && setxattr(path.c_str(), "user.zev-note", "mine", 4, 0) == 0;
}

TEST_F(ReplacedFiles, TheMergedControlFileTakesTheOldOnesAccessListOrIsNotPutInPlace) {
  struct Case {
    const char* Name;
    bool Fault;
    std::string Updating;
  };
  const std::vector<Case> cases = {
      {"every attribute copied", false, "Updating old ZEV.CTL - Ok"},
      {"a copy fails", true, "Updating old ZEV.CTL - rewrite error! leaving all as is."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StartMachine();
    PutBoard();
    // A case that succeeds leaves its joined FOOT.ZEV, a name PutBoard does not write.
    unlink(HostName("FOOT.ZEV").c_str());
    ASSERT_TRUE(MarkOldControlFile(HostName("ZEV.CTL"))) << "setfacl (Debian's acl) is needed";
    const std::string acl = Attribute("ZEV.CTL", "system.posix_acl_access");
    // With an empty list here, the comparison after the upgrade would also pass if both sides had
    // none.
    ASSERT_FALSE(acl.empty());
    const std::string old = Get("ZEV.CTL");
    if (c.Fault) PlanFault(FileOp::Attributes, 1, EIO);

    UpgradeControlFile();

    EXPECT_EQ(WrittenRows().at(3), c.Updating);
    EXPECT_EQ(Attribute("ZEV.CTL", "system.posix_acl_access"), acl);
    EXPECT_EQ(Attribute("ZEV.CTL", "user.zev-note"), "mine");
    // True on both sides or false on both: the text stays the old one exactly when the fault was
    // planned.
    EXPECT_EQ(Get("ZEV.CTL") == old, c.Fault) << Get("ZEV.CTL");
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
    ClearFaults();
  }
}

// At namespace scope because NoteDataOpen is handed nothing but the descriptor.
std::vector<std::pair<struct stat, int>> DataOpens;

void NoteDataOpen(int fd) {
  struct stat st {};
  fstat(fd, &st);
  // F_GETFL also returns status flags; the mask leaves the access mode alone, to compare with
  // O_RDONLY.
  DataOpens.emplace_back(st, fcntl(fd, F_GETFL) & O_ACCMODE);
}

TEST_F(ReplacedFiles, TheFootersAreOnlyEverOpenedForReading) {
  PutBoard();
  struct stat all {};
  struct stat fresh {};
  // Taken before the upgrade, since a successful join deletes both footers and their names can no
  // longer be looked up.
  ASSERT_EQ(stat(HostName("FOOTALL.ZEV").c_str(), &all), 0);
  ASSERT_EQ(stat(HostName("FOOTNEW.ZEV").c_str(), &fresh), 0);
  DataOpens.clear();
  SetDataOpenWatch(NoteDataOpen);

  UpgradeControlFile();

  SetDataOpenWatch(nullptr);
  EXPECT_EQ(WrittenRows().at(4), "Copying FOOTALL+FOOTNEW into FOOT - Ok");
  int footerOpens = 0;
  for (const auto& [st, access] : DataOpens) {
    for (const struct stat* footer : {&all, &fresh}) {
      // Device and inode together identify a file whatever name it was opened by; opens of other
      // files are passed over.
      if (st.st_dev != footer->st_dev || st.st_ino != footer->st_ino) continue;
      ++footerOpens;
      EXPECT_EQ(access, O_RDONLY);
    }
  }
  // Without this count the access check would pass even if no footer open had been seen.
  EXPECT_EQ(footerOpens, 2);
}

}  // namespace
