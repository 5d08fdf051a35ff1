// The installer in a UTF-8 terminal on a board directory named in Cyrillic: the proposal and the
// greeting show the operator's letters, a destination typed in them is made under the very
// name every other program sees, and the report shows it so.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/installer_operator.h"
#include "tests/support/host_letters.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(InstallerHostLetters, ABoardNamedInCyrillicIsShownTypedAndWrittenInItsOwnLetters) {
  ScratchDir scratch;
  const std::string board = scratch.Path + "/Борд";
  fs::create_directories(board + "/RA");
  fs::create_directories(board + "/FD");
  std::string setup(10103, '\0');
  setup.replace(10069, 11, Cp866Of("Иван Петров"));
  WriteHostFile(board + "/FD/SETUP.FD", setup);
  fs::copy_file(ZEV_BUILD_DIR "/ZEV210.EXE", scratch.Path + "/ZEV210.EXE");
  PtyOptions options;
  options.Directory = scratch.Path;
  options.Environment = {"RA=" + board + "/RA", "FD=" + board + "/FD", "COMSPEC"};
  PtySession s;
  ASSERT_TRUE(StartPty(s, scratch.Path + "/ZEV210.EXE", {}, options));
  ASSERT_TRUE(WaitForText(s, " Hello, Иван! ", TitleWait)) << ScreenText(s);
  ASSERT_TRUE(PressUntil(s, PtyKeys::Enter, [&] { return Shows(s, "Install ZEV into"); }));
  ASSERT_TRUE(WaitForText(s, board + "/ZEV ")) << ScreenText(s);
  // Typed in the terminal's UTF-8, a few letters at a time as the keyboard takes them.
  const std::string typed = board + "/Зев";
  for (std::size_t at = 0; at < typed.size(); at += 8)
    SendKeys(s, std::string_view(typed).substr(at, 8));
  ASSERT_TRUE(WaitForText(s, typed + " ")) << ScreenText(s);
  ASSERT_TRUE(PressUntil(s, PtyKeys::Enter, [&] { return !Shows(s, "Install ZEV into"); }));
  std::set<std::string> seen;
  AnswerReportToTheEnd(s, seen);
  ASSERT_TRUE(WaitForExit(s, InstallerWait)) << ScreenText(s);
  EXPECT_EQ(s.ExitCode, 0);

  EXPECT_EQ(seen.count(" Creating " + typed + " - Ok"), 1u);
  EXPECT_EQ(ReadHostFile(typed + "/ZEV.EXE"), ReadHostFile(ZEV_SOURCE_DIR "/package/ZEV.EXE"));
  EXPECT_TRUE(fs::is_regular_file(typed + "/EXAMPLE/QX-ZEV.CTL"));
  EXPECT_EQ(std::distance(fs::directory_iterator(board), fs::directory_iterator()), 3)
      << "RA, FD and the new directory, nothing under another name";
}

}  // namespace
