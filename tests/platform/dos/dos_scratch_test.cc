/*
 * Runs the DOS-style file services that work below a held directory against a real tree on the
 * host, then reads the outcome back with plain POSIX calls. The fixture makes a destination D and,
 * beside it, a directory that the services must not reach. Tests take D through HeldD, which holds
 * it at the first call and shares that hold until TearDown releases it. New content goes through a
 * ScratchFile: created under a hidden name, written, then either committed to its final name or
 * dropped. The fault switch, the stop hook and the held directory are global state, so the fixture
 * resets them around each test. Relative names work because the current directory is the scratch
 * root.
 */
#include "platform/dos/dos_scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/text_file.h"
#include "platform/pc/host_hooks.h"
#include "tests/support/host_tree.h"
#include "tests/support/scratch_dir.h"

namespace {

// D, held as the installer holds its destination.
DosDir Held;
// Taken at the first call, so D must exist by then, and a test that moves D has to call this
// before the move. After TearDown the descriptor must be negative again, or the next test would go
// on with the previous test's directory.
const DosDir& HeldD() {
  if (Held.Descriptor < 0) DosHoldDir("D", false, Held);
  return Held;
}

// The destination D and, beside it, what lies outside it: a file and an empty directory.
class DosScratchTest : public ::testing::Test {
 public:
  // An absolute path, because these names become the text of symbolic links placed in D, where a
  // relative one would be resolved from D itself. This and Scratch are public since the lambdas in
  // the table of cases reach them through a DosScratchTest reference, which protected access would
  // not allow.
  std::string Outside(const std::string& name) const { return Scratch.Path + "/outside/" + name; }
  ScratchDir Scratch;

