// zevpack extract as a packager runs it: the files list shows, given back byte for byte with
// their dates, and nothing written from a packet with a fault or through a link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/zevpack_run.h"

namespace fs = std::filesystem;

namespace {

// The README's order, which is not the installer's: the files come back as they were packed.
const std::vector<std::string> PackOrder = {"BDL.ZEV",  "ZEV.CTL",     "HAT.ZEV",
                                            "FOOT.ZEV", "README.ZEV",  "TITLE.ZEV",
                                            "NEWS.ZEV", "CONVERT.EXE", "ZEV.EXE"};

std::string Package(const std::string& name) {
  return ReadHostFile(std::string(ZEV_SOURCE_DIR) + "/package/" + name);
}

struct Row {
  std::string Name;
  long Offset = 0;
  long Size = 0;
  std::string When;  // "YYYY-MM-DD  HH:MM:SS"
};

std::vector<Row> ListedRows(const std::string& listing) {
  std::vector<Row> rows;
  const std::vector<std::string> lines = OutputLines(listing);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    char name[16] = {}, date[16] = {}, time[16] = {};
    Row row;
    if (std::sscanf(lines[k].c_str(), "%15s %ld %ld %15s %15s", name, &row.Offset, &row.Size, date,
                    time) != 5) {
      continue;
    }
    row.Name = name;
    row.When = std::string(date) + "  " + time;
    rows.push_back(row);
  }
  return rows;
}

// A host modification time as list shows the stamp it makes.
std::string StampText(std::time_t when) {
  std::uint32_t stamp = 0;
  if (!StampFromHostTime(when, stamp)) return "no stamp";
  const DosDateTime fields = UnpackDosStamp(stamp);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d  %02d:%02d:%02d", fields.Year, fields.Month,
                fields.Day, fields.Hour, fields.Minute, fields.Second);
  return text;
}

void SetModified(const std::string& path, std::time_t when) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names = HostListing(dir);
  names.erase(".");
  names.erase("..");
  return names;
}

