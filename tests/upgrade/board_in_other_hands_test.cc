// The installer run as root over a board directory that a board user may write, the board user
// trying what they could: watching the directory, planting a control file and footers of their
// own, naming what only root may read, swapping names while the run works. Whatever they do,
// they read nothing they could not have read themselves, delete nothing they could not have
// deleted, and leave no file of root's with their rights on it.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/board_user.h"
#include "tests/upgrade/upgrade_fixture.h"

namespace fs = std::filesystem;

namespace {

const std::string Separator = std::string(FooterSeparator) + "\r\n";

// A board directory under /tmp, which the board user may reach, and a place elsewhere.
class OtherHands : public UpgradeFixture {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the installer as root, over another user's board";
    ASSERT_TRUE(FindBoardUser(Intruder))
        << "no user " << BoardUserName << ": scripts/test makes it when run as root";
    UpgradeFixture::SetUp();
    Board = MakeDir("/tmp/zev-hands-XXXXXX", 0777);
    Elsewhere = MakeDir("/tmp/zev-elsewhere-XXXXXX", 0755);
  }
  void TearDown() override {
    FileChanges.Observer = nullptr;
    std::error_code ignored;
    for (const std::string& dir : {Board, Elsewhere}) {
      if (!dir.empty()) fs::remove_all(dir, ignored);
    }
    UpgradeFixture::TearDown();
  }

  static std::string MakeDir(std::string pattern, mode_t mode) {
    if (mkdtemp(pattern.data()) == nullptr) return std::string();
    chmod(pattern.c_str(), mode);
    return pattern;
  }