 protected:
  void SetUp() override {
    ClearFaults();
    // The stop hook is global and one test replaces it. It is put back both here and in TearDown,
    // so a test that ends early at a failed ASSERT does not leave its hook to the next.
    Host.StopPending = BareHostHooks().StopPending;
    ASSERT_EQ(mkdir("D", 0777), 0);
    ASSERT_EQ(mkdir("outside", 0777), 0);
    WriteHostFile("outside/victim.txt", "the victim's text\n");
  }
  void TearDown() override {
    ClearFaults();
    Host.StopPending = BareHostHooks().StopPending;
    DosReleaseDir(Held);
  }
};

// Goes through create, write and commit in one call. An empty result means that no scratch was
// made, and made then holds the reason; a refusal that comes only at the commit reads "commit
// failed" while made stays without an error.
std::string WriteScratch(const std::string& name, const std::string& text, DosError& made) {
  ScratchFile file;
  made = DosCreateScratch(HeldD(), name, file);
  if (Failed(made)) return "";
  std::uint32_t put = 0;
  DosWrite(file.Handle, text.data(), static_cast<std::uint32_t>(text.size()), put);
  return Failed(DosCommitScratch(file)) ? "commit failed" : "committed";
}

// What each service makes of each kind of entry at the name, and that none of them changes a
// thing outside D or leaves a scratch file in it.
TEST_F(DosScratchTest, EachKindOfEntryAtTheNameGetsItsAnswer) {
  // One row: what Make puts at the name (nullptr for nothing), then the answer expected from each
  // service. Delete is compared in the rows whose Create is refused; where Create succeeds, the
  // delete comes after the commit and has to find the new file.
  struct Case {
    const char* Name;
    const char* Path;  // below D
    std::function<void(const DosScratchTest&)> Make;
    EntryKind Kind;
    DosError Open;
    DosError Create;
    DosError Delete;
  };
  // Making a device node takes a privilege that ordinary users lack, so a trial node decides
  // whether the device row joins the table. The unlink does no harm when nothing was made.
  const bool deviceMade = [] {
    const bool made = mknod("probe", S_IFCHR | 0666, makedev(1, 3)) == 0;
    unlink("probe");
    return made;
  }();
  std::vector<Case> cases = {
      {"nothing there", "F.TXT", nullptr, EntryKind::Missing, DosError::FileNotFound,
       DosError::None, DosError::FileNotFound},
      {"a file", "F.TXT", [](const DosScratchTest&) { WriteHostFile("D/F.TXT", "old"); },
       EntryKind::File, DosError::None, DosError::None, DosError::None},
      {"a file in another case", "F.TXT",
       [](const DosScratchTest&) { WriteHostFile("D/f.txt", "old"); }, EntryKind::File,
       DosError::None, DosError::None, DosError::None},
      {"a read-only file", "F.TXT",
       [](const DosScratchTest&) {
         // POSIX lets the owner of a directory replace or remove a file in it whatever the file's
         // own mode. The refusals in this row therefore have to come from the service treating a
         // file without write permission as read-only in the DOS sense.
         WriteHostFile("D/F.TXT", "old");
         chmod("D/F.TXT", 0444);
       },
       EntryKind::File, DosError::None, DosError::AccessDenied, DosError::AccessDenied},
      {"a directory", "F.TXT", [](const DosScratchTest&) { mkdir("D/F.TXT", 0777); },
       EntryKind::Directory, DosError::AccessDenied, DosError::AccessDenied,
       DosError::AccessDenied},
      {"a link to a file outside", "F.TXT",
       [](const DosScratchTest& t) { symlink(t.Outside("victim.txt").c_str(), "D/F.TXT"); },
       EntryKind::Link, DosError::LinkRefused, DosError::LinkRefused, DosError::LinkRefused},
      {"a dangling link", "F.TXT",
       [](const DosScratchTest& t) { symlink(t.Outside("new.txt").c_str(), "D/F.TXT"); },
       EntryKind::Link, DosError::LinkRefused, DosError::LinkRefused, DosError::LinkRefused},
      {"a link on the way", "SUB\\F.TXT",
       [](const DosScratchTest& t) {
         // The file is really there behind the link, so a service that followed SUB would succeed.
         // The kind comes back as Missing, while opening, creating and deleting name the link as
         // the reason.
         symlink((t.Scratch.Path + "/outside").c_str(), "D/SUB");
         WriteHostFile(t.Outside("F.TXT"), "outside\n");
       },
       EntryKind::Missing, DosError::LinkRefused, DosError::LinkRefused, DosError::LinkRefused},
      {"a FIFO, which no open may wait for", "F.TXT",
       [](const DosScratchTest&) { mkfifo("D/F.TXT", 0666); }, EntryKind::Other,
       DosError::NotRegularFile, DosError::NotRegularFile, DosError::NotRegularFile},
      {"a way out by ..", "..\\outside\\victim.txt", nullptr, EntryKind::Missing,
       DosError::PathNotFound, DosError::PathNotFound, DosError::PathNotFound},
  };
  if (deviceMade) {
    cases.push_back({"a device", "F.TXT",
                     [](const DosScratchTest&) {
                       mknod("D/F.TXT", S_IFCHR | 0666, makedev(1, 5));  // an endless source
                     },
                     EntryKind::Other, DosError::NotRegularFile, DosError::NotRegularFile,
                     DosError::NotRegularFile});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Rows share D, so what the previous row left is removed first. The lstat test keeps chmod,
    // which follows links, away from the victim file outside; rmdir takes over where unlink fails
    // on a directory.
    for (const char* leftover : {"D/F.TXT", "D/f.txt", "D/SUB"}) {
      struct stat st {};
      if (lstat(leftover, &st) == 0 && S_ISREG(st.st_mode)) chmod(leftover, 0644);
      if (unlink(leftover) != 0) rmdir(leftover);
    }
    unlink(Outside("F.TXT").c_str());
    if (c.Make) c.Make(*this);
    // Both snapshots come after Make, so that what the row itself prepares, inside or outside D,
    // counts as the starting state.
    const HostTree outside = SnapshotTree(Scratch.Path + "/outside");
    const HostTree before = SnapshotTree(Scratch.Path + "/D");

    EXPECT_EQ(DosEntryKind(HeldD(), c.Path), c.Kind);
    DosHandle handle = NoHandle;
    EXPECT_EQ(DosOpenBelow(HeldD(), c.Path, DosAccess::Read, handle), c.Open);
    if (handle != NoHandle) DosClose(handle);
    EXPECT_EQ(SnapshotTree(Scratch.Path + "/D"), before) << "looking changes nothing";
    DosError made = DosError::None;
    const std::string written = WriteScratch(c.Path, "new", made);
    EXPECT_EQ(made, c.Create);
    // A refused create must leave nothing to undo, so D is compared with its snapshot after the
    // delete has been refused too. A successful one has changed D, and its delete clears the name
    // again.
    if (c.Create == DosError::None) {
      EXPECT_EQ(written, "committed");
      // With f.txt on disk and F.TXT asked for, a host that tells letter case apart would hold two
      // files if the old entry were not found first. One entry shows that the old file was
      // replaced.
      EXPECT_EQ(SnapshotTree(Scratch.Path + "/D").size(), 1u) << "the name replaced, not added";
      EXPECT_EQ(DosDeleteBelow(HeldD(), c.Path), DosError::None);
    } else {
      EXPECT_EQ(DosDeleteBelow(HeldD(), c.Path), c.Delete);
      EXPECT_EQ(SnapshotTree(Scratch.Path + "/D"), before);
    }
    EXPECT_EQ(SnapshotTree(Scratch.Path + "/outside"), outside) << "nothing changes outside";
    // Scratch names begin with a dot, so a temporary file left by a refusal or a commit would show
    // up here.
    EXPECT_EQ(HiddenEntries(Scratch.Path + "/D"), std::vector<std::string>{});
  }
}

TEST_F(DosScratchTest, TheNewFileTakesTheOldOnesPermissionsAndOnlyWhenCommitted) {
  WriteHostFile("D/KEEP.CTL", "old text");
  chmod("D/KEEP.CTL", 0640);
  ScratchFile file;
  // Asked for in lower case on purpose: the entry on disk is found whatever the case, and its own
  // spelling, KEEP.CTL, becomes the final name. The commit therefore replaces that file instead of
  // adding keep.ctl.
  ASSERT_EQ(DosCreateScratch(HeldD(), "keep.ctl", file), DosError::None);
  EXPECT_TRUE(file.Replaces);
  EXPECT_EQ(file.FinalName, "KEEP.CTL");
  std::uint32_t put = 0;
  ASSERT_EQ(DosWrite(file.Handle, "new text", 8, put), DosError::None);
  EXPECT_EQ(ReadHostFile("D/KEEP.CTL"), "old text") << "nothing is replaced before the commit";
  ASSERT_EQ(HiddenEntries("D").size(), 1u);
  // The scratch name is a fixed prefix, the final name and a changing suffix. Searching backwards
  // from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(HiddenEntries("D")[0].rfind(".~zev210.KEEP.CTL.", 0), 0u);
  ASSERT_EQ(DosCommitScratch(file), DosError::None);
  EXPECT_EQ(ReadHostFile("D/KEEP.CTL"), "new text");
  struct stat st {};
  ASSERT_EQ(stat("D/KEEP.CTL", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(HiddenEntries("D").empty());

  // Dropped: the old file stays as it was.
  ASSERT_EQ(DosCreateScratch(HeldD(), "KEEP.CTL", file), DosError::None);
  // The scratch holds data when it is dropped, which shows that a write reaches the scratch alone
  // and that dropping removes it without touching KEEP.CTL.
  ASSERT_EQ(DosWrite(file.Handle, "half", 4, put), DosError::None);
  DosDropScratch(file);
  EXPECT_EQ(ReadHostFile("D/KEEP.CTL"), "new text");
  EXPECT_TRUE(HiddenEntries("D").empty());
}

// Whether a commit may replace something is settled at creation. Here the name was free then, so
// an entry that appears before the commit makes it fail with FileExists, and the scratch is
// removed as well.
TEST_F(DosScratchTest, ANameMadeMeanwhileIsNotTakenOver) {
  ScratchFile file;
  ASSERT_EQ(DosCreateScratch(HeldD(), "NEW.TXT", file), DosError::None);
  EXPECT_FALSE(file.Replaces);
  ASSERT_EQ(symlink(Outside("victim.txt").c_str(), "D/NEW.TXT"), 0);
  EXPECT_EQ(DosCommitScratch(file), DosError::FileExists);
  char target[256] = {};
  // readlink succeeds only on a symbolic link, so a positive length proves that the link is still
  // there and was not replaced by the new file.
  EXPECT_GT(readlink("D/NEW.TXT", target, sizeof target - 1), 0);
  EXPECT_EQ(ReadHostFile(Outside("victim.txt")), "the victim's text\n");
  EXPECT_TRUE(HiddenEntries("D").empty());
}

// Each scratch is dropped before the next is made, so the names differ although the earlier ones
// are free again. A set of 20 after 20 rounds means that none was repeated.
TEST_F(DosScratchTest, ScratchNamesAreFreshEachTime) {
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    ScratchFile file;
    ASSERT_EQ(DosCreateScratch(HeldD(), "A.TXT", file), DosError::None);
    names.insert(file.Name);
    DosDropScratch(file);
  }
  EXPECT_EQ(names.size(), 20u);
}

// A join's scratch, for each pair of source modes and groups: born and ended with no class of
// reader given more than each source gave it.
TEST_F(DosScratchTest, AJoinShowsNoClassWhatASourceDidNot) {
  // The joined file belongs to the first source's group here. With 0640 and 0604 the group gets
  // read from the first but nothing from the second, and the others get it only from the second,
  // which leaves 0600. If the second source has another group, the join's group members are merely
  // others to it: 0640 with 0644 keeps group read, 0640 with 0640 loses it.
  struct Case {
    mode_t First;
    mode_t Second;
    bool SecondInOtherGroup;
    mode_t Expected;
  };
  const Case cases[] = {
      {0644, 0644, false, 0644}, {0644, 0600, false, 0600},
      {0640, 0604, false, 0600},  // the group may read one, only the others the other
      {0640, 0644, true, 0640},   // the second's group is not the join's: its others count
      {0640, 0640, true, 0600},  {0664, 0644, false, 0644},
  };
  const gid_t other = getegid() == 0 ? 1 : getegid();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.First) + " " + std::to_string(c.Second));
    WriteHostFile("first.txt", "one");
    WriteHostFile("second.txt", "two");
    chmod("first.txt", c.First);
    chmod("second.txt", c.Second);
    if (c.SecondInOtherGroup) {
      // GTEST_SKIP leaves the whole test, not just this row. Without root the three rows above the
      // first one with another group have been checked by then, and the rest are not run.
      if (geteuid() != 0) GTEST_SKIP() << "giving a file another group needs root";
      ASSERT_EQ(chown("second.txt", static_cast<uid_t>(-1), other), 0);
    }
    ScratchLike like;
    // Both sources stay open until the scratch exists, because the handles in TextFrom are what
    // tells DosCreateScratch whose permissions to follow.
    ASSERT_EQ(DosOpen("first.txt", DosAccess::Read, like.TextFrom[0]), DosError::None);
    ASSERT_EQ(DosOpen("second.txt", DosAccess::Read, like.TextFrom[1]), DosError::None);
    std::vector<mode_t> seen;
    // Looks at the file's mode at each reported change while the scratch is being made. Checking
    // only the end result would miss a moment in which the file was readable by more users than it
    // is in the end.
    FileChanges.Observer = [&](FileChange, std::string_view name, std::string_view) {
      struct stat st {};
      if (stat(("D/" + std::string(name)).c_str(), &st) == 0) {
        seen.push_back(st.st_mode & 0777);
      }
    };
    ScratchFile file;
    ASSERT_EQ(DosCreateScratch(HeldD(), "JOINED.TXT", file, like), DosError::None);
    // The lambda refers to seen, which lives only as long as this row, so it must be gone from the
    // global switch before the row ends.
    FileChanges.Observer = nullptr;
    DosClose(like.TextFrom[0]);
    DosClose(like.TextFrom[1]);
    ASSERT_EQ(DosCommitScratch(file), DosError::None);
    struct stat st {};
    ASSERT_EQ(stat("D/JOINED.TXT", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.Expected);
    // Any bit outside the final mode fails. A file born 0644 that ends as 0600 leaves 0044 here.
    for (const mode_t mode : seen)
      EXPECT_EQ(mode & ~c.Expected, 0u) << "wider than it ends: " << std::oct << mode;
    unlink("D/JOINED.TXT");
  }
}

