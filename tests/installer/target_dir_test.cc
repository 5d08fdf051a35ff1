/*
 * Checks how the installer picks, tests and makes its destination, using real directories under a
 * scratch path and a headless screen. DetectTarget leaves a proposal in TargetDir, drawn from the
 * current directory and the RA and FD variables. PrepareTarget then takes a name, tidies it in
 * place, accepts or creates the directory and raises UpgradeFlag where a control file is already
 * present. Reports go to the current text window, so the tests read them back by row and colour.
 * Name, flag, window and environment are shared by the whole process and have to be put back
 * between cases.
 */
#include "installer/target_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/text_ops.h"
#include "console/key_codes.h"
#include "console/paced_output.h"
#include "console/text_console.h"
#include "installer/run_frame.h"
#include "platform/host/headless.h"
#include "platform/pc/keyboard_buffer.h"
#include "screen/windows.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_probe.h"

namespace fs = std::filesystem;

namespace {

// RA and FD are cleared before and after each test: before, so that the host's own settings play
// no part, and after, so that a test's values do not reach other tests in the process.
class TargetDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadlessMachine();
    StartConsole();
    SetBreakCheck(false);
    // The window starts at column 2 and row 14. The first report line is therefore row 14, and its
    // text as read from the screen begins with the blank of column 1.
    SetWindow(2, 14, 79, 22);
    SetTextAttr(0x30);
    PageLineCounter = 1;
    KeyCode = 0;
    WindowStack.WindowCount = 0;
    SysOpName = "SysOp";
    UpgradeFlag = false;
    unsetenv("RA");
    unsetenv("FD");
  }
  void TearDown() override {
    unsetenv("RA");
    unsetenv("FD");
  }
  ScratchDir scratch;
};

