#include "installer/target_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

class TargetDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadlessMachine();
    StartConsole();
    SetBreakCheck(false);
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

void SetOrUnset(const char* name, const std::string& value) {
  if (value == "-") {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
}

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
    EXPECT_EQ(TargetDir.View(), c.Proposal.substr(0, 79));
  }
}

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

TEST_F(TargetDirTest, ANewDirectoryIsCreatedAndReported) {
  Text79 dir = scratch.Path + "/NEWDIR";
  EXPECT_TRUE(PrepareTarget(dir));
  EXPECT_TRUE(fs::is_directory(scratch.Path + "/NEWDIR"));
  EXPECT_FALSE(UpgradeFlag);
  EXPECT_EQ(ScreenRowText(14), " Creating " + scratch.Path + "/NEWDIR - Ok");
  EXPECT_EQ(ScreenAttr(2, 14), 0x30);
  EXPECT_EQ(ScreenAttr(11, 14), 0x31);
  EXPECT_EQ(ScreenAttr(11 + static_cast<int>(dir.size()) + 1, 14), 0x30);
}

TEST_F(TargetDirTest, ADirectoryThatCannotBeMadeShowsTheOopsBox) {
  WriteHostFile(scratch.Path + "/plainfile", "x");
  const std::string cases[] = {scratch.Path + "/no/parent", scratch.Path + "/plainfile"};
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    SetWindow(2, 14, 79, 22);
    ClearWindow();
    std::string boxText;
    Headless.OnKeyWait = [&] {
      boxText = ScreenDump();
      PushKey(13, 0x1C);
    };
    Text79 dir = path;
    EXPECT_FALSE(PrepareTarget(dir));
    EXPECT_NE(boxText.find(" Oops! "), std::string::npos) << boxText;
    EXPECT_NE(boxText.find("Can NOT create this dir!"), std::string::npos);
    EXPECT_NE(boxText.find("Please specify RIGHT dos name."), std::string::npos);
    EXPECT_EQ(ScreenRowText(14), " Creating " + path + " - failed");
    EXPECT_EQ(WindowStack.WindowCount, 0);  // the box closed itself
  }
}

}  // namespace