TEST_F(DosScratchTest, NamesThatDoNotFitAreRefusedNotCut) {
  const std::string dir = "D";
  // That is 78 letters: with "D" and a separator the path has 80 characters, one over the limit of
  // 79. Taking off one letter gives exactly 79, which is accepted.
  const std::string name(79 - dir.size() - 1 + 1, 'n');  // one character too many
  ScratchFile file;
  EXPECT_EQ(DosCreateScratch(HeldD(), name, file), DosError::PathNotFound);
  EXPECT_EQ(DosCreateScratch(HeldD(), name.substr(1), file), DosError::None);
  DosDropScratch(file);
  EXPECT_TRUE(SnapshotTree(Scratch.Path + "/D").empty());
}

// The question is which directory a path leads to, not how it is spelled: a link to D counts as D,
// and going down into SUB and back up ends in D. FOOT.ZEV is never made, so the file itself need
// not exist for the answer.
TEST_F(DosScratchTest, AnEntryIsInTheDirectoryHoweverEitherIsNamed) {
  ASSERT_EQ(mkdir("D/SUB", 0777), 0);
  ASSERT_EQ(symlink((Scratch.Path + "/D").c_str(), "again"), 0);
  struct Case {
    const char* Path;
    const char* Name;  // nullptr: not directly in D
  };
  // Kept in a named variable because the table stores only its c_str pointer, which must stay
  // valid through the loop.
  const std::string absolute = Scratch.Path + "\\D\\FOOT.ZEV";
  const Case cases[] = {
      {"D\\FOOT.ZEV", "FOOT.ZEV"},          {"D/FOOT.ZEV", "FOOT.ZEV"},
      {absolute.c_str(), "FOOT.ZEV"},       {"again\\FOOT.ZEV", "FOOT.ZEV"},
      {"D\\SUB\\FOOT.ZEV", nullptr},        {"FOOT.ZEV", nullptr},
      {"D\\SUB\\..\\FOOT.ZEV", "FOOT.ZEV"}, {"D\\..", nullptr},
      {"outside\\victim.txt", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    std::string name;
    EXPECT_EQ(DosNameIn(HeldD(), c.Path, name), c.Name != nullptr);
    // A path that is not directly in D must also give an empty name, not a partial one.
    EXPECT_EQ(name, c.Name == nullptr ? "" : c.Name);
  }
}

bool StopWaiting = false;
bool StopWaits() {
  return StopWaiting;
}

TEST_F(DosScratchTest, WhileAStopWaitsNoReadOrWriteMovesAByte) {
  WriteHostFile("D/IN.TXT", "line one\r\nline two\r\n");
  Host.StopPending = StopWaits;
  StopWaiting = false;
  DosHandle in = NoHandle;
  ASSERT_EQ(DosOpen("D/IN.TXT", DosAccess::Read, in), DosError::None);
  char buffer[8];
  std::uint32_t got = 0;
  ASSERT_EQ(DosRead(in, buffer, 4, got), DosError::None);
  EXPECT_EQ(got, 4u);
  StopWaiting = true;
  EXPECT_EQ(DosRead(in, buffer, 4, got), DosError::StopRequested);
  // got held 4 from the read before, so 0 shows that the refused read resets the count instead of
  // leaving an old one for the caller to trust.
  EXPECT_EQ(got, 0u);

  // A text file being read ends with a read error at the next buffer.
  TextFile text;
  // The stop is lifted for opening the text file and set again before the first line is asked for,
  // so the error is the one that comes from filling the buffer.
  StopWaiting = false;
  ASSERT_EQ(TextOpenReadBelow(text, HeldD(), "IN.TXT"), DosError::None);
  StopWaiting = true;
  Text255 line;
  EXPECT_EQ(TextReadLine(text, line), DosError::StopRequested);
  TextClose(text);

  ScratchFile out;
  // The stop is still waiting here: making a scratch is allowed, and only moving bytes is refused.
  // Starting put at 9 proves that the refused write sets it to 0.
  ASSERT_EQ(DosCreateScratch(HeldD(), "OUT.TXT", out), DosError::None);
  std::uint32_t put = 9;
  EXPECT_EQ(DosWrite(out.Handle, "abc", 3, put), DosError::StopRequested);
  EXPECT_EQ(put, 0u);
  DosDropScratch(out);  // closing and removing still work, so nothing half-written stays
  EXPECT_EQ(DosClose(in), DosError::None);
  EXPECT_TRUE(HiddenEntries("D").empty());
  EXPECT_FALSE(HostFileExists("D/OUT.TXT"));
}

// Once held, the directory is the one every service acts in, whatever its name leads to later:
// moved away and a link to elsewhere in its place, nothing elsewhere is made, read or deleted.
TEST_F(DosScratchTest, AHeldDirectoryStaysTheOneTakenWhateverItsNameLeadsToLater) {
  WriteHostFile("D/OLD.TXT", "old\n");
  WriteHostFile("D/GONE.TXT", "to delete\n");
  WriteHostFile("outside/OLD.TXT", "outside's\n");
  WriteHostFile("outside/GONE.TXT", "outside's\n");
  // The hold has to be taken before the rename. HeldD is lazy, so a first call after it would
  // follow the new link and take the outside directory.
  const DosDir& held = HeldD();
  ASSERT_EQ(rename("D", "D.real"), 0);
  ASSERT_EQ(symlink(Outside("").c_str(), "D"), 0);
  const HostTree outside = SnapshotTree(Scratch.Path + "/outside");

  DosError made = DosError::None;
  EXPECT_EQ(WriteScratch("NEW.TXT", "new", made), "committed");
  EXPECT_EQ(DosMakeDirBelow(held, "SUB"), DosError::None);
  EXPECT_EQ(DosRenameBelow(held, "OLD.TXT", "KEPT.TXT"), DosError::None);
  EXPECT_EQ(DosDeleteBelow(held, "GONE.TXT"), DosError::None);
  EXPECT_EQ(DosFindBelow(held, "new.txt"), DosError::None);
  // A file called OLD.TXT does lie outside, where the name D now leads. Finding it would mean that
  // the lookup went by name and not by the held directory.
  EXPECT_EQ(DosFindBelow(held, "OLD.TXT"), DosError::FileNotFound);
  DosHandle handle = NoHandle;
  ASSERT_EQ(DosOpenBelow(held, "KEPT.TXT", DosAccess::Read, handle), DosError::None);
  DosClose(handle);
  std::string name;
  // DosNameIn resolves the path as it stands now and compares where it ends with the held
  // directory, so the moved directory matches under its new name and the old name no longer does.
  EXPECT_TRUE(DosNameIn(held, "D.real\\KEPT.TXT", name));
  EXPECT_FALSE(DosNameIn(held, "D\\OLD.TXT", name)) << "the name leads elsewhere now";

  EXPECT_EQ(ReadHostFile("D.real/NEW.TXT"), "new");
  EXPECT_EQ(ReadHostFile("D.real/KEPT.TXT"), "old\n");
  EXPECT_FALSE(HostFileExists("D.real/GONE.TXT"));
  EXPECT_EQ(SnapshotTree(Scratch.Path + "/outside"), outside) << "nothing changes elsewhere";
  // The link must go first, since a directory cannot be renamed onto something that is not a
  // directory.
  unlink("D");
  ASSERT_EQ(rename("D.real", "D"), 0);
}

TEST_F(DosScratchTest, ADeleteByIdentityLeavesAnotherFileUnderTheName) {
  WriteHostFile("D/F.TXT", "first\n");
  DosHandle handle = NoHandle;
  ASSERT_EQ(DosOpenBelow(HeldD(), "F.TXT", DosAccess::Read, handle), DosError::None);
  DosFileId id;
  DosOwner owner;
  ASSERT_EQ(DosIdentify(handle, id, owner), DosError::None);
  // The identity is kept after the handle is closed, so the later delete rests on the stored id
  // alone and not on an open file.
  DosClose(handle);
  ASSERT_EQ(rename("D/F.TXT", "outside/first.txt"), 0);  // still there: its number is not free
  WriteHostFile("D/F.TXT", "second, under the same name\n");
  EXPECT_EQ(DosDeleteBelow(HeldD(), "F.TXT", &id), DosError::FileNotFound);
  EXPECT_EQ(ReadHostFile("D/F.TXT"), "second, under the same name\n");
}

TEST_F(DosScratchTest, ADirectoryJustMadeIsHeldOnlyAsItself) {
  // The link may be made before its target exists. With true, meaning the directory was just made,
  // a link at the name shows that something else took its place and is refused; with false it is
  // followed.
  ASSERT_EQ(symlink(Outside("dir").c_str(), "MADE"), 0);
  ASSERT_EQ(mkdir(Outside("dir").c_str(), 0777), 0);
  DosDir dir;
  EXPECT_EQ(DosHoldDir("MADE", true, dir), DosError::PathNotFound);
  // A failed hold leaves the descriptor at -1, the state that HeldD reads as nothing held.
  EXPECT_EQ(dir.Descriptor, -1);
  EXPECT_EQ(DosHoldDir("MADE", false, dir), DosError::None) << "as the operator names it";
  DosReleaseDir(dir);
}

}  // namespace

