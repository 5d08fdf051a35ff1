// The packer's logic: names, assembling, building the installer file, inspecting packets.
#include "packet/packet_builder.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/packet/packet_test_bench.h"

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Views the string's bytes without copying them, so the span is good only while the string lives
// and stays unchanged. The callers here pass named strings, and a temporary would leave the span
// dangling once the full expression ends.
std::span<const std::uint8_t> View(const std::string& text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Turns a calendar date in the host's own time zone into a time_t. The tm fields count years from
// 1900 and months from 0, so November 1992 goes in as 92 and 10.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // -1 leaves it to mktime to find out whether summer time applies on that date. With 0, a July
  // time would come out an hour off in zones that have summer time.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// Sets both access and modification time. The ASSERT returns from this helper alone: the calling
// test is marked failed but runs on.
void SetModified(const std::string& path, std::time_t when) {
  const struct utimbuf times = {when, when};
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// Lists a directory's entries in byte order, so that two listings can be compared with ==. A
// directory that can't be opened yields an empty list, the same as an empty one.
std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* listing = opendir(dir.c_str());
  while (const dirent* entry = listing != nullptr ? readdir(listing) : nullptr) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (listing != nullptr) closedir(listing);
  // readdir promises no order, so without the sort equal directories could compare as different.
  std::sort(names.begin(), names.end());
  return names;
}

// A base of one to eight characters, then optionally one dot and an extension of one to three. A
// dot at either end, a second dot, lower case, blanks, wildcards, path separators and bytes above
// 0x7F are all refused.
TEST(ValidPacketName, AcceptsUpperCaseEightDotThreeOnly) {
  const struct {
    const char* Name;
    bool Valid;
  } cases[] = {
      {"ZEV.EXE", true},
      {"README.ZEV", true},
      {"CONVERT.EXE", true},
      {"A", true},
      {"ABCDEFGH.IJK", true},
      {"NO_EXT", true},
      {"$-#!.~@_", true},
      {"1992.TXT", true},
      {"", false},
      {"zev.exe", false},
      {"Zev.EXE", false},
      {"ABCDEFGHI.TXT", false},
      {"ABC.DEFG", false},
      {".ZEV", false},
      {"ZEV.", false},
      {"A.B.C", false},
      {"SUB\\ZEV.CTL", false},
      {"SUB/ZEV.CTL", false},
      {"TWO WORD.ZEV", false},
      {"STAR*.ZEV", false},
      {"Q?.ZEV", false},
      {"\x8E\x8F.ZEV", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ValidPacketName(c.Name), c.Valid);
  }
}

// Puts the packet behind a 1000-byte stub, then reads it back with the directory scanner. The
// empty file in the middle checks that a file without bytes still gets a record and doesn't
// disturb the offsets around it.
TEST(AssemblePacket, StoresTheFilesOneAfterAnotherInTheOrderGiven) {
  const std::vector<PacketInput> inputs = {
      {"BDL.ZEV", Bytes(PatternBytes(346, 1)), 0x19767814},
      {"EMPTY.ZEV", {}, 0x1A4E10F0},
      {"ZEV.CTL", Bytes(PatternBytes(7203, 2)), 0x1A4CAA83},
  };
  std::string error;
  const std::vector<std::uint8_t> packet = AssemblePacket(inputs, error);
  ASSERT_FALSE(packet.empty()) << error;
  const std::string stub = PatternBytes(1000, 3);
  std::string file = stub + std::string(packet.begin(), packet.end());

  // Three files make four records, because the terminating one counts too. At 25 bytes each, the
  // data area starts at 1000 + 100 = 1100.
  const PacketDirectory dir = ScanPacketDirectory(View(file), 1000);
  ASSERT_EQ(dir.Count, 4);
  EXPECT_FALSE(dir.CutShort);
  EXPECT_EQ(dir.DataStart, 1000 + 4 * 25);
  EXPECT_EQ(dir.Entries[3].NameLength, 0) << "the terminating record";
  EXPECT_EQ(EncodePacketEntry(dir.Entries[3]), EncodePacketEntry(PacketEntry{}));
  // Follows where each file should start: 0 for BDL.ZEV, 346 for EMPTY.ZEV and 346 again for
  // ZEV.CTL, since the empty file adds nothing.
  std::int32_t offset = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i].Name);
    const PacketEntry& entry = dir.Entries[i];
    EXPECT_EQ(EntryName(entry), inputs[i].Name);
    EXPECT_EQ(entry.Offset, offset);
    EXPECT_EQ(entry.Size, static_cast<std::int32_t>(inputs[i].Contents.size()));
    EXPECT_EQ(entry.Stamp, inputs[i].Stamp);
    // The unused tail of the name field has to be zero, not leftover bytes.
    for (std::size_t k = EntryName(entry).size(); k < entry.Name.size(); ++k) {
      EXPECT_EQ(entry.Name[k], '\0');
    }
    // Offsets count from the start of the data area, not from the start of the file or of the
    // packet.
    const auto from = file.begin() + dir.DataStart + entry.Offset;
    EXPECT_EQ(std::vector<std::uint8_t>(from, from + entry.Size), inputs[i].Contents);
    offset += entry.Size;
  }
  EXPECT_EQ(file.size(), static_cast<std::size_t>(dir.DataStart + offset)) << "nothing more";
  EXPECT_TRUE(PacketProblems(dir, file.size()).empty());
}

