/*
 * Checks how the directory of packed files is read from behind the executable, how names are
 * looked up in it and how damage is recognized. In most tests a bench lays out an installer file
 * from given bytes and opens it, which fills the shared PacketDir; lookups and writes then work
 * from that, so bench.Open has to come first. The same bytes are also scanned in memory, and both
 * ways must agree. Checking a single record needs neither file nor bench.
 */
#include "packet/packet_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/packet/packet_test_bench.h"

namespace {

// The upper half, 0x1976, is the date 1992-11-22 and the lower half, 0x7814, the time 15:00:40.
constexpr std::uint32_t Stamp = 0x19767814;

// Lays the files end to end: with a size of 40 the offsets run 0, 40, 80. A size of 0 puts them
// all at 0, which suits tests that have no data area.
std::vector<PacketEntry> Named(const std::vector<std::string>& names, std::int32_t size) {
  std::vector<PacketEntry> records;
  for (std::size_t i = 0; i < names.size(); ++i) {
    records.push_back(MakeEntry(names[i], static_cast<std::int32_t>(i) * size, size, Stamp));
  }
  return records;
}

const std::vector<std::string> ShippedNames = {"BDL.ZEV",  "ZEV.CTL",     "HAT.ZEV",
                                               "FOOT.ZEV", "README.ZEV",  "TITLE.ZEV",
                                               "NEWS.ZEV", "CONVERT.EXE", "ZEV.EXE"};

// Reading must stop at the first record with an empty name. The nine names and that record make
// ten, so the data area starts 10 * 25 = 250 bytes behind the executable.
TEST(ReadPacketDirectory, TakesRecordsUpToTheTerminatingOne) {
  PacketBench bench;
  const std::vector<PacketEntry> records = Named(ShippedNames, 40);
  // The second copy of the records lies behind the data, where a reader that searched on past the
  // terminator could take it for directory.
  bench.Open(DirectoryBytes(records) + DirectoryBytes({PacketEntry{}}) + PatternBytes(9 * 40, 1) +
             DirectoryBytes(records));  // look-alike records after

  EXPECT_EQ(PacketDir.Count, 10);
  EXPECT_EQ(PacketDir.DataStart, static_cast<std::int32_t>(MyExeSize + 250));
  EXPECT_FALSE(PacketDir.CutShort);
  for (std::size_t i = 0; i < ShippedNames.size(); ++i) {
    SCOPED_TRACE(ShippedNames[i]);
    EXPECT_EQ(FindPacketEntry(ShippedNames[i]), i + 1);
    EXPECT_EQ(PacketDir.Entries[i].Offset, records[i].Offset);
  }
  EXPECT_EQ(PacketDir.Entries[9].NameLength, 0);
}

TEST(ReadPacketDirectory, ReadsOneRecordPerRead) {
  PacketBench bench;
  bench.Open(Named(ShippedNames, 10), PatternBytes(90, 2));
  // Open cleared the counts after the read: read the directory once more and count.
  ReadPacketDirectory();
  // Nine files and the terminating record, each fetched by a read of its own.
  EXPECT_EQ(FileOpCalls(FileOp::Read), 10);
}

TEST(ReadPacketDirectory, FifteenRecordsNeedNoTerminator) {
  PacketBench bench;
  std::vector<std::string> names;
  for (int i = 0; i < 16; ++i)
    names.push_back("FILE" + std::to_string(i) + ".ZEV");
  // A sixteenth record stands where a terminator could; it must not be taken.
  std::vector<PacketEntry> records = Named(names, 300);
  const std::string data = PatternBytes(16 * 300, 3);
  const std::string directory = DirectoryBytes(records);
  // Fifteen records are 375 bytes, and the data follows at once. Reading a sixteenth record would
  // swallow its first 25 bytes.
  bench.Open(directory.substr(0, 15 * PacketEntryBytes) + data);

  EXPECT_EQ(PacketDir.Count, 15);
  EXPECT_EQ(PacketDir.DataStart, static_cast<std::int32_t>(MyExeSize + 375));
  EXPECT_EQ(FindPacketEntry("FILE15.ZEV"), 0);
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_EQ(FindPacketEntry(names[i]), i + 1);
    WriteFromPacket(names[i]);
    // Right contents for every file show that the data start is right too: one that was off by a
    // record would shift them all.
    EXPECT_EQ(ReadHostFile(bench.Dest(names[i])), data.substr(i * 300, 300));
  }
}