namespace {

// The value comes without a terminating zero, so the string is built from the returned length. A
// missing attribute, or one longer than the buffer, gives "(none)".
std::string AttributeOf(const std::string& path, const char* name) {
  char value[256] = {};
  const ssize_t length = getxattr(path.c_str(), name, value, sizeof value);
  return length < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(length));
}

std::string Command(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
      output += buffer;
    pclose(pipe);
  }
  return output;
}

}  // namespace

TEST_F(DosScratchTest, AReplacedFileKeepsItsOwnerGroupAclAndExtendedAttributes) {
  WriteHostFile("D/KEEP.CTL", "old text");
  chmod("D/KEEP.CTL", 0640);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown("D/KEEP.CTL", 1234, 1234), 0);
  }
  // Not every file system takes user attributes or ACLs, and setfacl may not be installed. Each is
  // tried on the old file, and only what took effect there is expected on the new one.
  const bool attributes = setxattr("D/KEEP.CTL", "user.board", "mine", 4, 0) == 0;
  const bool acl = std::system("setfacl -m u:nobody:r D/KEEP.CTL 2>/dev/null") == 0;

  DosError made = DosError::None;
  EXPECT_EQ(WriteScratch("KEEP.CTL", "new text", made), "committed");

  EXPECT_EQ(ReadHostFile("D/KEEP.CTL"), "new text");
  struct stat st {};
  ASSERT_EQ(stat("D/KEEP.CTL", &st), 0);
  // This holds with the ACL too: the group bits then show the ACL mask, and read for the group
  // joined with read for the added user is still read.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 1234u);
  }
  if (attributes) {
    EXPECT_EQ(AttributeOf("D/KEEP.CTL", "user.board"), "mine");
  }
  if (acl) {
    EXPECT_NE(Command("getfacl -c D/KEEP.CTL 2>/dev/null").find("user:nobody:r--"),
              std::string::npos);
  }
  // Placed last so that the checks that could be made have already run; the skip only records that
  // the test was not complete.
  if (!attributes || !acl) GTEST_SKIP() << "this file system keeps no extended attributes";
}