// Fifteen records are the most a directory holds, and a full one ends by its count alone. So the
// data starts at 15 * 25 = 375, where a terminator would have pushed it to 400.
TEST(AssemblePacket, FifteenFilesFillTheDirectoryWithoutATerminator) {
  std::vector<PacketInput> inputs;
  for (int i = 0; i < 15; ++i) {
    inputs.push_back({'F' + std::to_string(i), Bytes(PatternBytes(10, i)), 0x19767814});
  }
  std::string error;
  const std::vector<std::uint8_t> packet = AssemblePacket(inputs, error);
  ASSERT_EQ(packet.size(), 15 * 25 + 150u) << error;
  const PacketDirectory dir = ScanPacketDirectory(packet, 0);
  EXPECT_EQ(dir.Count, 15);
  EXPECT_EQ(dir.DataStart, 375);
  // Entry numbers count from 1, which leaves 0 free to mean "not found"; F14 is the fifteenth
  // file.
  EXPECT_EQ(FindEntryIn(dir, "F14"), 15);
}

// A refusal shows in two ways: the returned packet is empty and the error text says why. An empty
// vector can serve as the failure sign because even one empty file would need a directory record.
TEST(AssemblePacket, RefusesWhatNoPacketCanHold) {
  const std::vector<std::uint8_t> some = Bytes("abc");
  // The names F0 to F15 are valid and differ from each other, so the count is the one thing wrong
  // with this list.
  std::vector<PacketInput> sixteen;
  for (int i = 0; i < 16; ++i)
    sixteen.push_back({'F' + std::to_string(i), some, 0});
  const struct {
    const char* Label;
    std::vector<PacketInput> Inputs;
    const char* Says;  // a piece of the message
  } cases[] = {
      {"no files", {}, "no package files"},
      {"sixteen files", sixteen, "at most 15"},
      {"a lower-case name", {{"ZEV.CTL", some, 0}, {"news.zev", some, 0}}, "news.zev"},
      {"a name too long", {{"README.ZEVX", some, 0}}, "README.ZEVX"},
      {"a name twice", {{"ZEV.CTL", some, 0}, {"ZEV.CTL", some, 0}}, "twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    std::string error;
    EXPECT_TRUE(AssemblePacket(c.Inputs, error).empty());
    EXPECT_NE(error.find(c.Says), std::string::npos) << error;
  }
}

// The packed time keeps seconds halved, so an odd second reads back one lower: 59 is stored as 29
// and returns as 58. The first and last years, 1980 and 2107, are the ends of what seven bits
// counted from 1980 can hold.
TEST(StampFromHostTime, TakesLocalTimeInTwoSecondSteps) {
  const struct {
    int Year, Month, Day, Hour, Minute, Second;
    int StoredSecond;
  } cases[] = {{1992, 11, 22, 15, 0, 40, 40},
               {1993, 2, 14, 2, 10, 1, 0},
               {1980, 1, 1, 0, 0, 0, 0},
               {2107, 12, 31, 23, 59, 59, 58},
               {2024, 7, 1, 12, 34, 57, 56}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Year);
    std::uint32_t stamp = 0;
    ASSERT_TRUE(
        StampFromHostTime(LocalTime(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second), stamp));
    const DosDateTime when = UnpackDosStamp(stamp);
    EXPECT_EQ(when.Year, c.Year);
    EXPECT_EQ(when.Month, c.Month);
    EXPECT_EQ(when.Day, c.Day);
    EXPECT_EQ(when.Hour, c.Hour);
    EXPECT_EQ(when.Minute, c.Minute);
    EXPECT_EQ(when.Second, c.StoredSecond);
  }
  // Noon keeps both dates clearly outside the range: one is the last day before 1980, the other
  // the first day after 2107.
  std::uint32_t stamp = 0;
  EXPECT_FALSE(StampFromHostTime(LocalTime(1979, 12, 31, 12, 0, 0), stamp));
  EXPECT_FALSE(StampFromHostTime(LocalTime(2108, 1, 1, 12, 0, 0), stamp));
}

