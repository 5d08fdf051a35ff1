// Whole runs on a board whose directories are named in the operator's letters (UTF-8 on the
// host): the screen shows each name in those letters, and every file lands under the name
// every other program sees. The C locale takes names as UTF-8 too. A host name with a
// character the code page lacks is a name that does not fit.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/target_dir.h"
#include "platform/pc/keyboard_buffer.h"
#include "tests/support/host_letters.h"
#include "tests/support/installer_run.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using namespace std::string_literals;

constexpr std::uint32_t PacketStamp = 0x19767814;
constexpr std::uint32_t SysOpField = 10069;

const std::string Separator = "*NEW" + std::string(74, '*') + "\r\n";

// Each path, relative to the scratch root and spelled in UTF-8, as "{root}" stands for it.
struct Case {
  const char* Name;
  std::vector<std::string> Dirs;                         // made before the run
  std::string Cwd;                                       // where the installer lies and runs
  std::vector<std::pair<const char*, std::string>> Env;  // RA, FD, COMSPEC
  std::string Typed;               // a destination typed over the proposal, "" for Enter
  bool Shell = false;              // Alt-O at the greeting
  bool Upgrade = false;            // an old control file naming Cyrillic footers in Cwd
  std::string Proposal;            // what the destination box first holds
  std::vector<std::string> Shown;  // texts some screen shows
  std::string Installed;           // where ZEV.EXE lands
  std::vector<std::string> Absent;
  std::string ShellNote = "";  // the arguments the shell in Оболочка notes, "" when none may run
};

std::string Expand(std::string text, const std::string& root) {
  for (std::size_t at; (at = text.find("{root}")) != std::string::npos;)
    text.replace(at, 6, root);
  return text;
}

std::vector<Case> Cases() {
  const std::string board = "{root}/Борд";
  return {
      {"the current directory in Cyrillic",
       {"Борд/ZEV"},
       "Борд/ZEV",
       {},
       "",
       false,
       false,
       board + "/ZEV",
       {"Install ZEV into", board + "/ZEV"},
       "Борд/ZEV",
       {}},
      {"RA and FD in a Cyrillic directory, the name from SETUP.FD",
       {"Борд/RA", "Борд/FD"},
       "",
       {{"RA", board + "/RA"}, {"FD", board + "/FD"}},
       "",
       false,
       false,
       board + "/ZEV",
       {" Hello, Иван! ", "Creating " + board + "/ZEV - Ok"},
       "Борд/ZEV",
       {}},
      {"a destination typed below an existing Cyrillic directory",
       {"Борд"},
       "",
       {},
       board + "/Зев",
       false,
       false,
       "ZEV",
       {"Creating " + board + "/Зев - Ok"},
       "Борд/Зев",
       {"ZEV"}},
      {"FOOTALL and FOOTNEW naming Cyrillic files",
       {"Борд/ZEV"},
       "Борд/ZEV",
       {},
       "",
       false,
       true,
       board + "/ZEV",
       {"Copying FOOTALL+FOOTNEW into FOOT - Ok"},
       "Борд/ZEV",
       {"Борд/ZEV/ВСЕ.ZEV", "Борд/ZEV/НОВЫЕ.ZEV"}},
      {"a COMSPEC in a Cyrillic directory",
       {"Оболочка"},
       "",
       {{"COMSPEC", "{root}/Оболочка/шелл.sh Зев"}},
       "",
       true,
       false,
       "ZEV",
       {"Install ZEV into"},
       "ZEV",
       {},
       "[Зев]"},
      {"a current directory the code page cannot spell",
       {"中/ZEV"},
       "中/ZEV",
       {},
       "",
       false,
       false,
       ".",
       {"Install ZEV into"},
       "中/ZEV",
       {}},
      {"RA and FD the code page cannot spell",
       {"中/RA", "中/FD"},
       "",
       {{"RA", "{root}/中/RA"}, {"FD", "{root}/中/FD"}},
       "",
       false,
       false,
       "ZEV",
       {"It's point to {root}/\0/FD - can't reach this path."s, " Hello, SysOp! "},
       "ZEV",
       {}},
      {"a COMSPEC the code page cannot spell",
       {"中"},
       "",
       {{"COMSPEC", "{root}/中/шелл.sh"}},
       "",
       true,
       false,
       "ZEV",
       {"Can not execute this command,", "path not found"},
       "ZEV",
       {}},
  };
}

// Enter everywhere, but: the destination typed over the proposal, Alt-O once at the greeting,
// and every screen kept in UTF-8.
Operator Answering(const Case& c, const std::string& root, std::vector<std::string>& screens,
                   std::string& proposal) {
  return [&c, root, &screens, &proposal, typed = std::string(), shell = c.Shell,
          sent = std::size_t{0}](const std::string& screen) mutable -> std::string {
    screens.push_back(Utf8Of(screen));
    if (screen.find(" :-( ") != std::string::npos) {
      PushKey(13, 0x1C);
      return "sad";
    }
    if (shell && screen.find(" Let's go? ") != std::string::npos) {
      shell = false;
      PushKey(0, 0x18);
      return "shell";
    }
    const bool prompt = screen.find("Install ZEV into") != std::string::npos &&
                        screen.find(" Oops! ") == std::string::npos;
    if (prompt && sent == 0) {
      proposal = TargetDir.Str();
      while (!proposal.empty() && proposal.back() == ' ')
        proposal.pop_back();
      typed = Cp866Of(Expand(c.Typed, root));
    }
    if (prompt && sent < typed.size()) {
      for (const std::size_t end = std::min(typed.size(), sent + 10); sent < end; ++sent)
        PushKey(static_cast<std::uint8_t>(typed[sent]), 0);
      return "typing";
    }
    return AgreeableOperator(screen);
  };
}

