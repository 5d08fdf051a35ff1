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

namespace fs = std::filesystem;

namespace {

const std::string BuiltStub = std::string(ZEV_BUILD_DIR) + "/zev210-stub";
const std::string BuiltZevpack = std::string(ZEV_BUILD_DIR) + "/zevpack";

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
  fs::remove(expected);

  WriteHostFile(expected, "stub");
  error.clear();
  EXPECT_TRUE(FindInstalledStub(self, stub, error)) << error;
  EXPECT_EQ(stub, expected);

  EXPECT_FALSE(FindInstalledStub("", stub, error));
}

TEST(StubImage, OnlyAStubWithNothingBehindItsImageIsTaken) {
  std::vector<std::uint8_t> stub;
  std::string error;
  ASSERT_TRUE(ReadHostBytes(BuiltStub, stub, error)) << error;
  EXPECT_TRUE(CheckStubImage(stub, "zev210-stub", error)) << error;

  std::vector<std::uint8_t> packed = stub;
  packed.insert(packed.end(), 25, 0);
  EXPECT_FALSE(CheckStubImage(packed, "ZEV210.EXE", error));
  EXPECT_NE(error.find("25 bytes"), std::string::npos) << error;

  const std::string text = "#!/bin/sh\necho not an executable image\n";
  EXPECT_FALSE(CheckStubImage(std::vector<std::uint8_t>(text.begin(), text.end()), "s", error));
}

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
  fs::copy_file(BuiltZevpack, kit + "/bin/zevpack");
  fs::permissions(kit + "/bin/zevpack", fs::perms::owner_all);
  fs::copy_file(BuiltStub, kit + "/lib/zev/zev210-stub");
  fs::create_symlink(kit + "/bin/zevpack", scratch.Path + "/elsewhere/zevpack");
  WriteHostFile(scratch.Path + "/README.ZEV", "Read me.\r\n");

  std::vector<std::uint8_t> stub;
  std::string error;
  ASSERT_TRUE(ReadHostBytes(BuiltStub, stub, error)) << error;

  for (const std::string& program : {kit + "/bin/zevpack", scratch.Path + "/elsewhere/zevpack"}) {
    SCOPED_TRACE(program);
    const std::string output = scratch.Path + "/ZEV210.EXE";
    fs::remove(output);
    ASSERT_EQ(ExitStatusOf(program + " build " + output + " " + scratch.Path + "/README.ZEV"), 0);
    std::vector<std::uint8_t> built;
    ASSERT_TRUE(ReadHostBytes(output, built, error)) << error;
    ASSERT_GT(built.size(), stub.size());
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), built.begin()));
    const PacketDirectory dir = ScanPacketDirectory(built, static_cast<std::uint32_t>(stub.size()));
    ASSERT_GE(dir.Count, 1);
    EXPECT_EQ(EntryName(dir.Entries[0]), "README.ZEV");
    EXPECT_EQ(dir.Entries[0].Size, 10);
    EXPECT_TRUE(PacketProblems(dir, built.size()).empty());
  }

  // Without the installed stub the build stops and leaves nothing behind.
  fs::remove(kit + "/lib/zev/zev210-stub");
  const std::string output = scratch.Path + "/NONE.EXE";
  EXPECT_EQ(ExitStatusOf(kit + "/bin/zevpack build " + output + " " + scratch.Path +
                         "/README.ZEV 2>/dev/null"),
            2);
  EXPECT_FALSE(fs::exists(output));
}

}  // namespace