// A lone "-" removes the variable; an empty string would still set it, to nothing.
void SetOrUnset(const char* name, const std::string& value) {
  if (value == "-") {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
}

// A current directory that ends in ZEV or holds ZEV.EXE wins over both variables. Otherwise
// siblings give ZEV beside them, while RA alone, or RA as the start of FD, gets ZEV appended with
// no separator: bbs/ra becomes bbs/raZEV. An RA that is unset, missing or a root leaves plain ZEV.
TEST_F(TargetDirTest, ProposalFromTheEnvironmentAndTheCurrentDirectory) {
  const std::string s = scratch.Path;
  for (const char* dir : {"bbs", "bbs/ra", "bbs/fd", "RA", "FD", "ZEV", "withexe", "work"}) {
    fs::create_directories(s + "/" + dir);
  }
  WriteHostFile(s + "/withexe/ZEV.EXE", "x");
  struct Case {
    const char* Name;
    std::string Cwd, Ra, Fd, Proposal;  // "-" leaves a variable unset
  };
  // The drive-letter cases run in the scratch directory itself because C:RA has no root and is
  // looked up from there. C:bbs\RA has to find bbs/ra, so letter case is not held against a
  // variable; if it were, the proposal would be plain ZEV.
  const Case cases[] = {
      {"neither set", s + "/work", "-", "-", "ZEV"},
      {"siblings share their parent", s + "/work", s + "/bbs/ra", s + "/bbs/fd", s + "/bbs/ZEV"},
      {"trailing separator", s + "/work", s + "/bbs/ra/", s + "/bbs/fd\\", s + "/bbs/ZEV"},
      {"RA alone", s + "/work", s + "/bbs/ra", "-", s + "/bbs/raZEV"},
      {"one a prefix of the other", s + "/work", s + "/bbs", s + "/bbs/fd", s + "/bbsZEV"},
      {"different drives", s, "C:RA", "D:FD", "C:RAZEV"},
      {"DOS form", s, "C:bbs\\RA", "C:bbs\\FD\\", "C:bbs\\ZEV"},
      {"RA is a root", s + "/work", "C:\\", "-", "ZEV"},
      {"RA missing counts as unset", s + "/work", s + "/nowhere", s + "/bbs/fd", "ZEV"},
      {"current directory ends in ZEV", s + "/ZEV", s + "/bbs/ra", s + "/bbs/fd", s + "/ZEV"},
      {"ZEV.EXE in the current directory", s + "/withexe", s + "/bbs/ra", s + "/bbs/fd",
       s + "/withexe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(chdir(c.Cwd.c_str()), 0);
    SetOrUnset("RA", c.Ra);
    SetOrUnset("FD", c.Fd);
    DetectTarget();
    EXPECT_EQ(TargetDir.View(), c.Proposal);
  }
}

// The directory a proposal names, resolved as the installer would from the current directory.
std::string Resolved(const std::string& proposal) {
  fs::path path(proposal);
  if (path.is_relative()) path = fs::current_path() / path;
  return fs::weakly_canonical(path).lexically_normal().string();
}

// TargetDir holds 79 characters. A chosen directory that is longer must be proposed in another
// form that names the same place, or not at all, because a cut name could be some other directory.
// The lengths sit on both sides of that limit: 79 is kept as it is, 80 is not.
TEST_F(TargetDirTest, AProposalTooLongForTargetDirNamesTheSameDirectoryAnotherWay) {
  const std::string s = scratch.Path;
  const std::string ra79 = MakeDirOfLength(s, 79, "ra");
  const std::string bbs = MakeDirOfLength(s, 76, "");  // with "/ZEV" the sibling is 80 long
  fs::create_directories(bbs + "/ra");
  fs::create_directories(bbs + "/fd");
  const std::string ra85 = MakeDirOfLength(s, 85, "ra");
  // Seven levels down, the way back up alone costs 21 characters of "../", which leaves little
  // room for a relative name.
  const std::string deep = s + "/a/b/c/d/e/f/g";
  fs::create_directories(deep);
  struct Case {
    const char* Name;
    std::string Cwd, Ra, Fd;
    std::string Chosen;    // the directory the rule chose
    std::string Proposal;  // what TargetDir holds
    bool ZevExe = false;
  };
  const std::string dot = ".";
  const Case cases[] = {
      {"current directory of 79 ending in ZEV", MakeDirOfLength(s, 79, "ZEV"), "-", "-", "", ""},
      {"current directory of 80 ending in ZEV", MakeDirOfLength(s, 80, "ZEV"), "-", "-", "", dot},
      {"current directory of 100 ending in ZEV", MakeDirOfLength(s, 100, "ZEV"), "-", "-", "", dot},
      {"ZEV.EXE in a current directory of 97", MakeDirOfLength(s, 97, "old"), "-", "-", "", dot,
       true},
      {"siblings of 80", s, bbs + "/ra", bbs + "/fd", bbs + "/ZEV", ""},
      {"RA of 79 alone", s, ra79, "-", ra79 + "ZEV", ""},
      {"no form fits from a deep directory", deep, ra79, "-", ra79 + "ZEV", ""},
      {"RA of 85 is not cut into another directory", s, ra85, "-", "ZEV", "ZEV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(chdir(c.Cwd.c_str()), 0);
    if (c.ZevExe) WriteHostFile(c.Cwd + "/ZEV.EXE", "x");
    SetOrUnset("RA", c.Ra);
    SetOrUnset("FD", c.Fd);
    SetWindow(2, 14, 79, 22);
    ClearWindow();
    DetectTarget();
    // An empty Chosen stands for the current directory. An empty Proposal leaves the exact text
    // open, and only the checks below apply.
    const std::string chosen = c.Chosen.empty() ? c.Cwd : c.Chosen;
    if (!c.Proposal.empty()) {
      EXPECT_EQ(TargetDir.View(), c.Proposal);
    }
    if (chosen.size() <= 79) {
      EXPECT_EQ(TargetDir.View(), chosen);
    }
    if (TargetDir.empty()) {
      // Nothing else is proposed: no other directory, no cut name of this one.
      EXPECT_GT(fs::relative(chosen, c.Cwd).string().size(), 79u);
    } else {
      EXPECT_EQ(Resolved(TargetDir.Str()), Resolved(chosen)) << TargetDir.View();
    }
  }
  // The window is cleared for each case, so these rows come from the last one, the RA of 85. Its
  // name wraps at the window's edge; dropping column 1 of the second row joins the two halves
  // again.
  EXPECT_EQ(ScreenRowText(14), " Seems like your RA environment variable is WRONG!");
  EXPECT_EQ(ScreenRowText(15) + ScreenRowText(16).substr(1),
            " It's point to " + ra85 + " - can't reach this path.");
}

// The closing backslash is taken off before the directory is looked for, so the message shows the
// name without it. The function returns an empty string, which is how a caller sees the variable
// as unset.
TEST_F(TargetDirTest, AMissingDirectoryIsReportedOnTwoLines) {
  setenv("RA", (scratch.Path + "/gone\\").c_str(), 1);
  const Text79 result = CheckEnvPath("RA");
  EXPECT_TRUE(result.empty());
  EXPECT_EQ(ScreenRowText(14), " Seems like your RA environment variable is WRONG!");
  EXPECT_EQ(ScreenRowText(15), " It's point to " + scratch.Path + "/gone - can't reach this path.");
  EXPECT_EQ(ScreenAttr(2, 15), 0x30);
  EXPECT_EQ(PageLineCounter, 1);  // plain lines, not counted for the page prompt
  EXPECT_TRUE(Headless.Pauses.empty());
}

// The name runs from offset 10069 to the first blank or zero byte and takes at most 34 characters.
// The bytes are read over the old name, so a file that ends early leaves the rest of it: "Bob"
// over "SysOp" gives "BobOp".
TEST_F(TargetDirTest, TheOperatorsFirstNameComesFromTheSetupFile) {
  struct Case {
    const char* Name;
    std::string Field;  // bytes from offset 10069 on; the file ends after them
    bool ReadOnly;
    std::string SysOp;
  };
  const std::string zeros(30, '\0');
  const Case cases[] = {
      {"name with a blank", "John Smith" + zeros, false, "John"},
      {"name then zero bytes", std::string("John\0\0\0\0", 8) + zeros, false, "John"},
      {"field starting with a blank", " John" + zeros, false, ""},
      {"34 characters", std::string(34, 'N') + "X", false, std::string(34, 'N')},
      {"short file keeps the old name's tail", "Bob", false, "BobOp"},
      {"file of 10069 bytes", "", false, "SysOp"},
      {"read-only file is not opened", "John Smith" + zeros, true, "SysOp"},
  };
  fs::create_directories(scratch.Path + "/fd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SysOpName = "SysOp";
    const std::string setup = scratch.Path + "/fd/SETUP.FD";
    chmod(setup.c_str(), 0644);
    // The byte before the field is 5 in every case while the names taken are 0, 4 or 34 long, so
    // it does not decide the length.
    WriteHostFile(setup, std::string(10068, 'z') + "\x05" + c.Field);
    if (c.ReadOnly) chmod(setup.c_str(), 0444);
    ReadFdSysOp(scratch.Path + "/fd");
    EXPECT_EQ(SysOpName.View(), c.SysOp);
  }
}

TEST_F(TargetDirTest, MissingSetupFileLeavesTheName) {
  ReadFdSysOp(scratch.Path);
  EXPECT_EQ(SysOpName, "SysOp");
}

// Blanks at both ends and the closing separator of either kind are removed from the caller's
// string, while separators inside the name stay as given. A directory that is already there shows
// no text and causes no pause.
TEST_F(TargetDirTest, AnExistingDirectoryIsAcceptedSilently) {
  fs::create_directories(scratch.Path + "/ZEV");
  fs::create_directories(scratch.Path + "/OLD");
  WriteHostFile(scratch.Path + "/OLD/zev.ctl", "; old\r\n");
  struct Case {
    std::string Given, Normalised;
    bool Upgrade;
  };
  const Case cases[] = {
      {"  " + scratch.Path + "/ZEV/  ", scratch.Path + "/ZEV", false},
      {scratch.Path + "\\ZEV\\", scratch.Path + "\\ZEV", false},
      {scratch.Path + "/OLD", scratch.Path + "/OLD", true},  // ZEV.CTL found as zev.ctl
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Given);
    UpgradeFlag = false;
    Text79 dir = c.Given;
    EXPECT_TRUE(PrepareTarget(dir));
    EXPECT_EQ(dir.View(), c.Normalised);
    EXPECT_EQ(UpgradeFlag, c.Upgrade);
    EXPECT_EQ(ScreenRowText(14), "");
    EXPECT_TRUE(Headless.Pauses.empty());
  }
}

// Host-form names are tested whole; DOS-form ones keep to 79 characters and are refused beyond.
TEST_F(TargetDirTest, LongDestinationsAreTestedUnderTheirWholeNames) {
  const std::string s = scratch.Path;
  const std::string host76 = MakeDirOfLength(s, 76, "");
  const std::string host75 = MakeDirOfLength(s, 75, "old");
  WriteHostFile(host75 + "/ZEV.CTL", "; old\r\n");
  // The drive prefix and 74 characters make 76, and turning the slashes makes it a DOS-form name.
  // It is as long as host76, so only the form of the name can explain the different result.
  std::string dos76 = "C:" + MakeDirOfLength(s, 74, "D");
  std::replace(dos76.begin(), dos76.end(), '/', '\\');
  struct Case {
    std::string Dir;
    bool Ready, Upgrade;
  };
  const Case cases[] = {
      {host76, true, false},  // its search pattern has 80 characters
      {host75, true, true},   // and its control file 83
      {dos76, false, false},  // DOS takes no pattern of 80 for it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Dir);
    SetWindow(2, 14, 79, 22);
    ClearWindow();
    UpgradeFlag = false;
    // Only the refused name opens a box and waits; Enter closes it so that PrepareTarget can
    // return.
    Headless.OnKeyWait = [] { PushKey(13, 0x1C); };
    Text79 dir = c.Dir;
    EXPECT_EQ(PrepareTarget(dir), c.Ready);
    EXPECT_EQ(dir.View(), c.Dir);
    EXPECT_EQ(UpgradeFlag, c.Upgrade);
    if (c.Ready) {
      EXPECT_EQ(ScreenRowText(14), "");
    }
  }
  // The DOS-form line, wrapped.
  EXPECT_EQ(ScreenRowText(14) + ScreenRowText(15).substr(1), " Creating " + dos76 + " - failed");
}

TEST_F(TargetDirTest, ANewDirectoryIsCreatedAndReported) {
  Text79 dir = scratch.Path + "/NEWDIR";
  EXPECT_TRUE(PrepareTarget(dir));
  EXPECT_TRUE(fs::is_directory(scratch.Path + "/NEWDIR"));
  EXPECT_FALSE(UpgradeFlag);
  EXPECT_EQ(ScreenRowText(14), " Creating " + scratch.Path + "/NEWDIR - Ok");
  EXPECT_EQ(ScreenAttr(2, 14), 0x30);
  // "Creating " fills columns 2 to 10, so the name starts at column 11 in its own colour. The last
  // check lands on the dash behind the name, where the window's colour must be back.
  EXPECT_EQ(ScreenAttr(11, 14), 0x31);
  EXPECT_EQ(ScreenAttr(11 + static_cast<int>(dir.size()) + 1, 14), 0x30);
}

// A directory that cannot be made, and names DOS refuses for one (empty, blank, wild), which
// fail before anything is searched or made even when the host has an entry of that name.
TEST_F(TargetDirTest, ADirectoryThatCannotBeMadeOrIsRefusedShowsTheOopsBox) {
  WriteHostFile(scratch.Path + "/plainfile", "x");
  fs::create_directories(scratch.Path + "/*");
  const std::string cases[] = {scratch.Path + "/no/parent",
                               scratch.Path + "/plainfile",
                               "",
                               "    ",
                               "*",
                               "?",
                               "ZEV*",
                               "  A?B  ",
                               scratch.Path + "/*"};
  for (const std::string& given : cases) {
    SCOPED_TRACE("[" + given + "]");
    SetWindow(2, 14, 79, 22);
    ClearWindow();
    std::string boxText;
    Headless.OnKeyWait = [&] {
      boxText = ScreenDump();
      PushKey(13, 0x1C);
    };
    // Counting the entries before and after shows that a refused name left nothing behind in the
    // scratch directory.
    const auto before = std::distance(fs::directory_iterator(scratch.Path), {});
    Text79 dir = given;
    EXPECT_FALSE(PrepareTarget(dir));
    EXPECT_NE(boxText.find(" Oops! "), std::string::npos) << boxText;
    EXPECT_NE(boxText.find("Can NOT create this dir!"), std::string::npos);
    // A box whose second line is empty has no row left for its third.
    if (!given.empty()) {
      EXPECT_NE(boxText.find("Please specify RIGHT dos name."), std::string::npos);
    }
    // The report uses the name after trimming, so four blanks read the same as an empty name.
    EXPECT_EQ(ScreenRowText(14), " Creating " + Trimmed(given) + " - failed");
    EXPECT_EQ(WindowStack.WindowCount, 0);  // the box closed itself
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path), {}), before);
    EXPECT_FALSE(UpgradeFlag);
  }
  // A root given with its backslash is still the root.
  for (const char* root : {"\\", "C:\\"}) {
    SCOPED_TRACE(root);
    Text79 dir = root;
    // Taking the closing separator off "\" would leave an empty name, which is refused above, so a
    // root has to be exempt from that step.
    EXPECT_TRUE(PrepareTarget(dir));
  }
}

}  // namespace