// A terminator in first place ends the directory, although a well-formed ZEV.CTL record comes
// right behind it.
TEST(ReadPacketDirectory, AnEmptyFirstRecordLeavesNothingToFind) {
  PacketBench bench;
  bench.Open(DirectoryBytes({PacketEntry{}}) + DirectoryBytes(Named({"ZEV.CTL"}, 10)) +
             PatternBytes(10, 4));

  EXPECT_EQ(PacketDir.Count, 1);
  EXPECT_EQ(PacketDir.DataStart, static_cast<std::int32_t>(MyExeSize + 25));
  EXPECT_EQ(FindPacketEntry("ZEV.CTL"), 0);
  // The terminating record has a name of length 0, yet asking for an empty name must not find it.
  EXPECT_EQ(FindPacketEntry(""), 0);
  WriteFromPacket("ZEV.CTL");
  ExpectWritingLine(14, "ZEV.CTL", "no such file in packet!", 0x31);
}

// When a name occurs twice the first record wins: ZEV.CTL gives 1, not 3. Case counts, and neither
// a shorter nor a longer name matches.
TEST(FindPacketEntry, ComparesWholeNamesExactly) {
  PacketBench bench;
  bench.Open(Named({"ZEV.CTL", "ZEV.EXE", "ZEV.CTL", "A"}, 5), PatternBytes(20, 5));
  const struct {
    const char* Name;
    int Number;
  } cases[] = {{"ZEV.CTL", 1}, {"ZEV.EXE", 2},  {"A", 4},      {"zev.ctl", 0}, {"Zev.Exe", 0},
               {"ZEV", 0},     {"ZEV.CTLX", 0}, {"ZEV.CT", 0}, {"", 0},        {"a", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FindPacketEntry(c.Name), c.Number);
  }
}