// The packer and the installer meet: a packet built from files is written back by the
// installer's own reader and writer with the same contents and dates.
TEST(BuildPacketFile, BuildsWhatTheInstallerWritesBack) {
  PacketBench bench;
  const std::string stub = bench.Scratch.Path + "/stub";
  WriteHostFile(stub, PatternBytes(MyExeSize, 9));
  // An unusual mode, so that the check on the output can't pass merely because new files happen to
  // get the same permissions by default.
  chmod(stub.c_str(), 0751);
  // The three cover an even second, an empty file and an odd second, 31, which the packet can't
  // keep.
  const struct {
    const char* Name;
    std::size_t Size;
    std::time_t When;
  } files[] = {{"BDL.ZEV", 346, LocalTime(1992, 11, 22, 15, 0, 40)},
               {"ZEV.CTL", 9000, LocalTime(1993, 2, 12, 21, 14, 6)},
               {"EMPTY.ZEV", 0, LocalTime(1993, 1, 17, 16, 22, 31)}};
  mkdir((bench.Scratch.Path + "/pkg").c_str(), 0777);
  // The packer gets whole paths, yet the installer later asks for bare names: the directory part
  // must not end up in the records.
  std::vector<std::string> paths;
  for (const auto& f : files) {
    const std::string path = bench.Scratch.Path + "/pkg/" + f.Name;
    // The size doubles as the pattern's seed, so the files differ in content as well as in length
    // and a mix-up would show.
    WriteHostFile(path, PatternBytes(f.Size, static_cast<unsigned>(f.Size)));
    SetModified(path, f.When);
    paths.push_back(path);
  }
  const std::string output = bench.Scratch.Path + "/ZEV210.EXE";

  std::string error;
  ASSERT_TRUE(BuildPacketFile(stub, output, paths, MyExeSize, error)) << error;

  const std::string built = ReadHostFile(output);
  // The packet is added behind the stub; the stub's own bytes have to come through unchanged.
  EXPECT_EQ(built.substr(0, MyExeSize), ReadHostFile(stub));
  struct stat st {};
  ASSERT_EQ(stat(output.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0751u) << "the stub's mode";
  // The whole listing is compared, so a stray file of any name would show. Byte order puts
  // upper-case names before lower-case ones.
  EXPECT_EQ(DirectoryNames(bench.Scratch.Path),
            (std::vector<std::string>{"T", "ZEV210.EXE", "pkg", "stub"}))
      << "no temporary file is left";

  // The order matters here. ReadPacketDirectory takes no arguments: it reads through
  // InstallerFile, which must be open, and leaves its result in PacketDir, from which
  // WriteFromPacket then works.
  ASSERT_EQ(DosOpen(output, DosAccess::Read, InstallerFile), DosError::None);
  ReadPacketDirectory();
  EXPECT_EQ(PacketDir.Count, 4);
  for (const auto& f : files) {
    SCOPED_TRACE(f.Name);
    WriteFromPacket(f.Name);
    EXPECT_EQ(ReadHostFile(bench.Dest(f.Name)),
              ReadHostFile(bench.Scratch.Path + "/pkg/" + f.Name));
    struct stat written {};
    ASSERT_EQ(stat(bench.Dest(f.Name).c_str(), &written), 0);
    // Taking off When % 2 gives the even second below: 16:22:31 comes back as 16:22:30, while the
    // even times stay as they were.
    EXPECT_EQ(written.st_mtim.tv_sec, f.When - f.When % 2) << "odd seconds go down";
  }
}

// Each case breaks one thing in an otherwise good build, then checks that the call fails with a
// fitting message and that the files on disk are as before. This includes an output that would
// overwrite one of the build's own inputs.
TEST(BuildPacketFile, LeavesNothingBehindOnFailure) {
  const struct {
    const char* Label;
    std::vector<std::string> Files;  // relative to the scratch directory
    bool StubThere;
    std::uint32_t Offset;  // expected stub size
    const char* Output;
    const char* Says;
  } cases[] = {
      {"a missing package file",
       {"pkg/ZEV.CTL", "pkg/GONE.ZEV"},
       true,
       64,
       "ZEV210.EXE",
       "GONE.ZEV"},
      {"a lower-case file name", {"pkg/lower.zev"}, true, 64, "ZEV210.EXE", "lower.zev"},
      {"a missing stub", {"pkg/ZEV.CTL"}, false, 64, "ZEV210.EXE", "stub"},
      {"a stub of another size", {"pkg/ZEV.CTL"}, true, 65, "ZEV210.EXE", "64 bytes"},
      {"a date before 1980", {"pkg/OLD.ZEV"}, true, 64, "ZEV210.EXE", "OLD.ZEV"},
      {"a directory as a file", {"pkg/SUB.DIR"}, true, 64, "ZEV210.EXE", "SUB.DIR"},
      {"the output is a package file",
       {"pkg/ZEV.CTL"},
       true,
       64,
       "pkg/ZEV.CTL",
       "is the package file pkg/ZEV.CTL"},
      {"the output is the stub", {"pkg/ZEV.CTL"}, true, 64, "stub", "is the stub itself"},
      {"the output's directory is missing",
       {"pkg/ZEV.CTL"},
       true,
       64,
       "gone/ZEV210.EXE",
       "the directory gone does not exist"},
      {"the output's directory is a file",
       {"pkg/ZEV.CTL"},
       true,
       64,
       "pkg/ZEV.CTL/ZEV210.EXE",
       "pkg/ZEV.CTL is not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    // A fresh directory for each case, so that nothing one case leaves can affect the next. The
    // relative paths below have to resolve inside it, as the listings look there through
    // scratch.Path.
    ScratchDir scratch;
    mkdir("pkg", 0777);
    mkdir("pkg/SUB.DIR", 0777);
    WriteHostFile("pkg/ZEV.CTL", "control");
    WriteHostFile("pkg/lower.zev", "lower");
    WriteHostFile("pkg/OLD.ZEV", "old");
    SetModified("pkg/OLD.ZEV", LocalTime(1975, 6, 1, 12, 0, 0));
    // 64 bytes is what the cases expect, except the one that passes 65 to provoke the size
    // mismatch.
    if (c.StubThere) WriteHostFile("stub", std::string(64, 'S'));
    // An earlier output is already in place. A build that emptied or replaced it before finding
    // the fault would be caught below.
    WriteHostFile("ZEV210.EXE", "the previous build");
    const std::vector<std::string> before = DirectoryNames(scratch.Path);
    const std::vector<std::string> packageBefore = DirectoryNames(scratch.Path + "/pkg");

    std::string error;
    EXPECT_FALSE(BuildPacketFile("stub", c.Output, c.Files, c.Offset, error));
    EXPECT_NE(error.find(c.Says), std::string::npos) << error;
    // The message has to stay on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(ReadHostFile("ZEV210.EXE"), "the previous build");
    EXPECT_EQ(ReadHostFile("pkg/ZEV.CTL"), "control");
    if (c.StubThere) {
      EXPECT_EQ(ReadHostFile("stub"), std::string(64, 'S'));
    }
    // Comparing the names before and after catches both a forgotten temporary file and a half-made
    // output.
    EXPECT_EQ(DirectoryNames(scratch.Path), before);
    EXPECT_EQ(DirectoryNames(scratch.Path + "/pkg"), packageBefore);
  }
}

// The running test program serves as the sample. It ends where its ELF image ends, so the answer
// must be its size, and bytes appended behind it must not move that answer.
TEST(ElfImageEnd, FindsWhereAnExecutableEnds) {
  const std::string self = ReadHostFile("/proc/self/exe");
  ASSERT_GT(self.size(), 64u);
  std::uint64_t end = 0;
  std::string error;
  ASSERT_TRUE(ElfImageEnd(View(self), end, error)) << error;
  EXPECT_EQ(end, self.size());

  const std::string packed = self + "a packet appended behind the image";
  // Cleared so that the result of the first call can't pass for that of the second.
  end = 0;
  ASSERT_TRUE(ElfImageEnd(View(packed), end, error)) << error;
  EXPECT_EQ(end, self.size());
}

// Read from the open file with small reads, as zevpack reads installers, the answers are the
// same; and the constant the test program was linked with is found by its name.
TEST(ElfImageEnd, FromAnOpenFileAndTheConstantCompiledIn) {
  const std::string self = ReadHostFile("/proc/self/exe");
  const int fd = open("/proc/self/exe", O_RDONLY);
  ASSERT_GE(fd, 0);
  std::uint64_t end = 0;
  std::string error;
  EXPECT_TRUE(ElfImageEndOfFile(fd, self.size(), end, error)) << error;
  EXPECT_EQ(end, self.size());
  // The file itself is whole; the size passed in is what makes it count as cut, so the function
  // must go by that argument.
  EXPECT_FALSE(ElfImageEndOfFile(fd, self.size() / 2, end, error)) << "as if cut in half";

  std::uint32_t value = 0;
  ASSERT_TRUE(ElfObjectWord(fd, self.size(), "MyExeSize", value, error)) << error;
  EXPECT_EQ(value, MyExeSize);
  EXPECT_FALSE(ElfObjectWord(fd, self.size(), "NoSuchConstant", value, error));
  EXPECT_NE(error.find("no NoSuchConstant"), std::string::npos) << error;
  EXPECT_FALSE(ElfObjectWord(fd, self.size(), "main", value, error)) << "a function, no data";
  close(fd);
}

// Each input must give false and a message, not a wrong end or a read outside the bytes. Several
// are made from the test program by damaging one property, so the rest of the file still looks
// right.
TEST(ElfImageEnd, RefusesWhatIsNoWholeElfFile) {
  const std::string self = ReadHostFile("/proc/self/exe");
  std::string bigEndian = self;
  // Byte 5 of an ELF file names its byte order, where 2 means big-endian.
  bigEndian[5] = 2;
  // Program headers of no width, and 2^32 - 1 of them (0xFFFF in the header says the true
  // count stands in the first section header): taken as they stand, a loop without end.
  std::string endless = self;
  // In a 64-bit ELF header, the two bytes at 0x36 give the width of a program header and the two
  // at 0x38 their number.
  endless[0x36] = endless[0x37] = '\0';
  endless[0x38] = endless[0x39] = '\xFF';
  // Reads the little-endian position of the section headers from 0x28. The field at 0x2C of the
  // first one is where the true count goes when the header's own count is 0xFFFF.
  std::size_t shoff = 0;
  for (std::size_t i = 0; i < 8; ++i)
    shoff |= std::size_t{static_cast<unsigned char>(self[0x28 + i])} << (8 * i);
  // 0x2C plus the four bytes written is 0x30, so this keeps the loop below inside the string.
  ASSERT_LT(shoff + 0x30, self.size());
  for (std::size_t i = 0; i < 4; ++i)
    endless[shoff + 0x2C + i] = '\xFF';
  const struct {
    const char* Label;
    std::string File;
  } cases[] = {{"plain bytes", PatternBytes(4096, 1)},
               {"too short", self.substr(0, 10)},
               {"headers only", self.substr(0, 64)},
               {"cut in the middle", self.substr(0, self.size() / 2)},
               {"big-endian", bigEndian},
               {"endless program headers", endless}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    std::uint64_t end = 0;
    std::string error;
    EXPECT_FALSE(ElfImageEnd(View(c.File), end, error));
    EXPECT_FALSE(error.empty());
  }
}

// One sound record, four with a different fault each, and an all-default sixth that acts as the
// terminator. Four messages in record order are expected, so neither the sound record nor the
// terminator may produce one.
TEST(PacketProblems, NamesEachFault) {
  constexpr std::uint32_t Stamp = 0x19767814;
  PacketDirectory dir;
  dir.Count = 6;
  dir.DataStart = 500;
  dir.Entries[0] = MakeEntry("GOOD.ZEV", 0, 100, Stamp);
  dir.Entries[1] = MakeEntry("LONG.ZEV", 0, 1, Stamp);
  // Set after MakeEntry, since a length that disagrees with the name field is the fault wanted
  // here.
  dir.Entries[1].NameLength = 14;
  dir.Entries[2] = MakeEntry("NEGOFF.ZEV", -3, 1, Stamp);
  dir.Entries[3] = MakeEntry("NEGSIZE.ZEV", 0, -4, Stamp);
  // 500 + 50 + 51 = 601, one byte past the 600-byte file; the message is expected to state that
  // 601.
  dir.Entries[4] = MakeEntry("PAST.ZEV", 50, 51, Stamp);
  constexpr std::uint64_t FileSize = 600;
  const std::vector<std::string> problems = PacketProblems(dir, FileSize);
  ASSERT_EQ(problems.size(), 4u);
  // Messages number the records from 1, so Entries[1] is record 2.
  EXPECT_NE(problems[0].find("record 2"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("14"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find("NEGOFF.ZEV"), std::string::npos) << problems[1];
  EXPECT_NE(problems[2].find("NEGSIZE.ZEV"), std::string::npos) << problems[2];
  EXPECT_NE(problems[3].find("PAST.ZEV"), std::string::npos) << problems[3];
  EXPECT_NE(problems[3].find("601"), std::string::npos) << problems[3];

  // Cutting the count to 1 leaves the sound record alone, so the one message must come from the
  // flag.
  dir.CutShort = true;
  dir.Count = 1;
  const std::vector<std::string> cut = PacketProblems(dir, FileSize);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_NE(cut[0].find("cut short"), std::string::npos) << cut[0];
}

TEST(FormatPacketListing, ShowsEveryFileRecordWithItsDateAndWhatTheInstallerMisses) {
  PacketDirectory dir;
  // Two files and the terminating record, which gets no line of its own in the listing.
  dir.Count = 3;
  dir.Entries[0] = MakeEntry("BDL.ZEV", 0, 346, 0x19767814);
  dir.Entries[1] = MakeEntry("ZEV.EXE", 346, 43659, 0x1A4E1140);
  const std::string listing = FormatPacketListing(dir);
  std::vector<std::string> lines;
  std::size_t from = 0;
  // Keeps just the text that a newline ends, so a last line without one would be missing from the
  // count below.
  for (std::size_t at; (at = listing.find('\n', from)) != std::string::npos; from = at + 1) {
    lines.push_back(listing.substr(from, at - from));
  }
  ASSERT_EQ(lines.size(), 4u) << listing;  // a heading, the two files, the missing ones
  EXPECT_EQ(lines[1], "BDL.ZEV             0        346  1992-11-22  15:00:40");
  EXPECT_EQ(lines[2], "ZEV.EXE           346      43659  1993-02-14  02:10:00");
  EXPECT_EQ(lines[3],
            "Missing: ZEV.CTL, TITLE.ZEV, HAT.ZEV, FOOT.ZEV, CONVERT.EXE, NEWS.ZEV, README.ZEV "
            "(the installer reads them and would report \"no such file in packet!\")");
}

}  // namespace
