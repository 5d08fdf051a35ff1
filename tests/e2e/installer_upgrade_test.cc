// The installer's frame and upgrade in a pseudo-terminal: the operator's name from the setup
// file, an existing destination with an old control file and its two footers, and the shell
// hot key at the destination prompt.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/installer_operator.h"
#include "tests/support/board_user.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Drives the installer through a pseudo-terminal on a small board directory: an upgrade over an
// existing destination, then the shell hot keys. Each test builds its own Board, starts the
// installer copied into it and moves from one screen to the next by waiting for text before the
// next key. The upgrade test plants old files before the start and compares the files on disk once
// the program has exited. The shell tests leave the destination absent and abort instead of
// installing.
constexpr auto Long = InstallerWait;

struct Board {
  Board() {
    fs::copy_file(ZEV_BUILD_DIR "/ZEV210.EXE", scratch.Path + "/ZEV210.EXE");
    fs::create_directories(scratch.Path + "/bbs/ra");
    fs::create_directories(scratch.Path + "/bbs/fd");
    // The name starts at offset 10069, right behind a byte of value 10, which is the length of
    // "John Smith". The greeting is expected to use its first word only.
    WriteHostFile(scratch.Path + "/bbs/fd/SETUP.FD",
                  std::string(10068, '\0') + "\x0A" + "John Smith" + std::string(40, '\0'));
  }
  PtyOptions Options(std::vector<std::string> env = {}) const {
    PtyOptions options;
    options.Directory = scratch.Path;
    options.Environment = {"RA=" + scratch.Path + "/bbs/ra", "FD=" + scratch.Path + "/bbs/fd",
                           "COMSPEC"};
    // The caller's entries go behind the defaults, so a test's own "COMSPEC=..." follows the bare
    // COMSPEC entry.
    for (std::string& e : env)
      options.Environment.push_back(e);
    return options;
  }
  // Only the path: the constructor does not create this directory, so a test that wants an upgrade
  // must make it first.
  std::string Zev() const { return scratch.Path + "/bbs/ZEV"; }
  ScratchDir scratch;
};

