// What zevpack says when something is wrong: the first thing wrong, alone, and a warning for
// an installer that will not run under the name it is given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/installer_run.h"
#include "tests/tools/zevpack_run.h"

namespace fs = std::filesystem;

namespace {

// Puts the comma before each name but the first: A and B give "A, B". It makes the case labels and
// also the list of missing files in an expected message.
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names)
    text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Works on its own copy of args and puts the files last, where build takes its package files.
std::vector<std::string> WithFiles(std::vector<std::string> args,
                                   const std::vector<std::string>& files) {
  args.insert(args.end(), files.begin(), files.end());
  return args;
}

// Each row is one command line with the exact first line, the number of lines and the exit status
// it must give. The line count is what shows that no follow-on complaint was printed. Status 1
// goes with a damaged packet, 2 with a request that cannot be carried out, and 0 with the row that
// only warns.
TEST(Zevpack, TheFirstLineNamesTheFirstThingWrongAndNothingThatFollowsFromIt) {
  PackageDir package;
  // Two whole records, then the end of the file inside the third.
  const std::string twoRecords =
      HandPacket({MakeRecord("ZEV.EXE", 0x19767814), MakeRecord("ZEV.CTL", 0x19767814)}, "");
  // 4096 bytes lie in front of the directory; two full records and 10 bytes of the third are kept,
  // so the message must count 2 complete records.
  WriteHostFile("CUT.EXE", twoRecords.substr(0, 4096 + 2 * PacketEntryBytes + 10));
  PacketEntry tooLong = MakeRecord("ABCDEFGHIJKL", 0x19767814);
  // The name has 12 letters, the most allowed; only the length field is raised to 13, one above
  // the limit.
  tooLong.NameLength = 13;
  WriteHostFile("LONG.EXE", HandPacket({tooLong}, "x"));
  // The list and extract rows need this file. A later row builds it again with HELLO.TXT alone, so
  // the extract rows after that work on the smaller installer.
  ASSERT_EQ(Zev(WithFiles({"build", "--stub", Stub, "ZEV210.EXE"}, Nine())).Status, 0);
  // F10.ZEV to F25.ZEV, one more than the 15 that fit. As none exists, the row also shows that the
  // count is reported ahead of files that cannot be opened.
  std::vector<std::string> sixteen;
  for (int k = 10; k < 26; ++k)
    sixteen.push_back(std::string("F").append(std::to_string(k)).append(".ZEV"));  // none exists

  // Shared by check and extract, which must describe the same damage in the same words.
  const std::string cut =
      "zevpack: CUT.EXE: the directory is cut short by the end of the file after 2 complete "
      "records";
  const struct {
    std::vector<std::string> Args;
    std::string First;  // standard error's first line
    std::size_t Lines;  // all that standard error holds
    int Status;
  } cases[] = {
      {{"build", "--any-files", "--stub", Stub, "OUT.EXE", "NOPE.ZEV"},
       "zevpack: cannot open NOPE.ZEV: No such file or directory",
       1,
       2},
      {{"build", "--stub", Stub, "ZEV210.EXE", "NOPE.ZEV"},
       "zevpack: cannot open NOPE.ZEV: No such file or directory",
       1,
       2},
      {{"build", "--any-files", "--stub", "NOSTUB", "OUT.EXE", "HELLO.TXT"},
       "zevpack: cannot open the stub NOSTUB: No such file or directory",
       1,
       2},
      {{"build", "--stub", Stub, "OUT.EXE", "HELLO.TXT", "ZEV.CTL", "HELLO.TXT"},
       "zevpack: the name HELLO.TXT is given twice",
       1,
       2},
      {WithFiles({"build", "--any-files", "--stub", Stub, "OUT.EXE"}, sixteen),
       "zevpack: at most 15 package files fit in a packet, 16 given", 1, 2},
      {{"build", "--any-files", "--stub", Stub, "gone/ZEV210.EXE", "HELLO.TXT"},
       "zevpack: cannot write gone/ZEV210.EXE: the directory gone does not exist",
       1,
       2},
      {{"build", "--any-files", "--stub", Stub, "ZEV210.EXE", "HELLO.TXT"},
       "zevpack: ZEV210.EXE: missing " + Joined(Nine()) +
           ": the installer reads them and would report \"no such file in packet!\"",
       2,
       0},
      {{"frob", "--stub", Stub}, "zevpack: unknown command frob; see zevpack --help", 1, 2},
      {{"frob", "--nonsense"}, "zevpack: unknown command frob; see zevpack --help", 1, 2},
      {{"list", "--force", "ZEV210.EXE"}, "zevpack: --force is an option of extract only", 1, 2},
      {{"check", "--offset", HandOffset, "CUT.EXE"}, cut, 1, 1},
      {{"check", "--offset", HandOffset, "LONG.EXE"},
       "zevpack: LONG.EXE: record 1 (ABCDEFGHIJKL): name length 13 is above 12",
       1,
       1},
      {{"extract", "--offset", HandOffset, "CUT.EXE", "."}, cut, 1, 1},
      {{"extract", "NOPE.EXE", "GONE"},
       "zevpack: cannot open NOPE.EXE: No such file or directory",
       1,
       2},
      {{"extract", "ZEV210.EXE", "GONE"},
       "zevpack: cannot extract into GONE: the directory does not exist",
       1,
       2},
      {{"extract", "ZEV210.EXE", "HELLO.TXT"},
       "zevpack: cannot extract into HELLO.TXT: not a directory",
       1,
       2},
      {{"extract", "ZEV210.EXE", "-"},
       "zevpack: DIR \"-\" refused: zevpack reads and writes named files, never standard input "
       "or output (write ./- for a file of that name)",
       1,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.Args));
    fs::remove("OUT.EXE");
    const ProgramRun run = Zev(c.Args);
    const std::vector<std::string> lines = OutputLines(run.Err);
    // Without a line to look at, lines[0] below would read past the end of an empty vector.
    ASSERT_FALSE(lines.empty()) << Shown(run);
    EXPECT_EQ(lines[0], c.First) << Shown(run);
    EXPECT_EQ(lines.size(), c.Lines) << Shown(run);
    EXPECT_EQ(run.Status, c.Status) << Shown(run);
  }
}