TEST_F(DosScratchTest, ASecondNameIsMadeOnlyWhereNoneIsTaken) {
  WriteHostFile("D/ZEV.CTL", "old");
  ASSERT_EQ(DosLinkBelow(HeldD(), "zev.ctl", "ZEVOLD.$$$"), DosError::None);
  struct stat one {};
  struct stat two {};
  ASSERT_EQ(stat("D/ZEV.CTL", &one), 0);
  ASSERT_EQ(stat("D/ZEVOLD.$$$", &two), 0);
  // Equal inode numbers show one file under two names, not a copy.
  EXPECT_EQ(one.st_ino, two.st_ino);
  // The same file there already (a run stopped after the link): the name is made.
  EXPECT_EQ(DosLinkBelow(HeldD(), "ZEV.CTL", "ZEVOLD.$$$"), DosError::None);
  ASSERT_EQ(unlink("D/ZEVOLD.$$$"), 0);
  WriteHostFile("D/zevold.$$$", "an earlier one");
  // zevold.$$$ is a different name to a host that tells case apart, so a plain link call would
  // succeed there. The service has to look for the name without regard to case before it links.
  EXPECT_EQ(DosLinkBelow(HeldD(), "ZEV.CTL", "ZEVOLD.$$$"), DosError::FileExists) << "in DOS terms";
  ASSERT_EQ(symlink(Outside("victim.txt").c_str(), "D/LINK.CTL"), 0);
  EXPECT_EQ(DosLinkBelow(HeldD(), "LINK.CTL", "OTHER.$$$"), DosError::LinkRefused);
  EXPECT_EQ(DosLinkBelow(HeldD(), "MISSING.CTL", "OTHER.$$$"), DosError::FileNotFound);
  EXPECT_FALSE(HostFileExists("D/OTHER.$$$"));
}