TEST(InstallerUpgrade, TheOperatorsOldSettingsAndFootersCarryOver) {
  Board board;
  fs::create_directories(board.Zev());
  WriteHostFile(board.Zev() + "/ZEV.CTL",
                "; my board\r\nNewDays     14\r\nLEVEL       5  guest\r\n"
                "FOOTALL     FOOTALL.ZEV\r\nFOOTNEW     FOOTNEW.ZEV\r\n");
  WriteHostFile(board.Zev() + "/FOOTALL.ZEV", "All files end here.\r\n");
  WriteHostFile(board.Zev() + "/FOOTNEW.ZEV", "New files end here.\r\n");
  WriteHostFile(board.Zev() + "/TITLE.ZEV", "my own title\r\n");

  PtySession s;
  ASSERT_TRUE(StartPty(s, board.scratch.Path + "/ZEV210.EXE", {}, board.Options()));
  ASSERT_TRUE(WaitForText(s, "Hello, John! Now I want begin installation of the ZEV", TitleWait))
      << ScreenText(s);
  ASSERT_TRUE(PressUntil(s, PtyKeys::Enter, [&] { return Shows(s, "Install ZEV into"); }));
  // The proposal is the sibling of the two board directories.
  EXPECT_TRUE(WaitFor(s, [&] { return Shows(s, board.Zev()); })) << ScreenText(s);
  ASSERT_TRUE(PressUntil(s, PtyKeys::Enter, [&] { return !Shows(s, "Install ZEV into"); }));
  std::set<std::string> seen;
  AnswerReportToTheEnd(s, seen);
  for (const char* line :
       {" Seems like you're already using ZEV. Let's upgrade this stuff!",
        " Reading old ZEV.CTL - Ok", " Open EXAMPLE\\QX-ZEV.CTL - Ok", " Updating old ZEV.CTL - Ok",
        " Copying FOOTALL+FOOTNEW into FOOT - Ok", " Writing README.ZEV - Ok"}) {
    EXPECT_EQ(seen.count(line), 1u) << line;
  }
  EXPECT_EQ(seen.count(" Writing TITLE.ZEV - Ok"), 0u);
  ASSERT_TRUE(WaitForExit(s, Long));
  EXPECT_EQ(s.ExitCode, 0);
  EXPECT_TRUE(TerminalRestored(s));
  // What the upgrade did stays on the normal screen, line by line, without its page prompts.
  const std::size_t left = s.Output.rfind("Install ZEV into " + board.Zev() + "\r\n");
  ASSERT_NE(left, std::string::npos) << "the report was not left on the normal screen";
  for (const char* line :
       {"\nSeems like you're already using ZEV. Let's upgrade this stuff!\r\n",
        "\nReading old ZEV.CTL - Ok\r\n", "\nUpdating old ZEV.CTL - Ok\r\n",
        "\nCopying FOOTALL+FOOTNEW into FOOT - Ok\r\n", "\nWriting README.ZEV - Ok\r\n"}) {
    EXPECT_NE(s.Output.find(line, left), std::string::npos) << line;
  }
  EXPECT_EQ(s.Output.find("<more>", left), std::string::npos);
  EXPECT_FALSE(s.AltScreen);

  const std::string control = ReadHostFile(board.Zev() + "/ZEV.CTL");
  EXPECT_NE(control.find("\r\nNewDays     14\r\n"), std::string::npos) << control;
  EXPECT_NE(control.find("\r\nLEVEL       5  guest\r\n"), std::string::npos) << control;
  EXPECT_NE(control.find("\r\nFOOT        FOOT.ZEV\r\n"), std::string::npos) << control;
  EXPECT_EQ(control.find("FOOTNEW"), std::string::npos) << control;
  EXPECT_EQ(ReadHostFile(board.Zev() + "/FOOT.ZEV"),
            "All files end here.\r\n*NEW" + std::string(74, '*') + "\r\nNew files end here.\r\n");
  EXPECT_FALSE(fs::exists(board.Zev() + "/FOOTALL.ZEV"));
  EXPECT_FALSE(fs::exists(board.Zev() + "/FOOTNEW.ZEV"));
  EXPECT_EQ(ReadHostFile(board.Zev() + "/TITLE.ZEV"), "my own title\r\n");  // kept
  EXPECT_TRUE(fs::exists(board.Zev() + "/EXAMPLE/QX-ZEV.CTL"));
  EXPECT_TRUE(fs::exists(board.Zev() + "/NEWS.ZEV"));
}

// Root upgrades a board that belongs to a board user: the work is theirs, with their rights.
// Their control file names a file only root may read, which is not joined: the control file
// stays as it is until they may. (What each right does is told headless, tests/upgrade.)
TEST(InstallerUpgrade, AsRootOnAUsersBoardTheWorkIsDoneWithTheirRights) {
  if (geteuid() != 0) GTEST_SKIP() << "the installer as root, over another user's board";
  BoardUser user;
  ASSERT_TRUE(FindBoardUser(user)) << "no user " << BoardUserName << ": scripts/test makes it";
  char secretDir[] = "/tmp/zev-secret-XXXXXX";
  ASSERT_NE(mkdtemp(secretDir), nullptr);
  ASSERT_EQ(chmod(secretDir, 0755), 0);
  const std::string secret = std::string(secretDir) + "/SECRET";
  WriteHostFile(secret, "root's eyes only\r\n");
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);

  Board board;
  // The way to the board is open to its user, as a board's is.
  ASSERT_EQ(chmod(board.scratch.Path.c_str(), 0755), 0);
  fs::create_directories(board.Zev());
  WriteHostFile(board.Zev() + "/ZEV.CTL",
                "NewDays     14\r\nFOOTALL     FOOTALL.ZEV\r\nFOOTNEW     " + secret + "\r\n");
  WriteHostFile(board.Zev() + "/FOOTALL.ZEV", "All files end here.\r\n");
  for (const char* name : {"", "/ZEV.CTL", "/FOOTALL.ZEV"}) {
    ASSERT_EQ(chown((board.Zev() + name).c_str(), user.User, user.Group), 0);
  }

  PtySession s;
  ASSERT_TRUE(StartPty(s, board.scratch.Path + "/ZEV210.EXE", {}, board.Options()));
  ASSERT_TRUE(WaitForText(s, "Hello, John!", TitleWait)) << ScreenText(s);
  ASSERT_TRUE(PressUntil(s, PtyKeys::Enter, [&] { return Shows(s, "Install ZEV into"); }));
  ASSERT_TRUE(PressUntil(s, PtyKeys::Enter, [&] { return !Shows(s, "Install ZEV into"); }));
  std::set<std::string> seen;
  AnswerReportToTheEnd(s, seen);
  ASSERT_TRUE(WaitForExit(s, Long));
  for (const char* line :
       {" Updating old ZEV.CTL - footers not joined! leaving all as is.",
        " Copying FOOTALL+FOOTNEW into FOOT - FOOTNEW access denied! leaving all as is."}) {
    EXPECT_EQ(seen.count(line), 1u) << line;
  }

  struct stat st {};
  ASSERT_EQ(stat((board.Zev() + "/ZEV.CTL").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, user.User) << "the control file is still the board user's";
  EXPECT_FALSE(fs::exists(board.Zev() + "/FOOT.ZEV"));
  for (const auto& entry : fs::recursive_directory_iterator(board.Zev())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(ReadHostFile(entry.path()).find("root's eyes"), std::string::npos) << entry.path();
    }
  }
  fs::remove_all(secretDir);
}