void MakeSetupFd(const std::string& dir, const std::string& name) {
  std::string bytes(SysOpField + 34, '\0');
  bytes.replace(SysOpField, name.size(), name);
  WriteHostFile(dir + "/SETUP.FD", bytes);
}

void MakeOldBoard(const std::string& dir) {
  WriteHostFile(dir + "/ZEV.CTL", Cp866Of("; мой борд\r\nFOOTALL     ВСЕ.ZEV\r\n"
                                          "FOOTNEW     НОВЫЕ.ZEV\r\n"));
  WriteHostFile(dir + "/ВСЕ.ZEV", Cp866Of("Все файлы\r\n"));
  WriteHostFile(dir + "/НОВЫЕ.ZEV", Cp866Of("Новые файлы\r\n"));
}

class HostLettersRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"RA", "FD", "COMSPEC"})
      unsetenv(name);
  }
  void TearDown() override { SetUp(); }
};

TEST_F(HostLettersRun, NamesShowInTheOperatorsLettersAndLandUnderTheirOwnNames) {
  for (const char* locale : {"C.UTF-8", "C"}) {
    LocaleForTest set(locale);
    ASSERT_TRUE(set.Set) << locale;
    for (const Case& c : Cases()) {
      SCOPED_TRACE(std::string(locale) + ": " + c.Name);
      ScratchDir scratch;
      const std::string& root = scratch.Path;
      for (const std::string& dir : c.Dirs)
        fs::create_directories(root + "/" + dir);
      if (fs::is_directory(root + "/Борд/FD"))
        MakeSetupFd(root + "/Борд/FD", Cp866Of("Иван Петров"));
      // A shell that notes its arguments beside itself.
      for (const char* dir : {"/Оболочка", "/中"}) {
        if (!fs::is_directory(root + dir)) continue;
        const std::string shell = root + dir + "/шелл.sh";
        WriteHostFile(shell, "#!/bin/sh\nprintf '[%s]' \"$@\" > \"$(dirname \"$0\")/ran\"\n");
        chmod(shell.c_str(), 0755);
      }
      const std::string cwd = root + "/" + c.Cwd;
      if (c.Upgrade) MakeOldBoard(cwd);
      WriteSampleInstaller(cwd, PacketStamp);
      for (const auto& [name, value] : c.Env)
        setenv(name, Expand(value, root).c_str(), 1);
      ASSERT_EQ(chdir(cwd.c_str()), 0);

      std::vector<std::string> screens;
      std::string proposal;
      const InstallerRun run = RunInstallerHeadless(Answering(c, root, screens, proposal));
      ASSERT_EQ(chdir(root.c_str()), 0);
      for (const char* name : {"RA", "FD", "COMSPEC"})
        unsetenv(name);

      ASSERT_EQ(run.ExitCode, 0);
      EXPECT_EQ(Utf8Of(proposal), Expand(c.Proposal, root));
      std::vector<std::string> seen = screens;
      for (const std::string& line : ReportTexts(run))
        seen.push_back(Utf8Of(line));
      for (const std::string& text : c.Shown) {
        const std::string wanted = Expand(text, root);
        EXPECT_TRUE(
            std::any_of(seen.begin(), seen.end(),
                        [&](const std::string& s) { return s.find(wanted) != std::string::npos; }))
            << "nowhere on the screen: " << wanted << "\nfirst screen:\n"
            << screens.front();
      }
      const std::string installed = root + "/" + c.Installed;
      EXPECT_EQ(ReadHostFile(installed + "/ZEV.EXE"),
                ReadHostFile(std::string(ZEV_SOURCE_DIR) + "/package/ZEV.EXE"));
      EXPECT_TRUE(fs::is_regular_file(installed + "/EXAMPLE/QX-ZEV.CTL"));
      for (const std::string& path : c.Absent)
        EXPECT_FALSE(fs::exists(root + "/" + path)) << path;
      if (c.Upgrade) {
        EXPECT_EQ(ReadHostFile(installed + "/FOOT.ZEV"),
                  Cp866Of("Все файлы\r\n") + Separator + Cp866Of("Новые файлы\r\n"));
      }
      EXPECT_EQ(HostFileExists(root + "/Оболочка/ran"), !c.ShellNote.empty());
      if (!c.ShellNote.empty()) {
        EXPECT_EQ(ReadHostFile(root + "/Оболочка/ran"), c.ShellNote);
      }
      EXPECT_FALSE(HostFileExists(root + "/中/ran"));
      // Nothing anywhere under a name the operator's letters would not give.
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        EXPECT_NO_THROW((void)Converted(name, "UTF-8", "UTF-16LE")) << "not UTF-8: " << name;
      }
    }
  }
}

}  // namespace