// Only the installer's own scratch form, only regular files, and only in the directory and its
// subdirectory itself.
TEST_F(DosScratchTest, LeftScratchFilesGoAndNothingElse) {
  ASSERT_EQ(mkdir("D/EXAMPLE", 0777), 0);
  ASSERT_EQ(mkdir("outside/examples", 0777), 0);
  // The form is the fixed prefix, a DOS name of up to eight characters with an optional extension
  // of up to three, and six letters or digits. Length counts characters, not bytes: the Cyrillic
  // name has six letters but takes twelve bytes in UTF-8.
  const std::vector<std::string> scratch = {
      "D/.~zev210.ZEV.CTL.abc123",
      "D/.~zev210.FOOT.ZEV.Zz9Yy8",
      "D/.~zev210.CONVERT.EXE.000000",
      "D/.~zev210.FOOTALL.aB3dE5",
      "D/.~zev210.\u041f\u041e\u0414\u0412\u0410\u041b.\u0417\u0415\u0412.x1y2z3",
      "D/EXAMPLE/.~zev210.QX-ZEV.CTL.q1w2e3"};
  // Names of the same look that other programs give (a backup, an rsync temporary, a note),
  // and near misses of the installer's own.
  const std::vector<std::string> others = {"D/.bashrc",
                                           "D/.profile.backup",
                                           "D/.FILES.BBS.a1B2c3",
                                           "D/EXAMPLE/.NOTE.TXT.abcdef",
                                           "D/.ZEV.CTL.abc123",
                                           "D/.~zev210.ZEV.CTL.abc12",
                                           "D/.~zev210.ZEV.CTL.abc1234",
                                           "D/.~zev210.ZEV.CTL.abc-23",
                                           "D/.~zev210.TOOLONGNAM.ZEV.abcdef",
                                           "D/.~zev210.ZEV.LONG.abcdef",
                                           "D/.~zev210.A B.ZEV.abcdef",
                                           "D/~zev210.ZEV.CTL.abcdef",
                                           "D/.~zev210.ZEV.CTL.abcdef.txt",
                                           "outside/examples/.~zev210.HAT.ZEV.abcdef"};
  for (const std::string& path : scratch)
    WriteHostFile(path, "left");
  // The near misses each break one part of the form: five or seven characters at the end, a hyphen
  // among them, a ten-letter name, a four-letter extension, a blank, no leading dot, or more text
  // after the suffix.
  for (const std::string& path : others)
    WriteHostFile(path, "someone's");
  // Of the scratch form, but another user's: the running one did not make it.
  if (geteuid() == 0) {
    WriteHostFile("D/.~zev210.NEWS.ZEV.eeeeee", "another user's");
    ASSERT_EQ(chown("D/.~zev210.NEWS.ZEV.eeeeee", 1, 1), 0);
  }
  // These three have names of the right form but are a link, a directory and a FIFO, so a cleanup
  // that went by name alone would try to remove them.
  ASSERT_EQ(symlink(Outside("victim.txt").c_str(), "D/.~zev210.BDL.ZEV.bbbbbb"), 0);
  ASSERT_EQ(mkdir("D/.~zev210.HAT.ZEV.cccccc", 0777), 0);
  ASSERT_EQ(mkfifo("D/.~zev210.NEWS.ZEV.dddddd", 0666), 0);
  ASSERT_EQ(mkdir("D2", 0777), 0);
  // D2 reaches a well-formed scratch file only through a link named EXAMPLE. It must survive,
  // because the subdirectory is cleaned only when it is a real directory.
  ASSERT_EQ(symlink(Outside("examples").c_str(), "D2/EXAMPLE"), 0);
  const HostTree before = SnapshotTree(Scratch.Path);

  DosRemoveLeftScratch(HeldD(), "EXAMPLE");
  DosDir other;
  ASSERT_EQ(DosHoldDir("D2", false, other), DosError::None);
  DosRemoveLeftScratch(other, "EXAMPLE");
  DosReleaseDir(other);

  std::set<std::string> expected;
  for (const std::string& path : scratch)
    expected.insert(path);
  // The snapshots cover the whole scratch root, so an equal set proves both that the listed files
  // are gone and that nothing else changed, in D, in D2 or outside.
  EXPECT_EQ(ChangedPaths(before, SnapshotTree(Scratch.Path)), expected);
}
