// The rules a packet is held to: the names and dates build writes, the installer's nine files,
// and the faults check reports; and the directory read from a file without reading the rest.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "packet/packet_builder.h"
#include "tests/packet/packet_test_bench.h"
#include "tests/support/installer_run.h"

namespace {

// Packs a moment as DOS does: the date in the high word with years counted from 1980, the time in
// the low word with seconds halved, so odd seconds round down. Nothing is checked, which lets the
// tests build impossible moments: month 13, hour 24, minute 60 and second 60 (stored as 30) all
// fit their fields.
std::uint32_t Stamp(int year, int month, int day, int hour, int minute, int second) {
  const auto date = static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | day);
  const auto time = static_cast<std::uint32_t>(hour << 11 | minute << 5 | second / 2);
  return date << 16 | time;
}

// The high word 0x1976 splits into year 12, month 11 and day 22; the low word 0x7814 into hour 15,
// minute 0 and 20 pairs of seconds.
constexpr std::uint32_t GoodStamp = 0x19767814;  // 15:00:40 on 22 November 1992

std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines)
    all += line + "\n";
  return all;
}

// An empty reason means the name is good. A separator or a colon is reported as a directory or
// drive even where the name breaks other rules too, as "../X.TXT" does; ".." alone has neither and
// fails on its 8.3 form.
TEST(PacketNameFault, SaysWhyANameIsNoPacketName) {
  const struct {
    const char* Name;
    const char* Says;  // a piece of the reason; empty for a good name
  } cases[] = {
      {"ZEV.EXE", ""},
      {"README.ZEV", ""},
      {"..\\X.TXT", "without a directory or drive"},
      {"../X.TXT", "without a directory or drive"},
      {"\\ETC\\X", "without a directory or drive"},
      {"C:X", "without a directory or drive"},
      {"SUB/X.TXT", "without a directory or drive"},
      {"zev.exe", "lower case"},
      {"Zev.Exe", "lower case"},
      {"", "empty"},
      {"ABCDEFGHI.TXT", "8.3"},
      {"A.B.C", "8.3"},
      {"TWO WORD.ZEV", "8.3"},
      {"..", "8.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string fault = PacketNameFault(c.Name);
    EXPECT_EQ(fault.empty(), *c.Says == '\0') << fault;
    // Finding an empty string always succeeds, so for good names the check above does the work.
    EXPECT_NE(fault.find(c.Says), std::string::npos) << fault;
    EXPECT_EQ(ValidPacketName(c.Name), fault.empty());
  }
}

// The year field has seven bits, so 1980 plus 127 makes 2107 the last year. 2000 is a leap year
// because it divides by 400; 2100 divides by 100 but not by 400 and is not. A stamp of zero fails
// because its month and day are both 0.
TEST(ValidPacketStamp, TakesRealDatesAndTimesOnly) {
  const struct {
    const char* Label;
    std::uint32_t Stamp;
    bool Valid;
  } cases[] = {
      {"the shipped stamp", GoodStamp, true},
      {"the first moment", Stamp(1980, 1, 1, 0, 0, 0), true},
      {"the last moment", Stamp(2107, 12, 31, 23, 59, 58), true},
      {"a leap day", Stamp(1992, 2, 29, 12, 0, 0), true},
      {"a leap day of 2000", Stamp(2000, 2, 29, 12, 0, 0), true},
      {"zero, listed as 1980-00-00", 0, false},
      {"day 0", Stamp(1993, 2, 0, 12, 0, 0), false},
      {"month 0", Stamp(1993, 0, 12, 12, 0, 0), false},
      {"month 13", Stamp(1993, 13, 12, 12, 0, 0), false},
      {"29 February of a common year", Stamp(1993, 2, 29, 12, 0, 0), false},
      {"29 February 2100", Stamp(2100, 2, 29, 12, 0, 0), false},
      {"31 April", Stamp(1993, 4, 31, 12, 0, 0), false},
      {"hour 24", Stamp(1993, 2, 12, 24, 0, 0), false},
      {"minute 60", Stamp(1993, 2, 12, 12, 60, 0), false},
      {"second 60", Stamp(1993, 2, 12, 12, 0, 60), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(ValidPacketStamp(c.Stamp), c.Valid);
  }
}

std::vector<std::string> Nine() {
  return {InstallerFileNames.begin(), InstallerFileNames.end()};
}

// Missing names come in the installer's order and unread ones in the order given. The order of the
// packet itself is no fault. Names are compared exactly, so "zev.exe" counts as unread and leaves
// ZEV.EXE missing.
TEST(CheckFileSet, NamesTheMissingAndTheUnreadFiles) {
  std::vector<std::string> eight = Nine();
  eight.erase(std::find(eight.begin(), eight.end(), "CONVERT.EXE"));
  const std::vector<std::string> nine = Nine();
  const std::vector<std::string> reversed(nine.rbegin(), nine.rend());
  std::vector<std::string> ninePlusOne = Nine();
  ninePlusOne.insert(ninePlusOne.begin() + 3, "HELLO.TXT");
  const struct {
    const char* Label;
    std::vector<std::string> Names;
    std::vector<std::string> Missing;
    std::vector<std::string> Unread;
  } cases[] = {
      {"the nine", Nine(), {}, {}},
      {"the nine in another order", reversed, {}, {}},
      {"eight of them", eight, {"CONVERT.EXE"}, {}},
      {"the nine and one more", ninePlusOne, {}, {"HELLO.TXT"}},
      {"none of them",
       {"HELLO.TXT", "NOTES.DOC", "DATA.BIN"},
       Nine(),
       {"HELLO.TXT", "NOTES.DOC", "DATA.BIN"}},
      {"a lower-case name", {"zev.exe"}, Nine(), {"zev.exe"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    const FileSetFaults faults = CheckFileSet(c.Names);
    EXPECT_EQ(faults.Missing, c.Missing);
    EXPECT_EQ(faults.Unread, c.Unread);
    const std::vector<std::string> lines = FileSetMessages(faults);
    // Each kind of fault gets one line however many names it covers, and the missing ones come
    // first. That is why the first line is searched for missing names and the last for unread
    // ones; with only one kind they are the same line.
    ASSERT_EQ(lines.size(), (c.Missing.empty() ? 0u : 1u) + (c.Unread.empty() ? 0u : 1u))
        << Lines(lines);
    for (const std::string& name : c.Missing)
      EXPECT_NE(lines[0].find(name), std::string::npos) << lines[0];
    for (const std::string& name : c.Unread)
      EXPECT_NE(lines.back().find(name), std::string::npos) << lines.back();
  }
}

// The packer's list of names is the installer's: a full installation from an empty packet asks
// for exactly these, each reported missing.
TEST(InstallerFileNames, AreTheNamesAFullInstallationAsksFor) {
  ScratchDir scratch;
  unsetenv("RA");
  unsetenv("FD");
  // The packet directory starts right after MyExeSize bytes of program, here filler. Its single
  // empty record marks the end, so the packet holds no files and each request is reported as
  // missing.
  WriteHostFile("ZEV210.EXE", std::string(MyExeSize, 'M') + DirectoryBytes({PacketEntry{}}));
  const InstallerRun run = RunInstallerHeadless(AgreeableOperator);
  ASSERT_EQ(run.ExitCode, 0) << run.FinalScreen;
  std::set<std::string> asked;
  const std::string before = "Writing ";
  const std::string after = " - no such file in packet!";
  for (const std::string& text : ReportTexts(run)) {
    // The length is tested first: without it, a text shorter than the ending would make the
    // subtraction wrap round, and a short one could match both pieces with the same characters.
    if (text.size() <= before.size() + after.size() || text.rfind(before, 0) != 0 ||
        text.compare(text.size() - after.size(), after.size(), after) != 0) {
      continue;
    }
    const std::string name = text.substr(before.size(), text.size() - before.size() - after.size());
    if (name.find('\\') == std::string::npos) asked.insert(name);  // not an example copy
  }
  // Comparing sets ignores the order of the requests and any repeats, but fails on a name too many
  // as well as on one too few.
  EXPECT_EQ(asked, std::set<std::string>(InstallerFileNames.begin(), InstallerFileNames.end()))
      << Lines(ReportTexts(run));
}

// Each case puts one bad record behind a good one and expects exactly one problem, so a fault
// reported twice or a false alarm on the good record fails too. Records are numbered from 1 in the
// messages.
TEST(PacketProblems, ReportsEachNameAndDateBuildWouldNeverWrite) {
  const struct {
    const char* Label;
    std::vector<PacketEntry> Records;  // behind a sound first record, ZEV.EXE
    const char* Says;                  // a piece of the one problem expected
  } cases[] = {
      {"a parent path", {MakeEntry("..\\X.TXT", 0, 1, GoodStamp)}, "record 2 (..\\X.TXT): bad"},
      {"a parent path, host style", {MakeEntry("../X.TXT", 0, 1, GoodStamp)}, "record 2 (../X"},
      {"a rooted path", {MakeEntry("\\ETC\\X", 0, 1, GoodStamp)}, "without a directory"},
      {"a drive", {MakeEntry("C:X", 0, 1, GoodStamp)}, "record 2 (C:X): bad name"},
      {"a subdirectory", {MakeEntry("SUB/X.TXT", 0, 1, GoodStamp)}, "without a directory"},
      {"lower case",
       {MakeEntry("zev.exe", 0, 1, GoodStamp)},
       "record 2 (zev.exe): bad name: lower"},
      {"the same name twice",
       {MakeEntry("ZEV.EXE", 0, 1, GoodStamp)},
       "the name of record 1 again"},
      {"date 0", {MakeEntry("DATE0.ZEV", 0, 1, 0)}, "1980-00-00  00:00:00 are no date"},
      {"31 April", {MakeEntry("APRIL.ZEV", 0, 1, Stamp(1993, 4, 31, 1, 2, 4))}, "1993-04-31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    PacketDirectory dir;
    dir.Entries[0] = MakeEntry("ZEV.EXE", 0, 10, GoodStamp);
    std::copy(c.Records.begin(), c.Records.end(), dir.Entries.begin() + 1);
    // Count includes the empty record that ends the directory: one sound record, one from the case
    // and the end make 3.
    dir.Count = static_cast<std::uint8_t>(c.Records.size() + 2);
    dir.DataStart = 100;
    const std::vector<std::string> problems = PacketProblems(dir, 200);
    ASSERT_EQ(problems.size(), 1u) << Lines(problems);
    EXPECT_NE(problems[0].find(c.Says), std::string::npos) << problems[0];
    EXPECT_FALSE(PacketDamaged(dir, 200)) << "a name or a date is no damage to the layout";
    // The data starts at 100 and ZEV.EXE takes 10 bytes, so it ends at 110: inside a file of 200
    // bytes, but past the end of one of 105.
    EXPECT_TRUE(PacketDamaged(dir, 105)) << "ZEV.EXE now reaches past the end";
  }
}

// A record is never read either because the installer does not ask for its name or because an
// earlier record has the same one; a lookup stops at the first. The note names that earlier record
// by its number, here 2.
TEST(FormatPacketListing, MarksWhatTheInstallerNeverReads) {
  PacketDirectory dir;
  dir.Count = 4;
  // A zero stamp is listed field by field as 1980-00-00 and does not stop the listing.
  dir.Entries[0] = MakeEntry("HELLO.TXT", 0, 5, 0);
  dir.Entries[1] = MakeEntry("ZEV.CTL", 5, 7, GoodStamp);
  dir.Entries[2] = MakeEntry("ZEV.CTL", 12, 7, GoodStamp);
  const std::string listing = FormatPacketListing(dir);
  EXPECT_NE(listing.find("HELLO.TXT           0          5  1980-00-00  00:00:00  never read by "
                         "the installer\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("ZEV.CTL             5          7  1992-11-22  15:00:40\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("  never read: record 2 has this name\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Missing: ZEV.EXE, TITLE.ZEV"), std::string::npos) << listing;

  // With the nine names present once each, both the notes and the line of missing files must
  // disappear.
  std::vector<std::string> nine = Nine();
  for (std::size_t k = 0; k < nine.size(); ++k)
    dir.Entries[k] = MakeEntry(nine[k], 0, 0, GoodStamp);
  dir.Entries[9] = PacketEntry{};
  dir.Count = 10;
  const std::string whole = FormatPacketListing(dir);
  EXPECT_EQ(whole.find("never read"), std::string::npos) << whole;
  EXPECT_EQ(whole.find("Missing"), std::string::npos) << whole;
}

// The directory read from the file alone is the one the installer reads from the whole file.
TEST(ReadPacketDirectoryOf, ReadsWhatTheInstallerReads) {
  // Fifteen one-byte files, F0 to F14, are passed without the empty record that closes the
  // two-file directory below. The fifteen bytes placed behind them in the case are their data.
  std::vector<PacketEntry> fifteen;
  for (int i = 0; i < 15; ++i) {
    std::string name = "F";
    name += std::to_string(i);
    fifteen.push_back(MakeEntry(name, i, 1, GoodStamp));
  }
  // A.ZEV takes the first three data bytes and B.ZEV the two after them, which together are the
  // "abcde" at the end.
  const std::string two = DirectoryBytes({MakeEntry("A.ZEV", 0, 3, GoodStamp),
                                          MakeEntry("B.ZEV", 3, 2, 0), PacketEntry{}}) +
                          "abcde";
  const struct {
    const char* Label;
    std::string File;
    std::uint32_t Offset;
  } cases[] = {
      {"two files", PatternBytes(100, 1) + two, 100},
      {"fifteen files", PatternBytes(7, 2) + DirectoryBytes(fifteen) + PatternBytes(15, 3), 7},
      {"cut in the second record", PatternBytes(50, 4) + two.substr(0, 40), 50},
      {"the directory at the end of the file", PatternBytes(50, 5), 50},
      {"the offset past the end", PatternBytes(50, 6), 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    ScratchDir scratch;
    WriteHostFile("packet", c.File);
    const int fd = open("packet", O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string error;
    // A directory that is cut off, or an offset past the end of the file, is not a read error: the
    // message stays empty, and the result has to match what the scan of the whole file makes of
    // it.
    const PacketDirectory read = ReadPacketDirectoryOf(fd, c.File.size(), c.Offset, error);
    close(fd);
    EXPECT_EQ(error, "");
    const PacketDirectory scanned = ScanPacketDirectory(
        std::span(reinterpret_cast<const std::uint8_t*>(c.File.data()), c.File.size()), c.Offset);
    EXPECT_EQ(read.Count, scanned.Count);
    EXPECT_EQ(read.DataStart, scanned.DataStart);
    EXPECT_EQ(read.CutShort, scanned.CutShort);
    // All slots are compared, also those beyond Count, so stray bytes left in an unused entry
    // would show. Comparing the encoded form covers the fields of an entry in one step.
    for (std::size_t k = 0; k < MaxPacketEntries; ++k)
      EXPECT_EQ(EncodePacketEntry(read.Entries[k]), EncodePacketEntry(scanned.Entries[k])) << k;
  }
}

}  // namespace
