// The installer itself in a pseudo-terminal: a full installation, an abort, an upgrade with the
// operator's name from the setup file, and the shell hot key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>

#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/installer_operator.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr auto Long = InstallerWait;

const std::string Installer = ZEV_BUILD_DIR "/ZEV210.EXE";
const std::string PackageDir = ZEV_SOURCE_DIR "/package";

// The installer copied into a fresh directory, as an operator would unpack it.
struct InstallerDir {
  InstallerDir() { fs::copy_file(Installer, scratch.Path + "/ZEV210.EXE"); }
  std::string Path() const { return scratch.Path; }
  ScratchDir scratch;
};

PtyOptions Options(const std::string& dir, std::vector<std::string> env = {}) {
  PtyOptions options;
  options.Directory = dir;
  options.Environment = {"RA", "FD", "COMSPEC"};
  for (std::string& e : env)
    options.Environment.push_back(e);
  return options;
}

// The packet stamps, from the package's own list.
std::time_t PackageStamp(const std::string& name) {
  std::ifstream stamps(PackageDir + "/STAMPS");
  std::string line;
  while (std::getline(stamps, line)) {
    std::istringstream in(line);
    std::string file, date, time;
    in >> file >> date >> time;
    if (file != name) continue;
    std::tm parts{};
    std::istringstream(date + " " + time) >> std::get_time(&parts, "%Y-%m-%d %H:%M:%S");
    parts.tm_isdst = -1;
    return std::mktime(&parts);
  }
  return 0;
}

std::time_t ModificationTime(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtime;
}

TEST(InstallerRun, AFullInstallationInTheTerminal) {
  InstallerDir dir;
  PtySession s;
  ASSERT_TRUE(StartPty(s, dir.Path() + "/ZEV210.EXE", {}, Options(dir.Path())));
  // The title screen, with the separator's shell label and the running text row.
  ASSERT_TRUE(WaitForText(s, "[ Zev Area Roster 2.10 ]", TitleWait)) << ScreenText(s);
  ASSERT_TRUE(WaitForText(s, "Alt-O - DOS shell")) << ScreenText(s);
  ASSERT_TRUE(WaitForText(s, " Let's go? ", TitleWait)) << ScreenText(s);
  // The box's text is drawn after its frame.
  EXPECT_TRUE(WaitForText(s, "Hello, SysOp! Now I want begin installation of the ZEV"))
      << ScreenText(s);
  // The running text moves on row 10.
  const std::string ticker = RowText(s, 9);
  ASSERT_TRUE(WaitFor(s, [&] { return RowText(s, 9) != ticker; })) << ScreenText(s);
  ASSERT_TRUE(PressUntil(s, PtyKeys::Enter, [&] { return Shows(s, "Install ZEV into"); }))
      << ScreenText(s);
  ASSERT_TRUE(PressWhenWaiting(s, PtyKeys::Enter)) << ScreenText(s);
  ASSERT_TRUE(WaitForText(s, "Writing EXAMPLE\\QX-ZEV.CTL - Ok", Long)) << ScreenText(s);
  int column = 0;
  int row = 0;
  ASSERT_TRUE(FindText(s, "QX-ZEV.CTL", column, row));
  EXPECT_EQ(CellAt(s, column, row).Foreground, 1);  // names blue on cyan
  EXPECT_EQ(CellAt(s, column, row).Background, 3);
  ASSERT_TRUE(FindText(s, "Writing", column, row));
  EXPECT_EQ(CellAt(s, column, row).Foreground, 0);  // text black on cyan
  EXPECT_EQ(CellAt(s, column, row).Background, 3);
  // The shell label is gone once the destination was accepted.
  EXPECT_EQ(ScreenText(s).find("Alt-O - DOS shell"), std::string::npos);
  std::set<std::string> seen;
  AnswerReportToTheEnd(s, seen);
  ASSERT_TRUE(WaitForExit(s, Long)) << ScreenText(s);
  EXPECT_EQ(s.ExitCode, 0);
  EXPECT_TRUE(TerminalRestored(s));
  // The report stays, as plain lines on the normal screen, to scroll back to.
  // The terminal's output processing makes each line end CR LF.
  const std::size_t left = s.Output.rfind("Install ZEV into ZEV\r\n");
  ASSERT_NE(left, std::string::npos) << "the report was not left on the normal screen";
  for (const char* line :
       {"\nCreating ZEV - Ok\r\n", "\nWriting ZEV.EXE - Ok\r\n", "\nWriting README.ZEV - Ok\r\n",
        "\nOk! Installation complete.\r\n", "\nGood (g)Luck! I hope you'll like my ZEV.\r\n"}) {
    EXPECT_NE(s.Output.find(line, left), std::string::npos) << line;
  }
  EXPECT_EQ(s.Output.find("<more>", left), std::string::npos);
  EXPECT_FALSE(s.AltScreen);
  EXPECT_TRUE(WaitForText(s, "Good (g)Luck! I hope you'll like my ZEV.")) << ScreenText(s);

  for (const char* name : {"ZEV.EXE", "ZEV.CTL", "TITLE.ZEV", "HAT.ZEV", "FOOT.ZEV", "BDL.ZEV",
                           "CONVERT.EXE", "NEWS.ZEV", "README.ZEV"}) {
    SCOPED_TRACE(name);
    const std::string written = dir.Path() + "/ZEV/" + name;
    EXPECT_EQ(ReadHostFile(written), ReadHostFile(PackageDir + "/" + name));
    EXPECT_EQ(ModificationTime(written), PackageStamp(name));
  }
  EXPECT_EQ(ReadHostFile(dir.Path() + "/ZEV/EXAMPLE/QX-ZEV.CTL"),
            ReadHostFile(PackageDir + "/ZEV.CTL"));
  EXPECT_EQ(ModificationTime(dir.Path() + "/ZEV/EXAMPLE/QX-ZEV.CTL"), PackageStamp("ZEV.CTL"));
}