// A time zone for the test and the programs it runs, so that a date taken in another zone
// than the local one would show.
struct Zone {
  explicit Zone(const char* tz) {
    if (const char* old = std::getenv("TZ")) Old = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~Zone() {
    if (Old.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", Old.c_str(), 1);
    }
    tzset();
  }
  std::string Old;
};

// The sample package, each file with a date of its own, packed in PackOrder.
struct BuiltInstaller {
  BuiltInstaller() {
    std::time_t when = 725000000;  // 1992
    for (const std::string& name : PackOrder) {
      SetModified(name, when);
      when += 40 * 86400 + 3 * 3600 + 61;  // odd seconds too, which the stamp rounds down
    }
    std::vector<std::string> build = {"build", "--stub", Stub, "ZEV210.EXE"};
    build.insert(build.end(), PackOrder.begin(), PackOrder.end());
    Built = Zev(build);
  }
  PackageDir Files;
  ProgramRun Built;
};

TEST(ZevpackExtract, GivesBackEveryFileListShowsByteForByteWithItsDate) {
  const Zone zone("ZVT-3");  // three hours east of UTC, all year
  BuiltInstaller installer;
  ASSERT_EQ(installer.Built.Status, 0) << Shown(installer.Built);
  const std::string built = ReadHostFile("ZEV210.EXE");
  const ProgramRun list = Zev({"list", "ZEV210.EXE"});
  ASSERT_EQ(list.Status, 0) << Shown(list);
  const std::vector<Row> rows = ListedRows(list.Out);
  ASSERT_EQ(rows.size(), PackOrder.size()) << list.Out;
  const ProgramRun check = Zev({"check", "ZEV210.EXE"});
  const std::size_t dataFrom = check.Out.rfind("data from ");
  ASSERT_NE(dataFrom, std::string::npos) << Shown(check);
  const long dataStart = std::stol(check.Out.substr(dataFrom + 10));

  // Into a directory named, and into the current one when none is.
  fs::create_directory("OUT");
  fs::create_directory("HERE");
  const struct {
    const char* Dir;  // where the files go
    const char* Cwd;  // where extract runs
    std::vector<std::string> Args;
  } cases[] = {{"OUT", ".", {"extract", "ZEV210.EXE", "OUT"}},
               {"HERE", "HERE", {"extract", "--", "../ZEV210.EXE"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Dir);
    ASSERT_EQ(chdir(c.Cwd), 0);
    const ProgramRun run = Zev(c.Args);
    ASSERT_EQ(chdir(installer.Files.Scratch.Path.c_str()), 0);
    EXPECT_EQ(run.Status, 0) << Shown(run);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "");

    std::set<std::string> listed;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const Row& row = rows[k];
      SCOPED_TRACE(row.Name);
      listed.insert(row.Name);
      EXPECT_EQ(row.Name, PackOrder[k]);
      const std::string path = std::string(c.Dir) + "/" + row.Name;
      const std::string contents = ReadHostFile(path);
      EXPECT_EQ(static_cast<long>(contents.size()), row.Size);
      EXPECT_EQ(contents, Package(row.Name)) << "what went in";
      EXPECT_EQ(contents, built.substr(static_cast<std::size_t>(dataStart + row.Offset),
                                       static_cast<std::size_t>(row.Size)))
          << "the bytes list points at";
      struct stat info {};
      ASSERT_EQ(lstat(path.c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(StampText(info.st_mtim.tv_sec), row.When);
    }
    EXPECT_EQ(Listing(c.Dir), listed) << "the listed files and nothing else";
  }

  // Built again from what came back, in list's order: the very same installer.
  fs::create_directory("AGAIN");
  ASSERT_EQ(chdir("OUT"), 0);
  std::vector<std::string> again = {"build", "--stub", Stub, "../AGAIN/ZEV210.EXE"};
  for (const Row& row : rows)
    again.push_back(row.Name);
  const ProgramRun rebuilt = Zev(again);
  ASSERT_EQ(chdir(".."), 0);
  EXPECT_EQ(rebuilt.Status, 0) << Shown(rebuilt);
  EXPECT_TRUE(ReadHostFile("AGAIN/ZEV210.EXE") == built) << "rebuilt bytes differ";
}

TEST(ZevpackExtract, FilesAreBornWithMode0644LessTheUmask) {
  BuiltInstaller installer;
  ASSERT_EQ(installer.Built.Status, 0) << Shown(installer.Built);
  const struct {
    mode_t Umask;
    mode_t Mode;
  } cases[] = {{022, 0644}, {0, 0644}, {027, 0640}, {077, 0600}, {0266, 0400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Umask));
    fs::remove_all("OUT");
    fs::create_directory("OUT");
    const mode_t before = umask(c.Umask);
    const ProgramRun run = Zev({"extract", "ZEV210.EXE", "OUT"});
    umask(before);
    EXPECT_EQ(run.Status, 0) << Shown(run);
    ASSERT_EQ(Listing("OUT").size(), PackOrder.size());
    for (const std::string& name : PackOrder) {
      struct stat info {};
      ASSERT_EQ(stat(("OUT/" + name).c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, c.Mode) << name;
    }
  }
}

// A packet with any fault check reports of its records writes nothing at all, though nine good
// files come before the bad one, and says what list says of it.
TEST(ZevpackExtract, APacketWithAFaultWritesNothingAndSaysWhatListSays) {
  ScratchDir scratch;
  constexpr std::uint32_t Stamp = 0x19767814;
  PacketEntry tooLong = MakeRecord("ABCDEFGHIJKL", Stamp);
  tooLong.NameLength = 13;
  PacketEntry negative = MakeRecord("X.TXT", Stamp);
  negative.Size = -1;
  PacketEntry pastEnd = MakeRecord("X.TXT", Stamp);
  pastEnd.Size = 2;
  const struct {
    const char* Label;
    PacketEntry Extra;  // the tenth record, behind the nine
    std::string Says;   // a piece of standard error
  } cases[] = {
      {"a parent path", MakeRecord("../X.TXT", Stamp), "record 10 (../X.TXT): bad name"},
      {"a parent path, DOS style", MakeRecord("..\\X.TXT", Stamp), "record 10 (..\\X.TXT): bad"},
      {"the parent itself", MakeRecord("..", Stamp), "record 10 (..): bad name"},
      {"a subdirectory", MakeRecord("SUB/X.TXT", Stamp), "record 10 (SUB/X.TXT): bad name"},
      {"a rooted path", MakeRecord("/X.TXT", Stamp), "record 10 (/X.TXT): bad name"},
      {"a drive", MakeRecord("C:X.TXT", Stamp), "record 10 (C:X.TXT): bad name"},
      {"lower case", MakeRecord("x.txt", Stamp), "record 10 (x.txt): bad name: lower case"},
      {"a hidden name", MakeRecord(".X", Stamp), "record 10 (.X): bad name"},
      {"a name twice", MakeRecord("ZEV.CTL", Stamp), "record 10 (ZEV.CTL): the name of record 2"},
      {"no date", MakeRecord("X.TXT", 0), "record 10 (X.TXT): the date and time 1980-00-00"},
      {"a name too long", tooLong, "record 10 (ABCDEFGHIJKL): name length 13 is above 12"},
      {"a negative size", negative, "record 10 (X.TXT): size -1 is negative"},
      {"contents past the end", pastEnd, "record 10 (X.TXT): contents end at byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    std::vector<PacketEntry> records;
    for (const std::string& name : Nine())
      records.push_back(MakeRecord(name, Stamp));
    records.push_back(c.Extra);
    WriteHostFile("PACKED.EXE", HandPacket(records, "x"));
    fs::remove_all("OUT");
    fs::create_directories("OUT/SUB");  // where a name with a directory would lead
    const std::set<std::string> before = Listing(".");

    const ProgramRun list = Zev({"list", "--offset", HandOffset, "PACKED.EXE"});
    const ProgramRun run = Zev({"extract", "--offset", HandOffset, "PACKED.EXE", "OUT"});
    EXPECT_EQ(run.Status, 1) << Shown(run);
    EXPECT_EQ(run.Out, "") << Shown(run);
    EXPECT_TRUE(Has(run.Err, "zevpack: PACKED.EXE: " + c.Says)) << Shown(run);
    EXPECT_EQ(run.Err, list.Err) << Shown(list);
    EXPECT_EQ(Listing("OUT"), std::set<std::string>{"SUB"}) << "nothing written";
    EXPECT_TRUE(Listing("OUT/SUB").empty());
    EXPECT_EQ(Listing("."), before);
  }
}

// What is in the way at a file's name: refused before anything is written, or with --force
// replaced by the file, a link included, whose target is never written.
TEST(ZevpackExtract, NeverReplacesAFileUnlessForcedNorWritesThroughALink) {
  BuiltInstaller installer;
  ASSERT_EQ(installer.Built.Status, 0) << Shown(installer.Built);
  enum class Kind { File, Link, DanglingLink, Directory };
  const struct {
    const char* Label;
    Kind InTheWay;
    const char* Says;  // without --force
    bool Forced;       // --force gets past it
  } cases[] = {
      {"a file", Kind::File, "zevpack: OUT/README.ZEV exists; give --force to replace it", true},
      {"a link to a file", Kind::Link,
       "zevpack: OUT/README.ZEV is there already, as a symbolic link; give --force to replace it",
       true},
      {"a link to nowhere", Kind::DanglingLink,
       "zevpack: OUT/README.ZEV is there already, as a symbolic link; give --force to replace it",
       true},
      {"a directory", Kind::Directory,
       "zevpack: cannot extract OUT/README.ZEV: a directory of that name is there", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    fs::remove_all("OUT");
    fs::remove("NOWHERE");
    fs::create_directory("OUT");
    WriteHostFile("TARGET", "the link's target");
    switch (c.InTheWay) {
      case Kind::File:
        WriteHostFile("OUT/README.ZEV", "mine");
        break;
      case Kind::Link:
        fs::create_symlink("../TARGET", "OUT/README.ZEV");
        break;
      case Kind::DanglingLink:
        fs::create_symlink("../NOWHERE", "OUT/README.ZEV");
        break;
      case Kind::Directory:
        fs::create_directory("OUT/README.ZEV");
        break;
    }
    const fs::file_type kind = fs::symlink_status("OUT/README.ZEV").type();

    const ProgramRun refused = Zev({"extract", "ZEV210.EXE", "OUT"});
    EXPECT_EQ(refused.Status, 2) << Shown(refused);
    EXPECT_EQ(refused.Err, std::string(c.Says) + "\n");
    EXPECT_EQ(Listing("OUT"), std::set<std::string>{"README.ZEV"}) << "nothing else written";
    EXPECT_EQ(fs::symlink_status("OUT/README.ZEV").type(), kind);
    if (c.InTheWay == Kind::File) {
      EXPECT_EQ(ReadHostFile("OUT/README.ZEV"), "mine");
    }

    const ProgramRun forced = Zev({"extract", "--force", "ZEV210.EXE", "OUT"});
    EXPECT_EQ(forced.Status, c.Forced ? 0 : 2) << Shown(forced);
    if (c.Forced) {
      EXPECT_EQ(forced.Err, "");
      EXPECT_EQ(fs::symlink_status("OUT/README.ZEV").type(), fs::file_type::regular);
      EXPECT_EQ(ReadHostFile("OUT/README.ZEV"), Package("README.ZEV"));
      EXPECT_EQ(Listing("OUT"), std::set<std::string>(PackOrder.begin(), PackOrder.end()))
          << "no temporary file left";
    } else {
      EXPECT_EQ(forced.Err, std::string(c.Says) + "\n");
      EXPECT_EQ(Listing("OUT"), std::set<std::string>{"README.ZEV"});
    }
    EXPECT_EQ(ReadHostFile("TARGET"), "the link's target");
    EXPECT_FALSE(fs::exists(fs::symlink_status("NOWHERE")));
  }
}

// The directory itself is never taken through a link, even with --force.
TEST(ZevpackExtract, RefusesADirectoryThatIsALink) {
  BuiltInstaller installer;
  ASSERT_EQ(installer.Built.Status, 0) << Shown(installer.Built);
  fs::create_directory("REAL");
  fs::create_directory_symlink("REAL", "LINKED");
  for (const char* force : {"--", "--force"}) {
    SCOPED_TRACE(force);
    const ProgramRun run = Zev({"extract", force, "ZEV210.EXE", "LINKED"});
    EXPECT_EQ(run.Status, 2) << Shown(run);
    EXPECT_EQ(run.Err,
              "zevpack: cannot extract into LINKED: it is a symbolic link; name the directory it "
              "leads to\n");
    EXPECT_TRUE(Listing("REAL").empty());
  }
}

}  // namespace