  // A board whose example asks for the settings the cases use.
  void Fresh(mode_t boardMode) {
    StartMachine();
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(Board, ignored))
      fs::remove_all(entry.path(), ignored);
    ASSERT_EQ(chmod(Board.c_str(), boardMode), 0);
    fs::create_directories(Board + "/EXAMPLE");
    WriteHostFile(Board + "/EXAMPLE/QX-ZEV.CTL",
                  CrLfLines({"; the example", "PASSWORD    none", "FOOT        FOOT.ZEV"}));
    TargetDir = Board;
    ASSERT_EQ(HoldTargetDir(), DosError::None);
  }

  void PutAs(const std::string& path, const std::string& text, uid_t user, gid_t group,
             mode_t mode) const {
    WriteHostFile(path, text);
    ASSERT_EQ(chown(path.c_str(), user, group), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  void PutRoots(const std::string& name, const std::string& text, mode_t mode) const {
    PutAs(Board + "/" + name, text, 0, 0, mode);
  }
  void PutIntruders(const std::string& name, const std::string& text) const {
    PutAs(Board + "/" + name, text, Intruder.User, Intruder.Group, 0644);
  }

  uid_t OwnerOf(const std::string& name) const {
    struct stat st {};
    return stat((Board + "/" + name).c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
  }

  // Every file below the board, as root reads it.
  std::map<std::string, std::string> BoardFiles() const {
    std::map<std::string, std::string> files;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(Board, ignored)) {
      if (entry.is_regular_file()) files[entry.path().string()] = ReadHostFile(entry.path());
    }
    return files;
  }

  BoardUser Intruder;
  std::string Board;
  std::string Elsewhere;
};

// Each file made in the directory is opened by the board user the moment it appears, and read
// again and again through that descriptor: what they find goes to out.
struct DirectoryWatch {
  int Inotify = -1;
  int Dir = -1;
  std::vector<std::pair<std::string, int>> Opened;
};

void WatchPass(DirectoryWatch& watch, const std::string& dir, int out) {
  if (watch.Inotify < 0) {
    watch.Inotify = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(watch.Inotify, dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY);
    watch.Dir = open(dir.c_str(), O_PATH | O_DIRECTORY);
  }
  alignas(inotify_event) char events[8192];
  for (ssize_t n; (n = read(watch.Inotify, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      at += sizeof(inotify_event) + event->len;
      if (event->len == 0) continue;
      const int fd = openat(watch.Dir, event->name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
      if (fd < 0) continue;
      watch.Opened.emplace_back(event->name, fd);
      const std::string note = std::string("opened ") + event->name + "\n";
      if (write(out, note.data(), note.size()) < 0) return;
    }
  }
  for (const auto& [name, fd] : watch.Opened) {
    char block[4096];
    for (off_t at = 0;;) {
      const ssize_t got = pread(fd, block, sizeof block, at);
      if (got <= 0) break;
      if (write(out, block, static_cast<std::size_t>(got)) < 0) return;
      at += got;
    }
  }
  std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Every change the installer makes to the disk waits a little, so that the watcher sees each
// moment between two of them.
void SlowChanges() {
  FileChanges.Observer = [](FileChange, std::string_view, std::string_view) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
}

TEST_F(OtherHands, AWatcherReadsNoFileItsFinalModeDeniesThem) {
  Fresh(0777);
  PutRoots(
      "ZEV.CTL",
      CrLfLines({"PASSWORD    ctl-secret", "FOOTALL     FOOTALL.ZEV", "FOOTNEW     FOOTNEW.ZEV"}),
      0600);
  PutRoots("FOOTALL.ZEV", "all-secret\r\n", 0600);
  PutRoots("FOOTNEW.ZEV", "new-secret\r\n", 0600);
  DirectoryWatch watch;
  BoardUserLoop watcher;
  ASSERT_TRUE(StartBoardUserLoop(
      Intruder, [&](int out) { WatchPass(watch, Board, out); }, watcher));
  SlowChanges();

  UpgradeControlFile();

  FileChanges.Observer = nullptr;
  const std::string seen = EndBoardUserLoop(watcher);
  EXPECT_EQ(WrittenRows().at(3), "Updating old ZEV.CTL - Ok");
  EXPECT_EQ(WrittenRows().at(4), "Copying FOOTALL+FOOTNEW into FOOT - Ok");
  EXPECT_EQ(seen.find("opened"), std::string::npos) << seen;
  for (const char* secret : {"ctl-secret", "all-secret", "new-secret"})
    EXPECT_EQ(seen.find(secret), std::string::npos) << secret;
  EXPECT_NE(ReadHostFile(Board + "/ZEV.CTL").find("ctl-secret"), std::string::npos);
}

// The chain: the board user's own control file joins root's footer with theirs; the joined
// file, theirs now, becomes the next control file and names a file only root may read.
TEST_F(OtherHands, AJoinedFileTurnedControlFileReadsNothingOfRoots) {
  const std::string secret = Elsewhere + "/SECRET";
  PutAs(secret, "root-only-text\r\n", 0, 0, 0640);
  Fresh(0777);
  PutRoots("FOOTALL.ZEV", "root's footer\r\n", 0644);
  PutIntruders("ZEV.CTL", CrLfLines({"FOOTALL     FOOTALL.ZEV", "FOOTNEW     MINE.ZEV"}));
  PutIntruders("MINE.ZEV", CrLfLines({"FOOTALL     X.ZEV", "FOOTNEW     " + secret}));

  UpgradeControlFile();

  ASSERT_EQ(WrittenRows().at(4), "Copying FOOTALL+FOOTNEW into FOOT - Ok");
  EXPECT_EQ(OwnerOf("FOOT.ZEV"), Intruder.User) << "the join was done for the board user";
  EXPECT_EQ(OwnerOf("ZEV.CTL"), Intruder.User);

  const std::string board = Board;
  ASSERT_EQ(AsBoardUser(Intruder,
                        [&] {
                          const std::string foot = board + "/FOOT.ZEV";
                          const std::string control = board + "/ZEV.CTL";
                          const int x = open((board + "/X.ZEV").c_str(), O_CREAT | O_WRONLY, 0644);
                          return x >= 0 && close(x) == 0 &&
                                         rename(foot.c_str(), control.c_str()) == 0
                                     ? 0
                                     : 1;
                        }),
            0);
  StartMachine();
  ASSERT_EQ(HoldTargetDir(), DosError::None);

  UpgradeControlFile();

  EXPECT_EQ(WrittenRows().at(4),
            "Copying FOOTALL+FOOTNEW into FOOT - FOOTNEW access denied! leaving all as is.");
  for (const auto& [path, text] : BoardFiles())
    EXPECT_EQ(text.find("root-only-text"), std::string::npos) << path;
}

// A root process's memory file, for a /proc name of it.
struct MemoryHolder {
  pid_t Child = -1;
  int Fd = -1;
};

MemoryHolder HoldMemoryFile(const std::string& text) {
  int pipeFds[2];
  MemoryHolder holder;
  if (pipe(pipeFds) != 0) return holder;
  holder.Child = fork();
  if (holder.Child == 0) {
    const int fd = memfd_create("zev-secret", 0);
    if (fd < 0 || write(fd, text.data(), text.size()) < 0 ||
        write(pipeFds[1], &fd, sizeof fd) != sizeof fd) {
      _exit(1);
    }
    pause();
    _exit(0);
  }
  if (read(pipeFds[0], &holder.Fd, sizeof holder.Fd) != sizeof holder.Fd) holder.Fd = -1;
  close(pipeFds[0]);
  close(pipeFds[1]);
  return holder;
}

bool SetAcl(const std::string& entry, const std::string& path) {
  const std::string command = "setfacl -m '" + entry + "' '" + path + "'";
  return system(command.c_str()) == 0;
}

TEST_F(OtherHands, WhatTheKernelDeniesTheBoardUserIsNeverJoined) {
  const std::string deny = std::string("u:") + BoardUserName + ":---";
  const std::string secret = "kept-from-the-board-user\r\n";
  PutAs(Elsewhere + "/DENIED", secret, 0, 0, 0644);
  ASSERT_TRUE(SetAcl(deny, Elsewhere + "/DENIED")) << "setfacl (Debian's acl) is needed";
  ASSERT_EQ(mkdir((Elsewhere + "/closed").c_str(), 0755), 0);
  PutAs(Elsewhere + "/closed/FN", secret, 0, 0, 0644);
  ASSERT_TRUE(SetAcl(deny, Elsewhere + "/closed"));
  const MemoryHolder memory = HoldMemoryFile(secret);
  ASSERT_GE(memory.Fd, 0);

  struct Case {
    const char* Name;
    std::string FootNew;
  };
  const std::vector<Case> cases = {
      {"a file whose access list denies them", Elsewhere + "/DENIED"},
      {"a file in a directory whose access list denies them", Elsewhere + "/closed/FN"},
      {"a root process's memory file through /proc",
       "/proc/" + std::to_string(memory.Child) + "/fd/" + std::to_string(memory.Fd)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh(0777);
    PutIntruders("ZEV.CTL", CrLfLines({"FOOTALL     ALL.ZEV", "FOOTNEW     " + c.FootNew}));
    PutIntruders("ALL.ZEV", "mine\r\n");

    UpgradeControlFile();

    EXPECT_EQ(WrittenRows().at(4),
              "Copying FOOTALL+FOOTNEW into FOOT - FOOTNEW access denied! leaving all as is.");
    for (const auto& [path, text] : BoardFiles())
      EXPECT_EQ(text.find("kept-from"), std::string::npos) << path;
  }
  kill(memory.Child, SIGKILL);
  waitpid(memory.Child, nullptr, 0);

  // What the kernel shows a user differently from root: they get what they would see.
  Fresh(0777);
  PutIntruders("ZEV.CTL", CrLfLines({"FOOTALL     ALL.ZEV", "FOOTNEW     /proc/kallsyms"}));
  PutIntruders("ALL.ZEV", "mine\r\n");
  std::string theirs;
  ASSERT_TRUE(BoardUserReads(Intruder, "/proc/kallsyms", theirs));
  const std::string firstLine = theirs.substr(0, theirs.find('\n'));

  UpgradeControlFile();

  // Its lines end in LF alone, which makes one long line, cut: "not all joined".
  EXPECT_EQ(WrittenRows().at(4),
            "Copying FOOTALL+FOOTNEW into FOOT - Ok, /proc/kallsyms kept, not all joined");
  const std::string joined = ReadHostFile(Board + "/FOOT.ZEV");
  EXPECT_EQ(joined.substr(0, 6 + Separator.size() + firstLine.size()),
            "mine\r\n" + Separator + firstLine);
}

TEST_F(OtherHands, InAStickyDirectoryTheyHaveNoFileOfRootsDeleted) {
  Fresh(01777);
  PutRoots("USERS.BBS", "root's users\r\n", 0644);
  PutIntruders("ZEV.CTL", CrLfLines({"FOOTALL     ALL.ZEV", "FOOTNEW     USERS.BBS"}));
  PutIntruders("ALL.ZEV", "mine\r\n");

  UpgradeControlFile();

  EXPECT_EQ(WrittenRows().at(4),
            "Copying FOOTALL+FOOTNEW into FOOT - Ok, delete error! USERS.BBS stays");
  EXPECT_EQ(ReadHostFile(Board + "/USERS.BBS"), "root's users\r\n");
  EXPECT_EQ(OwnerOf("USERS.BBS"), 0u);
  EXPECT_EQ(OwnerOf("FOOT.ZEV"), Intruder.User);
}

// What a stopped upgrade for the board user left goes; the same form of another user's stays.
TEST_F(OtherHands, AnUpgradeRemovesOnlyTheScratchFilesOfTheUserItWorksFor) {
  Fresh(0777);
  PutIntruders("ZEV.CTL", CrLfLines({"PASSWORD    theirs"}));
  PutIntruders(".~zev210.ZEV.CTL.abc123", "left by a stopped run");
  PutRoots(".~zev210.FOOT.ZEV.def456", "root's own", 0644);
  PutAs(Board + "/.~zev210.HAT.ZEV.ghi789", "daemon's", 1, 1, 0644);

  UpgradeControlFile();

  EXPECT_EQ(WrittenRows().at(3), "Updating old ZEV.CTL - Ok");
  EXPECT_EQ(HiddenEntries(Board),
            (std::vector<std::string>{".~zev210.FOOT.ZEV.def456", ".~zev210.HAT.ZEV.ghi789"}));
}

bool HasAccessList(const std::string& path) {
  return getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

// The board user swaps their own file, which has an access list that lets them write, with
// root's control file: once, at each change the upgrade makes to the disk in turn.
TEST_F(OtherHands, ASwapAtAnyMomentGivesNoFileOfRootsTheirAccessList) {
  const std::string board = Board;
  const auto swap = [&] {
    return renameat2(AT_FDCWD, (board + "/MINE.CTL").c_str(), AT_FDCWD,
                     (board + "/ZEV.CTL").c_str(), RENAME_EXCHANGE) == 0
               ? 0
               : 1;
  };
  int changes = 0;
  for (int at = 1; at == 1 || at <= changes; ++at) {
    SCOPED_TRACE("swapped at change " + std::to_string(at));
    Fresh(0777);
    PutRoots("ZEV.CTL", CrLfLines({"PASSWORD    root's"}), 0644);
    PutIntruders("MINE.CTL", CrLfLines({"PASSWORD    theirs"}));
    ASSERT_TRUE(SetAcl(std::string("u:") + BoardUserName + ":rw-", Board + "/MINE.CTL"));
    int seen = 0;
    FileChanges.Observer = [&](FileChange, std::string_view, std::string_view) {
      if (++seen == at) {
        EXPECT_EQ(AsBoardUser(Intruder, swap), 0);
      }
    };

    UpgradeControlFile();

    FileChanges.Observer = nullptr;
    if (at == 1) changes = seen;
    for (const auto& entry : fs::directory_iterator(Board)) {
      struct stat st {};
      ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
      if (S_ISREG(st.st_mode) && st.st_uid == 0) {
        EXPECT_FALSE(HasAccessList(entry.path())) << entry.path();
      }
    }
  }
  EXPECT_GT(changes, 3);
}

}  // namespace
