/*
 * Checks the path rules beneath the DOS file services with tables of inputs and expected answers.
 * Mapping a path and choosing between a missing file and a missing directory both depend on what
 * exists on the host, so those tests first build entries in a scratch directory that is also the
 * current one. Comparing names and checking their length need no files.
 */
#include "platform/dos/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

// The scratch directory's own path written the DOS way: drive, backslashes.
std::string AsDosPath(const std::string& host) {
  std::string dos = "C:" + host;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

TEST(HostPath, MapsDosPathsOntoTheHostTree) {
  ScratchDir scratch;
  WriteHostFile("zev.ctl", "x");
  ASSERT_EQ(mkdir("Bbs", 0777), 0);
  ASSERT_EQ(mkdir("Bbs/Sub", 0777), 0);
  WriteHostFile("Bbs/Sub/file.txt", "x");
  const std::string longName(79, 'x');
  WriteHostFile(longName, "x");

  struct Case {
    std::string Dos;
    std::string Host;
  };
  // An existing component takes the host's spelling; from the first missing one on, the text stays
  // as written, as in Bbs/MISSING/FILE.TXT. The drive letter is dropped, so C:NAME is relative
  // while C:\BBS starts at the host root. Dots are carried over and not resolved, and a trailing
  // backslash stays as a slash. If names were cut at 79 characters, the one ending in TAIL would
  // wrongly become longName.
  const Case cases[] = {
      {"ZEV.CTL", "zev.ctl"},
      {"zev.ctl", "zev.ctl"},
      {"Zev.Ctl", "zev.ctl"},
      {"NEW.TXT", "NEW.TXT"},  // a new name stays as written
      {"BBS\\SUB\\FILE.TXT", "Bbs/Sub/file.txt"},
      {"bbs/SUB\\File.txt", "Bbs/Sub/file.txt"},
      {"BBS\\SUB\\", "Bbs/Sub/"},
      {"BBS\\MISSING\\FILE.TXT", "Bbs/MISSING/FILE.TXT"},
      {"C:BBS\\SUB", "Bbs/Sub"},
      {"c:ZEV.CTL", "zev.ctl"},
      {"C:NAME", "NAME"},
      {".\\BBS\\..\\ZEV.CTL", "./Bbs/../zev.ctl"},
      {"C:\\BBS", "/BBS"},
      {"\\", "/"},
      {"C:\\", "/"},
      {AsDosPath(scratch.Path) + "\\BBS\\SUB", scratch.Path + "/Bbs/Sub"},
      {AsDosPath(scratch.Path) + "/ZEV.CTL", scratch.Path + "/zev.ctl"},
      // Never cut: a longer name is not the existing one it begins with.
      {std::string(79, 'X'), longName},
      {std::string(79, 'X') + "TAIL", std::string(79, 'X') + "TAIL"},
      {std::string(85, 'A'), std::string(85, 'A')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Dos);
    EXPECT_EQ(HostPath(c.Dos), c.Host);
  }
}

TEST(HostPath, ResolvesEveryMissingComponentWithoutCaseAgainstTheHost) {
  ScratchDir scratch;
  ASSERT_EQ(mkdir("example", 0777), 0);
  WriteHostFile("example/qx-zev.ctl", "control");
  // The mapped name must reach the real file, not just look plausible.
  EXPECT_EQ(ReadHostFile(HostPath("EXAMPLE\\QX-ZEV.CTL")), "control");
}

// Joined by appending: GCC 12 at -O3 warns of a false overlap in "text" + std::string.
std::string Cat(std::string head, const std::string& tail) {
  head += tail;
  return head;
}

TEST(DosNameFits, DosFormsHoldSeventyNineCharactersHostFormsWhatTheHostTakes) {
  struct Case {
    std::string Name;
    bool Fits;
  };
  // This makes 402 characters, far beyond the 79 of a DOS form, while both components stay within
  // the 255 bytes that Linux file systems commonly allow.
  const std::string deep = Cat(Cat("/", std::string(200, 'd')), Cat("/", std::string(200, 'e')));
  const Case cases[] = {
      {"", true},  // empty names are the callers' to refuse, as DOS does
      {std::string(79, 'A'), true},
      {std::string(80, 'A'), false},
      {Cat("C:", std::string(77, 'A')), true},
      {Cat("C:\\", std::string(77, 'A')), false},
      {Cat("ZEV\\", std::string(200, 'A')), false},
      {deep, true},
      {deep + "\\EXAMPLE\\QX-ZEV.CTL", true},
      {Cat("bbs/", std::string(120, 'z')), true},
      {std::string("ZEV\0.EXE", 8), false},  // the host would stop at the zero byte
      {Cat("/", std::string("ZEV\0.EXE", 8)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DosNameFits(c.Name), c.Fits);
  }
}

TEST(SameDosName, FoldsOnlyLatinLetters) {
  struct Case {
    std::string A;
    std::string B;
    bool Same;
  };
  // The bracket and the brace differ by 0x20, just as a capital and a small letter do, and so do
  // the two bytes above 0x7F. A comparison that merely ignored that bit would call these pairs
  // equal.
  const Case cases[] = {
      {"zev.ctl", "ZEV.CTL", true},
      {"Readme.Zev", "rEADME.zEV", true},
      {"a", "ab", false},
      {"file1", "file2", false},
      {"\xA0", "\x80", false},  // code page 866 letters keep their case
      {"[", "{", false},
      {"", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.A + " / " + c.B);
    EXPECT_EQ(SameDosName(c.A, c.B), c.Same);
  }
}

TEST(PathErrorFromErrno, TellsAMissingFileFromAMissingDirectory) {
  ScratchDir scratch;
  ASSERT_EQ(mkdir("dir", 0777), 0);
  WriteHostFile("plain", "x");
  struct Case {
    int Error;
    std::string Host;
    DosError Expected;
  };
  // ENOENT alone does not say what is missing, so the parent in the host path has to be looked at.
  // It must be a directory: plain exists but is a file, hence PathNotFound. A name without a slash
  // has the current directory as its parent. EACCES gives AccessDenied although dir/x does not
  // exist.
  const Case cases[] = {
      {ENOENT, "missing.txt", DosError::FileNotFound},
      {ENOENT, "dir/missing.txt", DosError::FileNotFound},
      {ENOENT, scratch.Path + "/dir/missing.txt", DosError::FileNotFound},
      {ENOENT, "nodir/missing.txt", DosError::PathNotFound},
      {ENOENT, "plain/missing.txt", DosError::PathNotFound},
      {ENOTDIR, "plain/missing.txt", DosError::PathNotFound},
      {EACCES, "dir/x", DosError::AccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Host);
    EXPECT_EQ(PathErrorFromErrno(c.Error, c.Host), c.Expected);
  }
}

}  // namespace