// A directory that the end of the file cuts short keeps its complete records, but nothing of
// it is written: the data area that should follow it is not there.
TEST(ReadPacketDirectory, ADirectoryCutShortIsReportedAsDamaged) {
  // With 25 bytes to a record, 50 bytes hold two whole ones, and 60 hold two and 10 bytes of the
  // third, which must not count.
  const struct {
    const char* Label;
    std::size_t Keep;  // bytes of the directory left in the file
    int Complete;
  } cases[] = {{"nothing after the executable", 0, 0},
               {"inside the first record", 24, 0},
               {"after two records", 50, 2},
               {"inside the third record", 60, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    PacketBench bench;
    bench.Open(DirectoryBytes(Named({"ZEV.CTL", "NEWS.ZEV", "HAT.ZEV"}, 0)).substr(0, c.Keep));

    EXPECT_TRUE(PacketDir.CutShort);
    EXPECT_EQ(PacketDir.Count, c.Complete);
    // Both files get the same message whether or not their record survived, because in a cut
    // directory a missing name proves nothing about the packet.
    WriteFromPacket("ZEV.CTL");
    WriteFromPacket("HAT.ZEV");
    ExpectWritingLine(14, "ZEV.CTL", "damaged in packet!", 0x31);
    ExpectWritingLine(15, "HAT.ZEV", "damaged in packet!", 0x31);
    EXPECT_FALSE(HostFileExists(bench.Dest("ZEV.CTL")));
    // Not even a create call may happen, which is stricter than finding no file afterwards.
    EXPECT_EQ(FileOpCalls(FileOp::Create), 0);
  }
}

TEST(ReadPacketDirectory, AFailedReadCutsTheDirectoryShort) {
  PacketBench bench;
  bench.Open(Named({"ZEV.CTL", "NEWS.ZEV"}, 4), PatternBytes(8, 6));
  // Planned after Open, so that the reading done there succeeds. In the second reading the first
  // record arrives and the next read fails, which leaves a count of 1.
  PlanFault(FileOp::Read, 2, EIO);
  ReadPacketDirectory();
  EXPECT_TRUE(PacketDir.CutShort);
  EXPECT_EQ(PacketDir.Count, 1);
  EXPECT_EQ(FindPacketEntry("ZEV.CTL"), 1);
}

// The scanner works on bytes in memory, the reader on the open file; for equal contents they must
// give equal directories, damaged ones included. A cut at 130 leaves five whole records and 5
// bytes of the sixth.
TEST(ScanPacketDirectory, AgreesWithTheReaderOnTheFile) {
  const std::vector<PacketEntry> records = Named(ShippedNames, 33);
  const std::string afterExecutable =
      DirectoryBytes(records) + DirectoryBytes({PacketEntry{}}) + PatternBytes(297, 7);
  const struct {
    const char* Label;
    std::size_t Keep;
  } cases[] = {{"whole", afterExecutable.size()}, {"cut in the directory", 130}, {"empty", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    PacketBench bench;
    const std::string kept = afterExecutable.substr(0, c.Keep);
    bench.Open(kept);
    // Filler of the executable's length puts the directory at the same position as in the bench's
    // file, so the DataStart values can be compared directly.
    const std::string file = std::string(MyExeSize, '\xEE') + kept;
    const PacketDirectory scanned = ScanPacketDirectory(
        std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), MyExeSize);
    EXPECT_EQ(scanned.Count, PacketDir.Count);
    EXPECT_EQ(scanned.DataStart, PacketDir.DataStart);
    EXPECT_EQ(scanned.CutShort, PacketDir.CutShort);
    for (int k = 0; k < scanned.Count; ++k) {
      EXPECT_EQ(EncodePacketEntry(scanned.Entries[k]), EncodePacketEntry(PacketDir.Entries[k]));
    }
  }
}

// A record may reach the end of the file but not pass it: 900 + 100 fits the 1000 bytes of data,
// 900 + 101 does not. The largest numbers add up to 4294967294, which overflows a signed 32-bit
// sum and could then look like a small or negative end.
TEST(CheckEntry, TellsEveryKindOfDamage) {
  const struct {
    const char* Label;
    std::uint8_t Length;
    std::int32_t Offset;
    std::int32_t Size;
    EntryDamage Expected;
  } cases[] = {
      {"sound", 7, 0, 100, EntryDamage::None},
      {"ending at the end of the file", 7, 900, 100, EntryDamage::None},
      {"empty at the very end", 7, 1000, 0, EntryDamage::None},
      {"twelve characters", 12, 0, 1, EntryDamage::None},
      {"thirteen characters", 13, 0, 1, EntryDamage::NameTooLong},
      {"negative offset", 7, -1, 1, EntryDamage::NegativeOffset},
      {"negative size", 7, 0, -1, EntryDamage::NegativeSize},
      {"one byte past the end", 7, 900, 101, EntryDamage::PastEnd},
      {"starting past the end", 7, 1001, 0, EntryDamage::PastEnd},
      {"largest numbers", 7, 2147483647, 2147483647, EntryDamage::PastEnd},
  };
  constexpr std::int64_t DataStart = 5000;
  constexpr std::uint64_t FileSize = 6000;  // 1000 bytes of data
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    PacketEntry entry = MakeEntry("ZEV.CTL", c.Offset, c.Size, Stamp);
    // Overrides the length that MakeEntry took from the name, so that 12 and 13 can be tried
    // without other names.
    entry.NameLength = c.Length;
    EXPECT_EQ(CheckEntry(entry, DataStart, FileSize), c.Expected);
  }
}

}  // namespace