// The warning holds build's output to the installer's own rule, which a headless run of an
// installer under each name shows: refused, or installed.
TEST(Zevpack, BuildWarnsOfAnOutputNameTheInstallerRefusesToRunUnder) {
  // Takes both variables out of this process, so the runs below do not depend on what the caller's
  // environment held; they are not put back afterwards.
  unsetenv("RA");
  unsetenv("FD");
  // Letter case does not matter but the whole name does: ZEV210.EX is one letter short and
  // ZEV210.EXE.NEW goes on too long, and both are refused.
  const struct {
    const char* Name;
    bool Refused;
  } cases[] = {
      {"ZEV210.EXE", false}, {"zev210.exe", false},    {"Zev210.Exe", false}, {"SETUP.EXE", true},
      {"ZEV210.EX", true},   {"ZEV210.EXE.NEW", true}, {"ZEV210", true},      {"ZEV211.EXE", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      // The inner block ends this directory's life before the scratch directory for the installer
      // run is made.
      PackageDir package;
      fs::create_directory("out");
      const ProgramRun run =
          Zev(WithFiles({"build", "--stub", Stub, std::string("out/") + c.Name}, Nine()));
      // A refused name is still a successful build: the file is written and only the warning tells
      // of it.
      EXPECT_EQ(run.Status, 0) << Shown(run);
      EXPECT_TRUE(fs::exists(std::string("out/") + c.Name));
      EXPECT_EQ(run.Out, "");
      const std::string warning =
          "zevpack: out/" + std::string(c.Name) +
          ": warning: the installer runs only under the name ZEV210.EXE (in either case); "
          "under another it installs nothing and says \"It's not fair to rename me!\"\n";
      // Compares all of standard error, so a good name must give no output there and a bad one the
      // warning and nothing else.
      EXPECT_EQ(run.Err, c.Refused ? warning : "") << Shown(run);
    }
    ScratchDir scratch;
    WriteSampleInstaller(scratch.Path, 0x19767814);
    // The file is made under its usual name and then renamed in the current directory; for the
    // first row that changes nothing.
    fs::rename("ZEV210.EXE", c.Name);
    // The new name is also passed as the program's own name, so the file and the first argument
    // agree.
    const InstallerRun run = RunInstallerHeadless(AgreeableOperator, {c.Name});
    const std::vector<std::string> lines = ReportTexts(run);
    const bool refused = std::find(lines.begin(), lines.end(),
                                   "Hmmm... I guess my name must be ZEV210.EXE! It's not fair to "
                                   "rename me!") != lines.end();
    EXPECT_EQ(refused, c.Refused) << "the installer itself";
    // The operator accepts the destination offered, so an installed package shows up in ZEV below
    // the current directory; a refused run must leave no README.ZEV there.
    EXPECT_EQ(fs::exists("ZEV/README.ZEV"), !c.Refused);
  }
}

}  // namespace
