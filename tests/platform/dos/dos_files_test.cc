/*
 * Drives the DOS file services against real files and compares their answers with what the host
 * reports through stat or by reading a file back. The tests work in a scratch directory that is
 * also the current directory, so a relative name such as DATA\*.* lands there, and many names are
 * asked for in another case than the one on disk. Planned faults outlive a single call, so the
 * fixture clears them before and after a test. The stamp tests add a fixed time zone on top of
 * that, and the last test plans faults to reach error answers that a healthy disk would not give.
 */
#include "platform/dos/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

// The test framework builds Scratch before SetUp and destroys it after TearDown, so no planned
// fault is left standing while the directory is being removed or when the next test starts.
class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearFaults(); }
  void TearDown() override { ClearFaults(); }
  ScratchDir Scratch;
};

std::uint32_t HostSize(const std::string& path) {
  struct stat st {};
  // The all-ones value stands for a failed stat. Returning 0 would let a missing file pass for an
  // emptied one in the check that a create truncates.
  if (stat(path.c_str(), &st) != 0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(st.st_size);
}

TEST_F(DosFilesTest, FindFirstAllEntriesNeedsAnExistingDirectory) {
  ASSERT_EQ(mkdir("Data", 0777), 0);
  WriteHostFile("Data/inside.txt", std::string(1234, 'i'));
  WriteHostFile("plain", "abc");
  ASSERT_EQ(mkdir("empty", 0777), 0);

  struct Case {
    std::string Pattern;
    bool Found;
  };
  // The directory part must exist and be a directory, whatever its case and whichever slash
  // follows it. PLAIN\*.* fails although the name exists, because plain is a file;
  // DATA\MISSING\*.* fails although its first component is found.
  const Case cases[] = {
      {"DATA\\*.*", true},     {"data/*.*", true},
      {"Data\\*", true},       {"EMPTY\\*.*", true},   // "." is always there
      {"MISSING\\*.*", false}, {"PLAIN\\*.*", false},  // a file named like the directory
      {"\\*.*", true},                                 // the host root
      {"C:\\*.*", true},       {"*.*", true},
      {"C:*.*", true},         {"DATA\\MISSING\\*.*", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pattern);
    FindResult found;
    const DosError result = DosFindFirst(c.Pattern, 0x3F, found);
    // Only success or failure is compared, so the table leaves open which error a missing
    // directory gives.
    EXPECT_EQ(result == DosError::None, c.Found);
    if (c.Found) {
      // 0x10 is the directory attribute. The first entry has to be a directory even for *.* in the
      // scratch directory, where plain files lie beside Data and empty, which fits "." being
      // reported first.
      EXPECT_EQ(found.Attr, 0x10);
    }
  }
}

TEST_F(DosFilesTest, FindFirstMatchesNamesAndWildcardsWithoutCase) {
  ASSERT_EQ(mkdir("Data", 0777), 0);
  WriteHostFile("Data/inside.txt", std::string(1234, 'i'));
  WriteHostFile("Data/noext", std::string(7, 'n'));
  WriteHostFile("plain", "abc");
  WriteHostFile("locked", "12345");
  ASSERT_EQ(chmod("locked", 0444), 0);

  struct Case {
    std::string Pattern;
    std::uint8_t Mask;
    bool Found;
    std::string Name;
    std::uint32_t Size;
    std::uint8_t Attr;
  };
  // The attribute byte is built from bits: an ordinary file shows 0x20, and LOCKED with mode 0444
  // adds the read-only bit, giving 0x21. Where several files match, the expected one comes first
  // by name: locked before plain, inside.txt before noext. A search that returned entries in the
  // host's own directory order could fail here from one file system to another.
  const Case cases[] = {
      {"PLAIN", 0x3F, true, "plain", 3, 0x20},
      {"Data\\INSIDE.TXT", 0x3F, true, "inside.txt", 1234, 0x20},
      {"LOCKED", 0x3F, true, "locked", 5, 0x21},  // read-only files always match
      {"LOCKED", 0x00, true, "locked", 5, 0x21},
      {"DATA", 0x3F, true, "Data", 0, 0x10},
      {"DATA", 0x00, false, "", 0, 0},  // no directories without 10h
      {"NOPE", 0x3F, false, "", 0, 0},
      {"DATA\\*.TXT", 0x3F, true, "inside.txt", 1234, 0x20},
      {"DATA\\IN?IDE.*", 0x3F, true, "inside.txt", 1234, 0x20},
      {"DATA\\NOEXT.*", 0x3F, true, "noext", 7, 0x20},  // ".*" takes a name without a dot
      {"DATA\\*.", 0x3F, true, "noext", 7, 0x20},       // "." takes only those
      {"DATA\\*.DOC", 0x3F, false, "", 0, 0},
      {"DATA\\?.TXT", 0x3F, false, "", 0, 0},
      {"DATA\\*.*", 0x00, true, "inside.txt", 1234, 0x20},  // files only
      {"*.*", 0x00, true, "locked", 5, 0x21},
  };
  for (const Case& c : cases) {
    // The mask belongs in the trace because LOCKED, DATA and DATA\*.* style patterns are tried
    // under different masks, and the pattern alone would not tell which row failed.
    SCOPED_TRACE(c.Pattern + " mask " + std::to_string(c.Mask));
    FindResult found;
    const DosError result = DosFindFirst(c.Pattern, c.Mask, found);
    // A wrong outcome ends the test here, since the fields of found mean something only after a
    // successful search.
    ASSERT_EQ(result == DosError::None, c.Found);
    if (!c.Found) continue;
    EXPECT_EQ(found.Name, c.Name);
    EXPECT_EQ(found.Size, c.Size);
    EXPECT_EQ(found.Attr, c.Attr);
  }
}

TEST_F(DosFilesTest, ReadWriteOpenOfAReadOnlyFileIsDeniedEvenToRoot) {
  WriteHostFile("locked.dat", "data");
  // Root passes the host's permission check on a 0444 file, so when the tests run as root the
  // refusals below can come only from the service looking at the mode bits itself.
  ASSERT_EQ(chmod("locked.dat", 0444), 0);
  DosHandle handle = NoHandle;
  EXPECT_EQ(DosOpen("LOCKED.DAT", DosAccess::ReadWrite, handle), DosError::AccessDenied);
  EXPECT_EQ(handle, NoHandle);
  EXPECT_EQ(DosOpen("LOCKED.DAT", DosAccess::Write, handle), DosError::AccessDenied);
  EXPECT_EQ(DosCreate("LOCKED.DAT", handle), DosError::AccessDenied);
  // The create was refused before it emptied anything. Truncating first and checking the mode
  // afterwards would return the same error but lose these four bytes.
  EXPECT_EQ(ReadHostFile("locked.dat"), "data");

  ASSERT_EQ(DosOpen("LOCKED.DAT", DosAccess::Read, handle), DosError::None);
  char buffer[8] = {};
  std::uint32_t got = 0;
  EXPECT_EQ(DosRead(handle, buffer, sizeof buffer, got), DosError::None);
  // The buffer holds 8 bytes and the file 4, so the read is short and got is 4. The string is
  // built from that count and not from a terminator, which a read does not supply.
  EXPECT_EQ(std::string(buffer, got), "data");
  EXPECT_EQ(DosClose(handle), DosError::None);
}

TEST_F(DosFilesTest, TheRunningProgramOpensForReading) {
  char own[4096] = {};
  // realpath needs room for the longest host path, hence the large buffer. Linux refuses to open a
  // running program for writing, so this open succeeds only if read access asks the host for
  // nothing more than reading.
  ASSERT_NE(realpath("/proc/self/exe", own), nullptr);
  DosHandle handle = NoHandle;
  ASSERT_EQ(DosOpen(own, DosAccess::Read, handle), DosError::None);
  char magic[4] = {};
  std::uint32_t got = 0;
  EXPECT_EQ(DosRead(handle, magic, sizeof magic, got), DosError::None);
  // The literal is in two pieces because a hex escape takes every hex digit that follows: written
  // together, the E of ELF would become part of the escape.
  EXPECT_EQ(std::string(magic, got),
            "\x7F"
            "ELF");
  EXPECT_EQ(DosClose(handle), DosError::None);
}

TEST_F(DosFilesTest, OpenFailuresNameWhatIsMissing) {
  ASSERT_EQ(mkdir("dir", 0777), 0);
  struct Case {
    std::string Path;
    DosAccess Access;
    DosError Expected;
  };
  // A missing last component gives FileNotFound, a missing directory before it PathNotFound. The
  // host lets a directory be opened for reading, so the AccessDenied for DIR with Read needs a
  // check of its own and cannot be left to the host's error.
  const Case cases[] = {
      {"MISSING.DAT", DosAccess::ReadWrite, DosError::FileNotFound},
      {"MISSING.DAT", DosAccess::Read, DosError::FileNotFound},
      {"NODIR\\FILE.DAT", DosAccess::ReadWrite, DosError::PathNotFound},
      {"NODIR\\FILE.DAT", DosAccess::Read, DosError::PathNotFound},
      {"DIR", DosAccess::ReadWrite, DosError::AccessDenied},
      {"DIR", DosAccess::Read, DosError::AccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    DosHandle handle = NoHandle;
    EXPECT_EQ(DosOpen(c.Path, c.Access, handle), c.Expected);
    // A failed open leaves the handle at NoHandle, so a caller can test the handle alone before
    // closing it.
    EXPECT_EQ(handle, NoHandle);
  }
}

// A FIFO with no writer would hold open() or read() for ever, a device would feed a copy
// without end: neither is taken as a file, and the open returns at once.
TEST_F(DosFilesTest, OnlyRegularFilesOpenAndNoneWaits) {
  // Both a FIFO and a link to one are set up: the kind that counts is that of the file reached at
  // the end of the link, not that of the link.
  ASSERT_EQ(mkfifo("pipe", 0666), 0);
  WriteHostFile("text.dat", "text");
  ASSERT_EQ(symlink("text.dat", "link.dat"), 0);
  ASSERT_EQ(symlink("pipe", "piped.dat"), 0);
  struct Case {
    std::string Path;
    DosError Expected;
  };
  const Case cases[] = {
      {"PIPE", DosError::NotRegularFile},
      {"PIPED.DAT", DosError::NotRegularFile},
      {"/dev/zero", DosError::NotRegularFile},
      {"/dev/null", DosError::NotRegularFile},
      {"LINK.DAT", DosError::None},  // a path of the operator's own: links are followed
  };
  for (const Case& c : cases) {
    // Both ways are tried because Linux treats them differently on a FIFO: a plain read-only open
    // waits for a writer, while an open for reading and writing returns at once.
    for (const DosAccess access : {DosAccess::Read, DosAccess::ReadWrite}) {
      SCOPED_TRACE(c.Path + (access == DosAccess::Read ? " for reading" : " for both"));
      DosHandle handle = NoHandle;
      const DosError opened = DosOpen(c.Path, access, handle);
      EXPECT_EQ(opened, c.Expected);
      EXPECT_EQ(handle != NoHandle, c.Expected == DosError::None);
      if (handle != NoHandle) DosClose(handle);
    }
  }
}

TEST_F(DosFilesTest, CreateEmptiesAnExistingFileFoundWithoutCase) {
  WriteHostFile("old.txt", "old content");
  DosHandle handle = NoHandle;
  ASSERT_EQ(DosCreate("OLD.TXT", handle), DosError::None);
  // The size is already 0 before anything is written, so it is the create that empties the file
  // and not the first write.
  EXPECT_EQ(HostSize("old.txt"), 0u);
  std::uint32_t put = 0;
  EXPECT_EQ(DosWrite(handle, "new", 3, put), DosError::None);
  EXPECT_EQ(put, 3u);
  EXPECT_EQ(DosClose(handle), DosError::None);
  EXPECT_EQ(ReadHostFile("old.txt"), "new");
  // The existing old.txt was reused. On a host that tells case apart, a create that missed it
  // would have left a second file beside it.
  EXPECT_FALSE(HostFileExists("OLD.TXT"));

  EXPECT_EQ(DosCreate("NODIR\\NEW.TXT", handle), DosError::PathNotFound);
}

TEST_F(DosFilesTest, NewProgramFilesCanBeRun) {
  // The umask is fixed so that the modes can be compared exactly: 0777 without 022 is 0755 for
  // programs, and 0666 without 022 is 0644 for the rest.
  const mode_t old = umask(022);
  struct Case {
    const char* Name;
    bool Executable;
  };
  // The ending after the last dot decides, in either case: go.bat counts, A.EXE.TXT does not, and
  // EXE without a dot is a name and not an ending.
  const Case cases[] = {{"ZEV.EXE", true},   {"go.bat", true}, {"X.COM", true},
                        {"NEWS.ZEV", false}, {"EXE", false},   {"A.EXE.TXT", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DosHandle handle = NoHandle;
    ASSERT_EQ(DosCreate(c.Name, handle), DosError::None);
    DosClose(handle);
    struct stat st {};
    ASSERT_EQ(stat(c.Name, &st), 0);
    EXPECT_EQ((st.st_mode & 0777), c.Executable ? 0755u : 0644u);
  }
  umask(old);
}

TEST_F(DosFilesTest, PositionsCountsAndTheShortReadAtTheEnd) {
  WriteHostFile("ten.bin", "0123456789");
  DosHandle handle = NoHandle;
  ASSERT_EQ(DosOpen("ten.bin", DosAccess::ReadWrite, handle), DosError::None);
  std::uint32_t size = 0;
  EXPECT_EQ(DosFileSize(handle, size), DosError::None);
  EXPECT_EQ(size, 10u);

  char buffer[16] = {};
  std::uint32_t got = 0;
  // From position 6 of 10 bytes a request for 10 yields the last 4, "6789", without an error. The
  // next read gives a count of 0, which is how the end of the file shows. The position then stands
  // at 10, since it moves by the bytes received and not by those asked for.
  ASSERT_EQ(DosSeek(handle, 6), DosError::None);
  EXPECT_EQ(DosRead(handle, buffer, 10, got), DosError::None);
  EXPECT_EQ(std::string(buffer, got), "6789");
  EXPECT_EQ(DosRead(handle, buffer, 10, got), DosError::None);
  EXPECT_EQ(got, 0u);
  std::uint32_t at = 0;
  EXPECT_EQ(DosTell(handle, at), DosError::None);
  EXPECT_EQ(at, 10u);

  // Truncation cuts at the current position, so the seek to 4 decides what stays: the bytes 0 to
  // 3.
  ASSERT_EQ(DosSeek(handle, 4), DosError::None);
  EXPECT_EQ(DosTruncateHere(handle), DosError::None);
  EXPECT_EQ(DosFileSize(handle, size), DosError::None);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(DosClose(handle), DosError::None);
  EXPECT_EQ(ReadHostFile("ten.bin"), "0123");
}

TEST_F(DosFilesTest, RenameNeverReplacesAnExistingName) {
  WriteHostFile("a.txt", "A");
  WriteHostFile("b.txt", "B");
  ASSERT_EQ(mkdir("sub", 0777), 0);
  struct Case {
    std::string From;
    std::string To;
    DosError Expected;
  };
  // The host's own rename silently replaces an existing file, and b.txt and B.TXT are different
  // names to it. The service has to look for the target without case first, and the contents are
  // read back afterwards to show that no refused row moved anything.
  const Case cases[] = {
      {"A.TXT", "b.txt", DosError::FileExists},
      {"A.TXT", "B.TXT", DosError::FileExists},  // the existing name found without case
      {"A.TXT", "SUB", DosError::FileExists},    // a directory is a name as well
      {"MISSING.TXT", "C.TXT", DosError::FileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.From + " -> " + c.To);
    EXPECT_EQ(DosRename(c.From, c.To), c.Expected);
  }
  EXPECT_EQ(ReadHostFile("a.txt"), "A");
  EXPECT_EQ(ReadHostFile("b.txt"), "B");

  // A rename may move a file into another directory. SUB is matched to the existing sub, while the
  // new last name keeps the case it was written in.
  EXPECT_EQ(DosRename("A.TXT", "SUB\\Moved.Txt"), DosError::None);
  EXPECT_FALSE(HostFileExists("a.txt"));
  EXPECT_EQ(ReadHostFile("sub/Moved.Txt"), "A");
}

TEST_F(DosFilesTest, DeleteRemovesOnlyWritablePlainFiles) {
  WriteHostFile("gone.txt", "x");
  WriteHostFile("locked.txt", "x");
  // The host lets a read-only file be unlinked when its directory is writable, so the AccessDenied
  // for LOCKED.TXT depends on the service checking the file's mode.
  ASSERT_EQ(chmod("locked.txt", 0444), 0);
  ASSERT_EQ(mkdir("dir", 0777), 0);
  EXPECT_EQ(DosDelete("GONE.TXT"), DosError::None);
  EXPECT_FALSE(HostFileExists("gone.txt"));
  EXPECT_EQ(DosDelete("GONE.TXT"), DosError::FileNotFound);
  EXPECT_EQ(DosDelete("LOCKED.TXT"), DosError::AccessDenied);
  EXPECT_TRUE(HostFileExists("locked.txt"));
  EXPECT_EQ(DosDelete("DIR"), DosError::AccessDenied);
  EXPECT_TRUE(HostFileExists("dir"));
}

TEST_F(DosFilesTest, MakeDirMakesOneLevel) {
  // A missing parent is not made along the way, and the failed call leaves no TOP behind. Once TOP
  // exists, top\Sub finds it without case and adds Sub as written.
  EXPECT_EQ(DosMakeDir("TOP\\SUB"), DosError::PathNotFound);
  EXPECT_FALSE(HostFileExists("TOP"));
  EXPECT_EQ(DosMakeDir("TOP"), DosError::None);
  EXPECT_EQ(DosMakeDir("top\\Sub"), DosError::None);
  struct stat st {};
  ASSERT_EQ(stat("TOP/Sub", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(Failed(DosMakeDir("Top")));  // taken
}

TEST_F(DosFilesTest, ChangeDirAndBackReportsHostPaths) {
  ASSERT_EQ(mkdir("work", 0777), 0);
  const std::string start = DosCurrentDir();
  EXPECT_EQ(start, Scratch.Path);
  EXPECT_EQ(DosSelectDrive('C'), DosError::None);
  // A drive must be a letter; a digit is refused.
  EXPECT_EQ(DosSelectDrive('1'), DosError::InvalidDrive);
  ASSERT_EQ(DosChangeDir("WORK"), DosError::None);
  EXPECT_EQ(DosCurrentDir(), Scratch.Path + "/work");
  // A failed change leaves the current directory where it was. The path reported at the start is a
  // host path with forward slashes, and DosChangeDir takes it back unchanged.
  EXPECT_EQ(DosChangeDir("NOWHERE"), DosError::PathNotFound);
  EXPECT_EQ(DosCurrentDir(), Scratch.Path + "/work");
  ASSERT_EQ(DosChangeDir(start), DosError::None);
  EXPECT_EQ(DosCurrentDir(), start);
}

// Stamps are local time: a zone away from UTC, with summer time, shows a mix-up with UTC.
class DosStampTest : public DosFilesTest {
 protected:
  void SetUp() override {
    DosFilesTest::SetUp();
    // The value is copied because a later setenv may invalidate the pointer from getenv. HadTz is
    // kept apart since an empty TZ and an unset one mean different zones, and TearDown must bring
    // back the right one of the two.
    if (const char* tz = std::getenv("TZ")) OldTz = tz;
    HadTz = std::getenv("TZ") != nullptr;
    // The rule puts local time 5 hours behind UTC, and 4 hours from the second Sunday of March to
    // the first Sunday of November. tzset has to follow, because localtime_r is not required to
    // notice a changed TZ by itself.
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    tzset();
  }
  void TearDown() override {
    if (HadTz) {
      setenv("TZ", OldTz.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    DosFilesTest::TearDown();
  }
  std::string OldTz;
  bool HadTz = false;
};

// Packs a local date and time the DOS way.
std::uint32_t Pack(int year, int month, int day, int hour, int minute, int second) {
  // The year since 1980 takes the top 7 bits, then come 4 bits of month and 5 of day; the time has
  // 5 bits of hour, 6 of minute and 5 of halved seconds. For 22 November 1992, 15:00:40, the date
  // is 0x1800 + 0x160 + 0x16 = 0x1976 and the time 0x7800 + 0 + 0x14 = 0x7814, together
  // 0x19767814. An odd second loses one.
  const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const auto time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

TEST_F(DosStampTest, StampIsLocalTimeAndStaysAfterTheClose) {
  DosHandle handle = NoHandle;
  ASSERT_EQ(DosCreate("stamped.txt", handle), DosError::None);
  // A write on the host moves the modification time, so a stamp set before the last write has to
  // be kept through it and still stand after the close.
  EXPECT_EQ(DosSetFileStamp(handle, 0x19767814u), DosError::None);
  std::uint32_t put = 0;
  EXPECT_EQ(DosWrite(handle, "late", 4, put), DosError::None);  // must not move the stamp
  EXPECT_EQ(DosClose(handle), DosError::None);

  struct stat st {};
  ASSERT_EQ(stat("stamped.txt", &st), 0);
  std::tm local{};
  ASSERT_NE(localtime_r(&st.st_mtim.tv_sec, &local), nullptr);
  EXPECT_EQ(local.tm_year + 1900, 1992);
  EXPECT_EQ(local.tm_mon + 1, 11);
  EXPECT_EQ(local.tm_mday, 22);
  EXPECT_EQ(local.tm_hour, 15);
  EXPECT_EQ(local.tm_min, 0);
  EXPECT_EQ(local.tm_sec, 40);
  EXPECT_EQ(st.st_atim.tv_sec, st.st_mtim.tv_sec);
}

TEST_F(DosStampTest, StampRoundTrips) {
  // The rows cover the ends of the range: 1980 has year bits of 0, and 2107 has all seven set,
  // giving 0xFF9FBF7D, which needs an unsigned type and a host time beyond 32 signed bits. The
  // seconds are even, so halving them loses nothing and the stamps can be compared exactly.
  const std::uint32_t stamps[] = {
      0x19767814u,
      Pack(1980, 1, 1, 0, 0, 0),
      Pack(1999, 7, 15, 12, 34, 56),  // summer time where the zone has it
      Pack(2024, 2, 29, 23, 59, 58),
      Pack(2107, 12, 31, 23, 59, 58),
  };
  for (const std::uint32_t stamp : stamps) {
    SCOPED_TRACE(stamp);
    DosHandle handle = NoHandle;
    ASSERT_EQ(DosCreate("round.txt", handle), DosError::None);
    ASSERT_EQ(DosSetFileStamp(handle, stamp), DosError::None);
    ASSERT_EQ(DosClose(handle), DosError::None);
    // Opening the file again makes the stamp come from the file, not from anything remembered with
    // the handle that set it.
    ASSERT_EQ(DosOpen("round.txt", DosAccess::Read, handle), DosError::None);
    std::uint32_t back = 0;
    EXPECT_EQ(DosGetFileStamp(handle, back), DosError::None);
    EXPECT_EQ(back, stamp);
    EXPECT_EQ(DosClose(handle), DosError::None);
  }
}

TEST_F(DosFilesTest, AFullDiskShowsAsAShortWrite) {
  DosHandle handle = NoHandle;
  // DosOpen takes regular files only; the create of a device name opens the device.
  if (DosCreate("/dev/full", handle) != DosError::None) {
    GTEST_SKIP() << "no /dev/full on this host";
  }
  // The count starts at 99 so that the 0 below proves it was set. A full disk is reported as
  // success with fewer bytes than asked, so callers must compare the count and not rely on the
  // result alone.
  std::uint32_t put = 99;
  EXPECT_EQ(DosWrite(handle, "abc", 3, put), DosError::None);
  EXPECT_EQ(put, 0u);
  EXPECT_EQ(DosClose(handle), DosError::None);
}

TEST_F(DosFilesTest, FaultSwitchFailsTheNthCallOnly) {
  // A plan names an operation, the number of the call that fails, and the host error it fails
  // with. Calls are numbered separately for each operation, and two plans for Write stand side by
  // side: the second call meets a full disk, the fourth an input/output error.
  PlanFault(FileOp::Write, 2, ENOSPC);
  PlanFault(FileOp::Open, 1, EACCES);
  PlanFault(FileOp::Read, 2, EIO);
  PlanFault(FileOp::Write, 4, EIO);

  DosHandle handle = NoHandle;
  // A create does not count as an Open. The plan for the first Open therefore waits for the
  // DosOpen further down, and the count of Open calls ends at 2.
  ASSERT_EQ(DosCreate("f.txt", handle), DosError::None);
  std::uint32_t put = 0;
  EXPECT_EQ(DosWrite(handle, "one", 3, put), DosError::None);
  EXPECT_EQ(put, 3u);
  EXPECT_EQ(DosWrite(handle, "two", 3, put), DosError::None);
  EXPECT_EQ(put, 0u);  // stored nothing
  EXPECT_EQ(DosWrite(handle, "six", 3, put), DosError::None);
  EXPECT_EQ(put, 3u);
  EXPECT_EQ(DosWrite(handle, "ten", 3, put), DosError::WriteFault);
  EXPECT_EQ(DosClose(handle), DosError::None);
  // The second and fourth writes stored nothing, so "one" is followed directly by "six". Failed
  // calls still count, which makes 4.
  EXPECT_EQ(ReadHostFile("f.txt"), "onesix");
  EXPECT_EQ(FileOpCalls(FileOp::Write), 4);

  EXPECT_EQ(DosOpen("f.txt", DosAccess::Read, handle), DosError::AccessDenied);
  ASSERT_EQ(DosOpen("f.txt", DosAccess::Read, handle), DosError::None);
  char buffer[4];
  std::uint32_t got = 0;
  EXPECT_EQ(DosRead(handle, buffer, 3, got), DosError::None);
  EXPECT_EQ(DosRead(handle, buffer, 3, got), DosError::ReadFault);
  EXPECT_EQ(DosRead(handle, buffer, 3, got), DosError::None);
  EXPECT_EQ(std::string(buffer, got), "six");  // the failed read moved nothing
  EXPECT_EQ(DosClose(handle), DosError::None);
  EXPECT_EQ(FileOpCalls(FileOp::Open), 2);

  // Clearing drops the plans and sets the counts back to 0, so the plans below number their calls
  // from 1 again.
  ClearFaults();
  EXPECT_EQ(FileOpCalls(FileOp::Write), 0);
  PlanFault(FileOp::MakeDir, 1, ENOSPC);
  PlanFault(FileOp::Rename, 1, EIO);
  PlanFault(FileOp::FindFirst, 1, ENOENT);
  // For a directory a full disk is an error, unlike for a write, where the short count tells it.
  EXPECT_EQ(DosMakeDir("D"), DosError::DiskFull);
  EXPECT_FALSE(HostFileExists("D"));
  EXPECT_TRUE(Failed(DosRename("f.txt", "g.txt")));
  EXPECT_TRUE(HostFileExists("f.txt"));
  FindResult found;
  EXPECT_TRUE(Failed(DosFindFirst("F.TXT", 0x3F, found)));
  EXPECT_EQ(DosFindFirst("F.TXT", 0x3F, found), DosError::None);
}

}  // namespace
