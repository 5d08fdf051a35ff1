// The installer in a pseudo-terminal, started from a current directory too long for its
// destination field, as a deep Linux path is: it proposes "." and writes every file whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/installer_operator.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string PackageDir = ZEV_SOURCE_DIR "/package";

TEST(InstallerLongPath, ACurrentDirectoryOfNinetyCharactersIsProposedAsDotAndFilled) {
  ScratchDir scratch;
  const std::string cwd = MakeDirOfLength(scratch.Path, 90, "ZEV");
  fs::copy_file(ZEV_BUILD_DIR "/ZEV210.EXE", cwd + "/ZEV210.EXE");
  PtyOptions options;
  options.Directory = cwd;
  options.Environment = {"RA", "FD", "COMSPEC"};
  PtySession s;
  ASSERT_TRUE(StartPty(s, cwd + "/ZEV210.EXE", {}, options));
  ASSERT_TRUE(WaitForText(s, " Let's go? ")) << ScreenText(s);
  ASSERT_TRUE(PressUntil(s, PtyKeys::Enter, [&] { return Shows(s, "Install ZEV into"); }));
  // The field, from screen column 5 of row 16, holds "." and the blanks that fill it.
  ASSERT_TRUE(WaitFor(s, [&] { return CellAt(s, 4, 15).Character == U'.'; })) << ScreenText(s);
  EXPECT_EQ(CellAt(s, 5, 15).Character, U' ');
  ASSERT_TRUE(PressUntil(s, PtyKeys::Enter, [&] { return !Shows(s, "Install ZEV into"); }));
  std::set<std::string> seen;
  AnswerReportToTheEnd(s, seen);
  ASSERT_TRUE(WaitForExit(s, InstallerWait)) << ScreenText(s);
  EXPECT_EQ(s.ExitCode, 0);
  EXPECT_TRUE(TerminalRestored(s));

  EXPECT_EQ(seen.count(" Creating .\\EXAMPLE - Ok"), 1u);
  EXPECT_EQ(seen.count(" I guess you do it first time. Let's install it full!"), 1u);
  std::set<std::string> expected = {"ZEV210.EXE", "EXAMPLE"};
  for (const char* name : {"ZEV.EXE", "ZEV.CTL", "TITLE.ZEV", "HAT.ZEV", "FOOT.ZEV", "BDL.ZEV",
                           "CONVERT.EXE", "NEWS.ZEV", "README.ZEV"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(seen.count(std::string(" Writing ") + name + " - Ok"), 1u);
    EXPECT_EQ(ReadHostFile(cwd + "/" + name), ReadHostFile(PackageDir + "/" + name));
    expected.insert(name);
  }
  for (const char* name : {"QX-ZEV.CTL", "TITLE.ZEV", "HAT.ZEV", "FOOT.ZEV", "BDL.ZEV"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(seen.count(std::string(" Writing EXAMPLE\\") + name + " - Ok"), 1u);
    expected.insert(std::string("EXAMPLE/") + name);
  }
  EXPECT_EQ(ReadHostFile(cwd + "/EXAMPLE/QX-ZEV.CTL"), ReadHostFile(PackageDir + "/ZEV.CTL"));
  // Nothing under a cut name, here or anywhere above.
  std::set<std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(cwd))
    tree.insert(fs::relative(entry.path(), cwd).string());
  EXPECT_EQ(tree, expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path), fs::directory_iterator()), 1);
}

}  // namespace