TEST(InstallerShell, AltOAndAltZRunTheCommandInterpreterAndComeBack) {
  Board board;
  const std::string script = board.scratch.Path + "/shell.sh";
  // The child waits for a line, so that what it wrote stays until the test has seen it.
  WriteHostFile(script, "#!/bin/sh\necho \"child ran: $#\"\nread line\n");
  chmod(script.c_str(), 0755);
  PtySession s;
  ASSERT_TRUE(
      StartPty(s, board.scratch.Path + "/ZEV210.EXE", {}, board.Options({"COMSPEC=" + script})));
  ASSERT_TRUE(WaitForText(s, " Let's go? ", TitleWait)) << ScreenText(s);
  ASSERT_TRUE(PressUntil(s, PtyKeys::Enter, [&] { return Shows(s, "Install ZEV into"); }));
  // An edit in progress that the shell must not disturb.
  ASSERT_TRUE(PressUntil(s, "Q", [&] { return Shows(s, "Q "); })) << ScreenText(s);
  // The second pass starts from the screen the first one gave back, so it also shows that the
  // editor still takes keys after a shell.
  for (char key : {'o', 'z'}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(PressWhenWaiting(s, PtyKeys::Alt(key))) << ScreenText(s);
    ASSERT_TRUE(WaitForText(s, ShellTitle)) << ScreenText(s);
    ASSERT_TRUE(WaitForText(s, "child ran: 0")) << ScreenText(s);
    // Sent without waiting for the installer, because the child's read takes this line and then
    // the script ends.
    SendKeys(s, PtyKeys::Enter);
    // The whole picture back, the child's line drawn over.
    ASSERT_TRUE(WaitFor(s, [&] {
      return Shows(s, "Install ZEV into") && Shows(s, "Q ") && !Shows(s, "child ran");
    })) << ScreenText(s);
  }
  ASSERT_TRUE(PressUntil(s, PtyKeys::Esc, [&] { return Shows(s, " Continue "); })) << ScreenText(s);
  // End moves off Continue, so that Enter ends the run instead of resuming the edit.
  ASSERT_TRUE(PressWhenWaiting(s, PtyKeys::End)) << ScreenText(s);
  ASSERT_TRUE(PressWhenWaiting(s, PtyKeys::Enter)) << ScreenText(s);
  ASSERT_TRUE(WaitForExit(s, Long)) << ScreenText(s);
  EXPECT_EQ(s.ExitCode, 0);
  EXPECT_TRUE(TerminalRestored(s));
}

// The shell the installer starts on its own ($SHELL, no COMSPEC): its banner says to type EXIT,
// and EXIT leaves it, as exit does, with the operator's own start-up file read (it sets the
// prompt waited for).
struct ShellCase {
  const char* Shell;
  const char* StartFile;  // below HOME
  const char* Text;
  const char* NamedBy;  // the variable that must name the file, or ""
};

const ShellCase ShellCases[] = {
    {"/bin/bash", ".bashrc", "PS1='zev-shell$ '\n", ""},
    {"/bin/dash", ".shrc", "PS1='zev-shell$ '\n", "ENV"},
    {"/usr/bin/zsh", ".zshrc", "PS1='zev-shell$ '\n", ""},
    {"/usr/bin/fish", ".config/fish/config.fish",
     "function fish_prompt; echo -n 'zev-shell$ '; end\n", ""},
};

