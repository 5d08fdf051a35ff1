/*
 * Checks how zevpack finds and judges the stub that it puts in front of a packet. The path rule
 * and the lookup are called directly, while the refusals and the builds run the real zevpack from
 * the build directory as a child process. The cases work in scratch directories on cut, foreign or
 * misplaced stubs, and compare exit status, messages and the bytes written. The built stub and
 * zevpack must therefore exist before these tests run.
 */
#include "tools/zevpack/stub.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "packet/packet_builder.h"
#include "packet/packet_layout.h"
#include "tests/support/scratch_dir.h"
#include "tests/tools/program_run.h"

namespace fs = std::filesystem;

namespace {

const std::string BuiltStub = std::string(ZEV_BUILD_DIR) + "/zev210-stub";
const std::string BuiltZevpack = std::string(ZEV_BUILD_DIR) + "/zevpack";

// Compares path text alone, so none of these files need exist. The program's name and its
// directory give way to lib/zev: kit/bin/zevpack gives kit/lib/zev/zev210-stub. A bare name has no
// directory to drop, so the result starts with "..".
TEST(InstalledStub, LiesInLibZevNextToTheBinDirectory) {
  const struct {
    const char* Self;
    const char* Stub;
  } cases[] = {
      {"/usr/local/bin/zevpack", "/usr/local/lib/zev/zev210-stub"},
      {"/opt/zev-kit/bin/zevpack", "/opt/zev-kit/lib/zev/zev210-stub"},
      {"/bin/zevpack", "/lib/zev/zev210-stub"},
      {"kit/bin/zevpack", "kit/lib/zev/zev210-stub"},
      {"zevpack", "../lib/zev/zev210-stub"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Self);
    EXPECT_EQ(InstalledStubPath(c.Self), c.Stub);
  }
}

// One path goes through three states in turn: missing, a directory, then a file. Only the last is
// accepted, and the failure text must hold both the path tried and the --stub option.
TEST(InstalledStub, IsFoundOnlyWhereItIsAndAMissingOneNamesThePathTried) {
  ScratchDir scratch;
  fs::create_directories(scratch.Path + "/bin");
  const std::string self = scratch.Path + "/bin/zevpack";
  const std::string expected = scratch.Path + "/lib/zev/zev210-stub";
  std::string stub;
  std::string error;
  EXPECT_FALSE(FindInstalledStub(self, stub, error));
  EXPECT_NE(error.find(expected), std::string::npos) << error;
  EXPECT_NE(error.find("--stub"), std::string::npos) << error;

  fs::create_directories(expected);  // a directory of that name is no stub
  EXPECT_FALSE(FindInstalledStub(self, stub, error));
  // Removes just the empty directory at the end of the path; lib/zev stays, and the file written
  // next needs it.
  fs::remove(expected);

  WriteHostFile(expected, "stub");
  error.clear();
  EXPECT_TRUE(FindInstalledStub(self, stub, error)) << error;
  EXPECT_EQ(stub, expected);

  // The stub is in place by now, so this failure comes from the empty program path alone.
  EXPECT_FALSE(FindInstalledStub("", stub, error));
}

// The stub zevpack builds on must be the installer's own first pass exactly as built; anything
// else is refused with one line that says why, and nothing is written.
TEST(Stub, OnlyTheInstallersOwnStubAsBuiltIsTaken) {
  // Makes the scratch directory current, which is why the cases can use bare names such as cut-end
  // and OUT.EXE.
  ScratchDir scratch;
  WriteHostFile("README.ZEV", "Read me.\r\n");
  const std::string stub = ReadHostFile(BuiltStub);
  WriteHostFile("cut-end", stub.substr(0, stub.size() - 1000));
  WriteHostFile("cut-half", stub.substr(0, stub.size() / 2));
  WriteHostFile("script", "#!/bin/sh\necho not an executable image\n");
  const struct {
    const char* Label;
    std::string Stub;
    const char* Says;  // a piece of the one line on standard error; empty for the real stub
  } cases[] = {
      {"the real stub", BuiltStub, ""},
      {"another program", "/bin/ls", "/bin/ls is not the installer's stub: it has no symbol"},
      {"a finished installer", std::string(ZEV_BUILD_DIR) + "/ZEV210.EXE",
       "bytes behind its executable image"},
      {"the stub cut short at its end", "cut-end", "cut-end is not the installer's stub: the ELF"},
      {"the stub cut in half", "cut-half", "cut-half is not the installer's stub"},
      {"the installer's first link, measured before its size was known",
       std::string(ZEV_BUILD_DIR) + "/kq-pass1/zev_stage1",
       "looks for its packet at 4294967295 (its MyExeSize)"},
      {"a script", "script", "script is not the installer's stub: not an ELF executable"},
      {"no file", "gone", "cannot open the stub gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    // The real stub comes first and leaves an OUT.EXE; without this the later checks that nothing
    // was written would find that one.
    fs::remove("OUT.EXE");
    const ProgramRun run = RunProgram(
        {BuiltZevpack, "build", "--any-files", "--stub", c.Stub, "OUT.EXE", "README.ZEV"});
    const std::vector<std::string> errors = OutputLines(run.Err);
    EXPECT_EQ(run.Out, "");
    if (*c.Says == '\0') {
      EXPECT_EQ(run.Status, 0) << run.Err;
      // The stub must stand unchanged at the front of the output, with the packet behind it.
      EXPECT_EQ(ReadHostFile("OUT.EXE").substr(0, stub.size()), stub);
      continue;
    }
    EXPECT_EQ(run.Status, 2);
    // Stops here on a wrong count, since the next check reads errors[0].
    ASSERT_EQ(errors.size(), 1u) << run.Err;  // the refusal alone, not the file set after it
    EXPECT_NE(errors[0].find(c.Says), std::string::npos) << errors[0];
    EXPECT_FALSE(fs::exists("OUT.EXE"));
  }
}

// Goes through the shell, which the callers need for 2>/dev/null. Paths are put into the command
// unquoted, so they must hold no spaces. A command ended by a signal gives -1.
int ExitStatusOf(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A kit laid out as installed, zevpack started by its own path or through a link elsewhere:
// the stub is found from where the program really lies.
TEST(InstalledStub, ZevpackBuildsOnTheStubBesideItWhenNoneIsNamed) {
  ScratchDir scratch;
  const std::string kit = scratch.Path + "/kit";
  fs::create_directories(kit + "/bin");
  fs::create_directories(kit + "/lib/zev");
  fs::create_directories(scratch.Path + "/elsewhere");
  // A copy and not a link, so that the program really lies in kit/bin and has the kit's lib/zev
  // beside it.
  fs::copy_file(BuiltZevpack, kit + "/bin/zevpack");
  fs::permissions(kit + "/bin/zevpack", fs::perms::owner_all);
  fs::copy_file(BuiltStub, kit + "/lib/zev/zev210-stub");
  // There is no lib/zev beside elsewhere, so a search from the link's own path would find no stub.
  fs::create_symlink(kit + "/bin/zevpack", scratch.Path + "/elsewhere/zevpack");
  WriteHostFile(scratch.Path + "/README.ZEV", "Read me.\r\n");

  std::vector<std::uint8_t> stub;
  std::string error;
  ASSERT_TRUE(ReadHostBytes(BuiltStub, stub, error)) << error;

  for (const std::string& program : {kit + "/bin/zevpack", scratch.Path + "/elsewhere/zevpack"}) {
    SCOPED_TRACE(program);
    const std::string output = scratch.Path + "/ZEV210.EXE";
    fs::remove(output);
    ASSERT_EQ(ExitStatusOf(program + " build --any-files " + output + " " + scratch.Path +
                           "/README.ZEV 2>/dev/null"),
              0);
    std::vector<std::uint8_t> built;
    ASSERT_TRUE(ReadHostBytes(output, built, error)) << error;
    // Must hold before the comparison below, which reads stub.size() bytes from built.
    ASSERT_GT(built.size(), stub.size());
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), built.begin()));
    // The directory begins right behind the stub, so the stub's length is the offset to scan from.
    const PacketDirectory dir = ScanPacketDirectory(built, static_cast<std::uint32_t>(stub.size()));
    ASSERT_GE(dir.Count, 1);
    EXPECT_EQ(EntryName(dir.Entries[0]), "README.ZEV");
    // "Read me." is 8 bytes and its line end 2.
    EXPECT_EQ(dir.Entries[0].Size, 10);
    EXPECT_TRUE(PacketProblems(dir, built.size()).empty());
  }

  // Without the installed stub the build stops and leaves nothing behind.
  fs::remove(kit + "/lib/zev/zev210-stub");
  const std::string output = scratch.Path + "/NONE.EXE";
  EXPECT_EQ(ExitStatusOf(kit + "/bin/zevpack build --any-files " + output + " " + scratch.Path +
                         "/README.ZEV 2>/dev/null"),
            2);
  EXPECT_FALSE(fs::exists(output));
}

}  // namespace