// Renamed, the installer installs nothing: not even when another ZEV210.EXE lies beside it,
// whose packet it would otherwise take.
TEST(InstallerRun, ARenamedCopySaysSoAndWritesNothing) {
  for (const bool another : {false, true}) {
    SCOPED_TRACE(another ? "beside another ZEV210.EXE" : "alone");
    InstallerDir dir;
    fs::rename(dir.Path() + "/ZEV210.EXE", dir.Path() + "/INSTALL.EXE");
    if (another) fs::copy_file(Installer, dir.Path() + "/ZEV210.EXE");
    fs::create_directory(dir.Path() + "/ZEV");
    PtySession s;
    ASSERT_TRUE(StartPty(s, dir.Path() + "/INSTALL.EXE", {}, Options(dir.Path())));
    ASSERT_TRUE(WaitForText(s, " Let's go? ", TitleWait)) << ScreenText(s);
    ASSERT_TRUE(PressUntil(s, PtyKeys::Enter, [&] { return Shows(s, "Install ZEV into"); }))
        << ScreenText(s);
    ASSERT_TRUE(PressWhenWaiting(s, PtyKeys::Enter)) << ScreenText(s);
    ASSERT_TRUE(WaitForText(s, "It's not fair to rename me!", Long)) << ScreenText(s);
    ASSERT_TRUE(WaitForText(s, "Press ENTER to exit to DOS", Long)) << ScreenText(s);
    ASSERT_TRUE(PressUntil(s, PtyKeys::Enter, [&] { return s.OutputEnded; }));
    ASSERT_TRUE(WaitForExit(s, Long));
    EXPECT_EQ(s.ExitCode, 0);
    EXPECT_TRUE(fs::is_empty(dir.Path() + "/ZEV"));
    EXPECT_TRUE(TerminalRestored(s));
  }
}

TEST(InstallerRun, EscThenAbortEndsTheRunAndWritesNothing) {
  InstallerDir dir;
  PtySession s;
  ASSERT_TRUE(StartPty(s, dir.Path() + "/ZEV210.EXE", {}, Options(dir.Path())));
  ASSERT_TRUE(WaitForText(s, " Let's go? ", TitleWait)) << ScreenText(s);
  ASSERT_TRUE(PressUntil(s, PtyKeys::Enter, [&] { return Shows(s, "Install ZEV into"); }))
      << ScreenText(s);
  ASSERT_TRUE(PressWhenWaiting(s, PtyKeys::Enter)) << ScreenText(s);
  ASSERT_TRUE(WaitForText(s, "Creating ", Long)) << ScreenText(s);
  SendKeys(s, PtyKeys::Esc);  // read while the line is typed, without a wait for it
  ASSERT_TRUE(WaitForText(s, "SysOp! Do you REALLY want to abort installation?")) << ScreenText(s);
  ASSERT_TRUE(WaitForText(s, " Continue ")) << ScreenText(s);
  ASSERT_TRUE(PressWhenWaiting(s, PtyKeys::Right)) << ScreenText(s);
  ASSERT_TRUE(PressWhenWaiting(s, PtyKeys::Enter)) << ScreenText(s);
  ASSERT_TRUE(WaitForExit(s, Long)) << ScreenText(s);
  EXPECT_EQ(s.ExitCode, 0);
  EXPECT_TRUE(TerminalRestored(s));
  // The question came during the line that created the directory; nothing followed it, and
  // no report was left on the normal screen, since none had begun.
  EXPECT_EQ(s.Output.find("Install ZEV into ZEV\r\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.Path() + "/ZEV/EXAMPLE"));
  EXPECT_FALSE(fs::exists(dir.Path() + "/ZEV/ZEV.EXE"));
}

}  // namespace
