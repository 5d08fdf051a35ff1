// Names that do not fit: no call acts on a shorter name than the one it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <set>
#include <string>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/program_exec.h"
#include "tests/support/scratch_dir.h"

namespace {

struct NamedCall {
  const char* Name;
  std::function<DosError()> Call;
};

// Every call given a DOS name of 80 characters whose first 79 name something that exists.
TEST(LongNames, ADosNameOverSeventyNineCharactersFailsAsABadPathAndActsOnNothing) {
  ScratchDir scratch;
  ClearFaults();
  const std::string file79(79, 'F');
  const std::string dir79(79, 'D');
  WriteHostFile(file79, "kept");
  ASSERT_EQ(mkdir(dir79.c_str(), 0777), 0);
  WriteHostFile("SHORT.TXT", "short");
  const std::set<std::string> before = HostListing(".");

  const std::string longFile = file79 + "X";
  const std::string longDir = dir79 + "X";
  DosHandle handle = NoHandle;
  FindResult found;
  const NamedCall calls[] = {
      {"open for reading", [&] { return DosOpen(longFile, DosAccess::Read, handle); }},
      {"open for writing", [&] { return DosOpen(longFile, DosAccess::ReadWrite, handle); }},
      {"create", [&] { return DosCreate(longFile, handle); }},
      {"find a name", [&] { return DosFindFirst(longFile, 0x3F, found); }},
      {"find in an existing directory", [&] { return DosFindFirst(dir79 + "\\*.*", 0x3F, found); }},
      {"delete", [&] { return DosDelete(longFile); }},
      {"rename from", [&] { return DosRename(longFile, "NEW.TXT"); }},
      {"rename to", [&] { return DosRename("SHORT.TXT", longFile); }},
      {"make a directory", [&] { return DosMakeDir(longDir); }},
      {"change directory", [&] { return DosChangeDir(longDir); }},
      {"run a program", [&] { return DosExec(longFile, ""); }},
  };
  for (const NamedCall& c : calls) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Call(), DosError::PathNotFound);
    EXPECT_EQ(handle, NoHandle);
    EXPECT_EQ(HostListing("."), before);
    EXPECT_EQ(ReadHostFile(file79), "kept");
    EXPECT_EQ(ReadHostFile("SHORT.TXT"), "short");
    EXPECT_EQ(DosCurrentDir(), scratch.Path);
  }
}

// Names in the host's form, with "/", are as long as the host lets them be.
TEST(LongNames, HostFormNamesReachTheHostsOwnLimits) {
  ScratchDir scratch;
  ClearFaults();
  const std::string dir = scratch.Path + "/" + std::string(120, 'd');
  ASSERT_EQ(DosMakeDir(dir), DosError::None);
  const std::string file = dir + "\\ZEV.EXE";
  DosHandle handle = NoHandle;
  ASSERT_EQ(DosCreate(file, handle), DosError::None);
  std::uint32_t put = 0;
  EXPECT_EQ(DosWrite(handle, "zev", 3, put), DosError::None);
  DosClose(handle);
  FindResult found;
  EXPECT_EQ(DosFindFirst(dir + "\\*.*", 0x3F, found), DosError::None);
  EXPECT_EQ(DosFindFirst(dir + "\\zev.exe", 0x3F, found), DosError::None);
  EXPECT_EQ(found.Size, 3u);
  EXPECT_EQ(DosRename(file, dir + "\\CONVERT.EXE"), DosError::None);
  EXPECT_EQ(ReadHostFile(dir + "/CONVERT.EXE"), "zev");
  ASSERT_EQ(DosChangeDir(dir), DosError::None);
  EXPECT_EQ(DosCurrentDir(), dir);
  ASSERT_EQ(DosChangeDir(scratch.Path), DosError::None);
  EXPECT_EQ(DosDelete(dir + "\\CONVERT.EXE"), DosError::None);
  EXPECT_EQ(HostListing(dir), (std::set<std::string>{".", ".."}));

  // Past the host's limits, a name of 256 or a path of 5000 bytes, the call fails the same way.
  const std::string overName = scratch.Path + "/" + std::string(256, 'n');
  std::string overPath = scratch.Path;
  while (overPath.size() < 5000)
    overPath += "/" + std::string(200, 'p');
  for (const std::string& name : {overName, overPath}) {
    SCOPED_TRACE(name.size());
    EXPECT_EQ(DosMakeDir(name), DosError::PathNotFound);
    EXPECT_EQ(DosCreate(name, handle), DosError::PathNotFound);
    EXPECT_EQ(DosFindFirst(name + "\\*.*", 0x3F, found), DosError::PathNotFound);
  }
  EXPECT_EQ(HostListing(scratch.Path).size(), 3u);  // ".", ".." and the directory made above
}

}  // namespace