TEST(InstallerShell, ExitInCapitalsLeavesTheShellItStartsOnItsOwn) {
  for (const ShellCase& shell : ShellCases) {
    SCOPED_TRACE(shell.Shell);
    if (access(shell.Shell, X_OK) != 0) {
      // scripts/lib/packages.sh installs zsh and fish for the suite.
      if (std::getenv("CI") != nullptr) ADD_FAILURE() << "not installed";
      continue;
    }
    Board board;
    const std::string home = board.scratch.Path + "/home";
    const std::string temporary = board.scratch.Path + "/tmp";
    fs::create_directories(temporary);
    fs::create_directories(fs::path(home + "/" + shell.StartFile).parent_path());
    // As after fish's first run: in a home without it, fish starts making completions from the
    // manual pages in the background, which holds the terminal open long after the run.
    fs::create_directories(home + "/.local/share/fish/generated_completions");
    WriteHostFile(home + "/" + shell.StartFile, shell.Text);
    std::vector<std::string> settings = {std::string("SHELL=") + shell.Shell, "HOME=" + home,
                                         "TMPDIR=" + temporary, "XDG_CONFIG_HOME", "ZDOTDIR"};
    if (*shell.NamedBy != '\0')
      settings.push_back(std::string(shell.NamedBy) + "=" + home + "/" + shell.StartFile);
    PtySession s;
    ASSERT_TRUE(StartPty(s, board.scratch.Path + "/ZEV210.EXE", {}, board.Options(settings)));
    ASSERT_TRUE(WaitForText(s, " Let's go? ", TitleWait)) << ScreenText(s);
    const auto prompt = [&] { return Shows(s, "zev-shell$ "); };
    ASSERT_TRUE(PressUntil(s, PtyKeys::Alt('o'), prompt)) << ScreenText(s);
    SendKeys(s, "EXIT\r");
    ASSERT_TRUE(WaitFor(s, [&] { return Shows(s, " Let's go? ") && !prompt(); })) << ScreenText(s);
    EXPECT_FALSE(Shows(s, "It's a problem")) << ScreenText(s);
    ASSERT_TRUE(PressUntil(s, PtyKeys::Esc, [&] { return s.OutputEnded; })) << ScreenText(s);
    ASSERT_TRUE(WaitForExit(s, Long));
    EXPECT_EQ(s.ExitCode, 0);
    // The start-up files went with the shell (fish keeps files of its own there).
    for (const fs::directory_entry& left : fs::directory_iterator(temporary))
      EXPECT_NE(left.path().filename().string().rfind("zev210-", 0), 0u) << left.path();
  }
}

TEST(InstallerShell, ARealShellGetsTheTypedCommands) {
  Board board;
  PtySession s;
  ASSERT_TRUE(StartPty(s, board.scratch.Path + "/ZEV210.EXE", {},
                       board.Options({"COMSPEC=/bin/sh", "PS1=zev-shell$ "})));
  ASSERT_TRUE(WaitForText(s, " Let's go? ", TitleWait)) << ScreenText(s);
  // Pressed at the greeting, before the destination box: the hot key has to work there as well.
  ASSERT_TRUE(PressUntil(s, PtyKeys::Alt('o'), [&] { return Shows(s, "zev-shell$"); }))
      << ScreenText(s);
  // The typed line echoes as $((6*7)), so "hello-from-42" can appear only when the shell has
  // evaluated it.
  SendKeys(s, "echo hello-from-$((6*7))\r");
  ASSERT_TRUE(WaitForText(s, "hello-from-42")) << ScreenText(s);
  SendKeys(s, "exit\r");
  ASSERT_TRUE(WaitFor(s, [&] { return Shows(s, " Let's go? ") && !Shows(s, "hello-from-42"); }))
      << ScreenText(s);
  ASSERT_TRUE(PressUntil(s, PtyKeys::Esc, [&] { return s.OutputEnded; }));
  ASSERT_TRUE(WaitForExit(s, Long));
  EXPECT_EQ(s.ExitCode, 0);
  EXPECT_TRUE(TerminalRestored(s));
}

}  // namespace
