// What zevpack says when something is wrong: the first thing wrong, alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/zevpack_run.h"

namespace fs = std::filesystem;

namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names)
    text += (text.empty() ? "" : ", ") + name;
  return text;
}

std::vector<std::string> WithFiles(std::vector<std::string> args,
                                   const std::vector<std::string>& files) {
  args.insert(args.end(), files.begin(), files.end());
  return args;
}

TEST(Zevpack, TheFirstLineNamesTheFirstThingWrongAndNothingThatFollowsFromIt) {
  PackageDir package;
  // Two whole records, then the end of the file inside the third.
  const std::string twoRecords =
      HandPacket({MakeRecord("ZEV.EXE", 0x19767814), MakeRecord("ZEV.CTL", 0x19767814)}, "");
  WriteHostFile("CUT.EXE", twoRecords.substr(0, 4096 + 2 * PacketEntryBytes + 10));
  PacketEntry tooLong = MakeRecord("ABCDEFGHIJKL", 0x19767814);
  tooLong.NameLength = 13;
  WriteHostFile("LONG.EXE", HandPacket({tooLong}, "x"));
  ASSERT_EQ(Zev(WithFiles({"build", "--stub", Stub, "ZEV210.EXE"}, Nine())).Status, 0);
  std::vector<std::string> sixteen;
  for (int k = 10; k < 26; ++k)
    sixteen.push_back("F" + std::to_string(k) + ".ZEV");  // none of them exists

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
      {{"check", "--offset", HandOffset, "CUT.EXE"}, cut, 1, 1},
      {{"check", "--offset", HandOffset, "LONG.EXE"},
       "zevpack: LONG.EXE: record 1 (ABCDEFGHIJKL): name length 13 is above 12",
       1,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.Args));
    fs::remove("OUT.EXE");
    const ProgramRun run = Zev(c.Args);
    const std::vector<std::string> lines = OutputLines(run.Err);
    ASSERT_FALSE(lines.empty()) << Shown(run);
    EXPECT_EQ(lines[0], c.First) << Shown(run);
    EXPECT_EQ(lines.size(), c.Lines) << Shown(run);
    EXPECT_EQ(run.Status, c.Status) << Shown(run);
  }
}

}  // namespace
