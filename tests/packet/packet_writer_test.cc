/*
 * Runs WriteFromPacket and InstallExamples on packets built in memory and compares what they
 * report on the screen, what they leave in the target directory and which file operations they
 * attempt. Each case builds its own PacketBench, whose constructor resets the headless machine and
 * whose Open reads the packet directory and then clears the planned faults and the call counts.
 * Obstacles and faults are therefore arranged after Open and before the call under test, and the
 * counts read afterwards belong to that call alone. DestOverride, PacketDir, Headless and Host are
 * shared globals, so two benches must not be alive at the same time.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "packet/packet_writer.h"
#include "platform/pc/host_hooks.h"
#include "tests/packet/packet_test_bench.h"

namespace {

// A DOS stamp holds the date in its high word and the time in its low word, with the seconds
// halved. In 0x7814 the hour is 15, the minute 0 and the seconds field 20, which stands for 40
// seconds; adding 2 to a stamp therefore moves it by 4 seconds.
constexpr std::uint32_t StampA = 0x19767814;  // 15:00:40 on 22 November 1992
constexpr std::uint32_t StampB = 0x1A4E10F0;  // 02:07:32 on 14 February 1993

// A path that cannot be examined counts as no directory. Because stat follows links, a link to a
// directory would pass as well.
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A packet with two sound entries and one of every kind of damage; its data ends exactly
// where PASTEND.ZEV would need one byte more.
struct DamagedPacket {
  // The two sound entries fill these bytes exactly, 5000 for ZEV.CTL and 300 for README.ZEV.
  // PASTEND.ZEV asks for bytes 5000 to 5300, one more than the 5300 there are.
  std::string Data = PatternBytes(5300, 1);
  // Each damaged record differs from a sound one in one respect, so a case shows which check
  // refuses it. HUGE.ZEV has an offset and a size that are each valid for their type, but their
  // sum does not fit a signed 32-bit integer, so a bounds check that simply adds them in that type
  // would go wrong. The order matters, because the constructor reaches LONGNAME.ZEV by its index.
  std::vector<PacketEntry> Records = {
      MakeEntry("ZEV.CTL", 0, 5000, StampA),
      MakeEntry("README.ZEV", 5000, 300, StampB),
      MakeEntry("LONGNAME.ZEV", 0, 10, StampA),  // its length byte is made 13 below
      MakeEntry("NEGOFF.ZEV", -1, 10, StampA),
      MakeEntry("NEGSIZE.ZEV", 0, -5, StampA),
      MakeEntry("PASTEND.ZEV", 5000, 301, StampA),
      MakeEntry("HUGE.ZEV", 2147483647, 2147483647, StampA),
  };
  // The length is spoiled after MakeEntry has stored the name. LONGNAME.ZEV has 12 characters, so
  // 13 is the smallest length that is too long.
  DamagedPacket() { Records[2].NameLength = 13; }
};

// What must be found at the destination path after a failure. AsBefore means that the path still
// reads as the text PlaceOld wrote.
enum class LeftOnDisk { Nothing, AsBefore, Directory, Fifo };

// One way for WriteFromPacket to fail, with the line it must print and the state it must leave. An
// empty Override means that the destination carries the name asked for, and a null Arrange leaves
// the target directory as the bench made it.
struct FailureCase {
  const char* Label;
  const char* Asked;
  const char* Override;  // DestOverride before the call
  // Runs once the bench is open. An ASSERT that fails inside it leaves only this function, not the
  // test, so the case still goes on to the call.
  std::function<void(PacketBench&, const std::string& dest)> Arrange;
  const char* Outcome;
  std::uint8_t OutcomeAttr;
  // False where the failure has to be found before any file is touched: an unknown or damaged
  // entry, or a position that cannot be set.
  bool CreateTried;  // whether creating the destination was attempted
  LeftOnDisk Left;
};

// Gives a case an earlier file to lose. If a failed write had truncated or removed it, the
// AsBefore check would show it.
void PlaceOld(PacketBench&, const std::string& dest) {
  WriteHostFile(dest, "old contents");
}

// The cases fall into refusals before the create, refusals of what stands at the destination, and
// faults during the copy, the close or the rename. In each of them an earlier file must survive,
// which works because the new contents only take the destination's name at the end.
TEST(WriteFromPacket, ReportsEveryFailureAndLeavesNoPartialFile) {
  const FailureCase cases[] = {
      {"name not in the directory", "NOPE.ZEV", "", PlaceOld, "no such file in packet!", 0x31,
       false, LeftOnDisk::AsBefore},
      {"name asked in lower case", "zev.ctl", "", nullptr, "no such file in packet!", 0x31, false,
       LeftOnDisk::Nothing},
      {"a directory in the way", "ZEV.CTL", "",
       [](PacketBench&, const std::string& dest) { mkdir(dest.c_str(), 0777); }, "create error!",
       0x31, true, LeftOnDisk::Directory},
      {"a read-only file in the way", "ZEV.CTL", "",
       [](PacketBench& bench, const std::string& dest) {
         PlaceOld(bench, dest);
         // Replacing a file by rename needs no write permission on that file, only on its
         // directory. This case therefore requires that a read-only file is refused in its own
         // right.
         chmod(dest.c_str(), 0444);
       },
       "create error!", 0x31, true, LeftOnDisk::AsBefore},
      {"the create fails", "README.ZEV", "EXTRA.TXT",
       [](PacketBench&, const std::string&) { PlanFault(FileOp::Create, 1, EACCES); },
       "create error!", 0x31, true, LeftOnDisk::Nothing},
      {"the first read fails", "ZEV.CTL", "",
       [](PacketBench& bench, const std::string& dest) {
         PlaceOld(bench, dest);
         // The create has succeeded by now, so this failure must also remove the new file that was
         // begun beside the old one.
         PlanFault(FileOp::Read, 1, EIO);
       },
       "read error", 0x30, true, LeftOnDisk::AsBefore},
      {"the second read fails", "ZEV.CTL", "COPY.CTL",
       [](PacketBench&, const std::string&) { PlanFault(FileOp::Read, 2, EIO); }, "read error",
       0x30, true, LeftOnDisk::Nothing},
      {"the position cannot be set", "ZEV.CTL", "",
       [](PacketBench&, const std::string&) {
         // Each of the first three seeks is made to fail, so the outcome does not hang on the
         // first one alone. That no create is counted shows that the position in the installer
         // file is set before the destination is made.
         for (int nth = 1; nth <= 3; ++nth)
           PlanFault(FileOp::Seek, nth, EIO);
       },
       "read error", 0x30, false, LeftOnDisk::Nothing},
      {"the disk is full at once", "README.ZEV", "",
       [](PacketBench& bench, const std::string& dest) {
         PlaceOld(bench, dest);
         // A write that fails with ENOSPC is reported by the DOS layer as a short count and not as
         // an error. The writer must compare the count with what it asked for to arrive at this
         // outcome.
         PlanFault(FileOp::Write, 1, ENOSPC);
       },
       "write error", 0x30, true, LeftOnDisk::AsBefore},
      {"the new file cannot be closed", "README.ZEV", "",
       [](PacketBench& bench, const std::string& dest) {
         PlaceOld(bench, dest);
         // The counts start afresh in Open and InstallerFile stays open during the call, so the
         // first close is that of the new file.
         PlanFault(FileOp::Close, 1, EIO);
       },
       "write error", 0x30, true, LeftOnDisk::AsBefore},
      {"the new file cannot take its name", "README.ZEV", "",
       [](PacketBench& bench, const std::string& dest) {
         PlaceOld(bench, dest);
         // Everything has been written and closed when this fails, so the complete new file has to
         // be removed and the old one kept.
         PlanFault(FileOp::Rename, 1, EIO);
       },
       "write error", 0x30, true, LeftOnDisk::AsBefore},
      {"a link in the way", "ZEV.CTL", "",
       [](PacketBench& bench, const std::string& dest) {
         const std::string outside = bench.Scratch.Path + "/outside.txt";
         // The old text goes into the file the link points to, so reading the destination through
         // the link still gives it. Writing through the link would change outside.txt, which is
         // checked separately below.
         PlaceOld(bench, outside);
         ASSERT_EQ(symlink(outside.c_str(), dest.c_str()), 0);
       },
       "is a link! leaving it as is.", 0x31, true, LeftOnDisk::AsBefore},
      {"a link on the way", "ZEV.CTL", "SUB\\ZEV.CTL",
       [](PacketBench& bench, const std::string&) {
         const std::string outside = bench.Scratch.Path + "/outside";
         mkdir(outside.c_str(), 0777);
         // Here the last part of the path is an ordinary name and a directory before it is the
         // link. Looking at the final name only would let ZEV.CTL be created in the outside
         // directory.
         ASSERT_EQ(symlink(outside.c_str(), bench.Dest("SUB").c_str()), 0);
       },
       "is a link! leaving it as is.", 0x31, true, LeftOnDisk::Nothing},
      {"a FIFO in the way", "ZEV.CTL", "",
       [](PacketBench&, const std::string& dest) { ASSERT_EQ(mkfifo(dest.c_str(), 0666), 0); },
       "is not a file! leaving it as is.", 0x31, true, LeftOnDisk::Fifo},
      {"the disk fills at the second block", "ZEV.CTL", "",
       [](PacketBench&, const std::string&) { PlanFault(FileOp::Write, 2, ENOSPC); }, "write error",
       0x30, true, LeftOnDisk::Nothing},
      {"a write fails", "ZEV.CTL", "",
       [](PacketBench&, const std::string&) { PlanFault(FileOp::Write, 1, EIO); }, "write error",
       0x30, true, LeftOnDisk::Nothing},
      {"a name length above 12", "LONGNAME.ZEV", "", PlaceOld, "damaged in packet!", 0x31, false,
       LeftOnDisk::AsBefore},
      {"a negative offset", "NEGOFF.ZEV", "", PlaceOld, "damaged in packet!", 0x31, false,
       LeftOnDisk::AsBefore},
      {"a negative size", "NEGSIZE.ZEV", "", PlaceOld, "damaged in packet!", 0x31, false,
       LeftOnDisk::AsBefore},
      {"contents one byte past the end", "PASTEND.ZEV", "", PlaceOld, "damaged in packet!", 0x31,
       false, LeftOnDisk::AsBefore},
      {"offset and size overflowing", "HUGE.ZEV", "EXAMPLE.ZEV", nullptr, "damaged in packet!",
       0x31, false, LeftOnDisk::Nothing},
  };
  // A new bench for each case means a new scratch directory, a clear window and no faults left
  // from the case before.
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.Label);
    PacketBench bench;
    const DamagedPacket packet;
    bench.Open(packet.Records, packet.Data);
    const std::string shown = *c.Override != '\0' ? c.Override : c.Asked;
    const std::string dest = bench.Dest(shown);
    // This must follow Open, which ends with ClearFaults and would wipe out a fault planned
    // earlier.
    if (c.Arrange) c.Arrange(bench, dest);
    // Set after the bench is built, because its constructor empties DestOverride.
    DestOverride = c.Override;

    WriteFromPacket(c.Asked);

    // The bench's window begins at screen row 14 and is empty, so the first report line lands
    // there.
    ExpectWritingLine(1 + 13, shown, c.Outcome, c.OutcomeAttr);
    // The cursor row counts from the top of the window: 2 is the row after the single report line.
    EXPECT_EQ(CursorRow(), 2) << "the line is ended";
    // The override must be used up by a failed call too, or the next file would be written under
    // this one's name.
    EXPECT_TRUE(DestOverride.empty());
    EXPECT_EQ(FileOpCalls(FileOp::Create) > 0, c.CreateTried);
    switch (c.Left) {
      case LeftOnDisk::Nothing:
        EXPECT_FALSE(HostFileExists(dest));
        break;
      case LeftOnDisk::AsBefore:
        EXPECT_EQ(ReadHostFile(dest), "old contents");
        break;
      case LeftOnDisk::Directory:
        EXPECT_TRUE(IsDirectory(dest));
        break;
      case LeftOnDisk::Fifo: {
        // The node is examined with lstat and never opened, since opening a FIFO for reading would
        // wait for a writer.
        struct stat st {};
        EXPECT_TRUE(lstat(dest.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
        break;
      }
    }
    // No scratch file stays behind, whatever happened.
    EXPECT_EQ(HiddenEntries(bench.Target), std::vector<std::string>{});
    // Nor does anything reach the places the links point to.
    EXPECT_TRUE(HiddenEntries(bench.Scratch.Path + "/outside").empty());
    // ZEV.CTL would appear here if the link named SUB were followed.
    EXPECT_FALSE(HostFileExists(bench.Scratch.Path + "/outside/ZEV.CTL"));
    if (HostFileExists(bench.Scratch.Path + "/outside.txt")) {
      // The file exists only in the case that puts a link at the destination.
      EXPECT_EQ(ReadHostFile(bench.Scratch.Path + "/outside.txt"), "old contents");
    }
  }
}

// One sound entry to copy, with the slice of Data that must arrive and the number of reads it may
// take.
struct CopyCase {
  const char* Label;
  std::vector<PacketEntry> Records;
  std::string Data;
  const char* Asked;
  std::size_t From;  // where the expected contents lie in Data
  std::size_t Size;
  int Reads;  // passes of the copy loop
};

// The sizes lie around the 4096-byte block. An entry that is an exact multiple must not cost a
// further read to find its end, so 12288 bytes take 3 reads, while 4097 take 2 and an empty entry
// still takes 1. The remaining cases show that offset and size alone place the contents, whatever
// the order or overlap of the records, and that the first of two records with one name is the one
// used.
TEST(WriteFromPacket, CopiesTheEntryBlockByBlock) {
  const std::string data = PatternBytes(20000, 2);
  const CopyCase cases[] = {
      {"an empty entry", {MakeEntry("EMPTY.ZEV", 7, 0, StampA)}, data, "EMPTY.ZEV", 7, 0, 1},
      {"a short entry", {MakeEntry("BDL.ZEV", 0, 346, StampA)}, data, "BDL.ZEV", 0, 346, 1},
      {"exactly one block",
       {MakeEntry("ONE.ZEV", 100, 4096, StampB)},
       data,
       "ONE.ZEV",
       100,
       4096,
       1},
      {"exactly three blocks",
       {MakeEntry("THREE.ZEV", 3, 12288, StampA)},
       data,
       "THREE.ZEV",
       3,
       12288,
       3},
      {"one byte over a block",
       {MakeEntry("OVER.ZEV", 0, 4097, StampA)},
       data,
       "OVER.ZEV",
       0,
       4097,
       2},
      {"contents ending at the end of the file",
       {MakeEntry("A.ZEV", 0, 5000, StampA), MakeEntry("LAST.ZEV", 5000, 6000, StampB)},
       data.substr(0, 11000),
       "LAST.ZEV",
       5000,
       6000,
       2},
      {"offsets out of order and overlapping",
       {MakeEntry("B.ZEV", 9000, 500, StampA), MakeEntry("A.ZEV", 100, 9000, StampB)},
       data,
       "A.ZEV",
       100,
       9000,
       3},
      {"two records of one name",
       {MakeEntry("TWICE.ZEV", 50, 70, StampA), MakeEntry("TWICE.ZEV", 0, 90, StampB)},
       data,
       "TWICE.ZEV",
       50,
       70,
       1},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.Label);
    PacketBench bench;
    bench.Open(c.Records, c.Data);
    // FindPacketEntry counts from 1 while Entries counts from 0. The name asked for must be in the
    // directory, as it is in each case here.
    const PacketEntry& entry = PacketDir.Entries[FindPacketEntry(c.Asked) - 1];

    WriteFromPacket(c.Asked);

    ExpectWritingLine(14, c.Asked, "Ok", 0x30);
    // Reading the directory does not count, because Open clears the counts after it.
    EXPECT_EQ(FileOpCalls(FileOp::Read), c.Reads);
    const std::string dest = bench.Dest(c.Asked);
    EXPECT_EQ(ReadHostFile(dest), c.Data.substr(c.From, c.Size));
    ExpectFileStamp(dest, entry.Stamp);
  }
}

TEST(WriteFromPacket, TheWorkedExampleKeepsItsDateAndTime) {
  PacketBench bench;
  // The record is spelled out byte by byte and does not come from EncodePacketEntry. A mistake
  // made alike in encoding and decoding would pass the other tests but not this one.
  const PacketRecordBytes record = {0x07, 0x42, 0x44, 0x4C, 0x2E, 0x5A, 0x45, 0x56, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5A,
                                    0x01, 0x00, 0x00, 0x14, 0x78, 0x76, 0x19};
  const std::string contents = PatternBytes(346, 3);
  // The note lies behind the last entry's contents. It must not reach the file, since the entry's
  // size and not the end of the installer file bounds the copy.
  bench.Open(std::string(record.begin(), record.end()) + DirectoryBytes({PacketEntry{}}) +
             contents + "a note behind the packet\r\n");

  WriteFromPacket("BDL.ZEV");

  ExpectWritingLine(14, "BDL.ZEV", "Ok", 0x30);
  EXPECT_EQ(ReadHostFile(bench.Dest("BDL.ZEV")), contents);
  struct stat st {};
  ASSERT_EQ(stat(bench.Dest("BDL.ZEV").c_str(), &st), 0);
  std::tm local{};
  // A DOS stamp carries no time zone, so the comparison is made in local time. Below, tm_year
  // counts from 1900 and tm_mon from 0, so 92 and 10 mean November 1992.
  localtime_r(&st.st_mtim.tv_sec, &local);
  EXPECT_EQ(local.tm_year, 92);
  EXPECT_EQ(local.tm_mon, 10);
  EXPECT_EQ(local.tm_mday, 22);
  EXPECT_EQ(local.tm_hour, 15);
  EXPECT_EQ(local.tm_min, 0);
  EXPECT_EQ(local.tm_sec, 40);
}

// The same entry is asked for twice and the override is set once. The second call must find it
// empty and write under the entry's own name, which leaves two equal files and two report lines.
TEST(WriteFromPacket, DestOverrideServesOneCallOnly) {
  PacketBench bench;
  const std::string data = PatternBytes(600, 4);
  bench.Open({MakeEntry("ZEV.CTL", 0, 600, StampB)}, data);
  // The directory is made here, so that the test depends on the writer alone and not on
  // InstallExamples.
  mkdir(bench.Dest("EXAMPLE").c_str(), 0777);

  DestOverride = "EXAMPLE\\QX-ZEV.CTL";
  WriteFromPacket("ZEV.CTL");
  WriteFromPacket("ZEV.CTL");

  ExpectWritingLine(14, "EXAMPLE\\QX-ZEV.CTL", "Ok", 0x30);
  ExpectWritingLine(15, "ZEV.CTL", "Ok", 0x30);
  // The override is given with a DOS backslash and the file is looked up with the host's slash.
  EXPECT_EQ(ReadHostFile(bench.Dest("EXAMPLE/QX-ZEV.CTL")), data);
  EXPECT_EQ(ReadHostFile(bench.Dest("ZEV.CTL")), data);
  ExpectFileStamp(bench.Dest("EXAMPLE/QX-ZEV.CTL"), StampB);
}

// The old file is 9000 bytes and the new one 10, so contents merely written over the start would
// leave a tail that the comparison shows.
TEST(WriteFromPacket, ReplacesAnExistingFileWhole) {
  PacketBench bench;
  const std::string data = PatternBytes(10, 5);
  bench.Open({MakeEntry("NEWS.ZEV", 0, 10, StampA)}, data);
  WriteHostFile(bench.Dest("NEWS.ZEV"), std::string(9000, 'x'));

  WriteFromPacket("NEWS.ZEV");

  EXPECT_EQ(ReadHostFile(bench.Dest("NEWS.ZEV")), data);
}

// Console output may raise the abort question or the shell, so it must never happen while
// the destination is open: at every pause the destination is either absent or complete.
TEST(WriteFromPacket, WritesNothingOnTheConsoleWhileTheDestinationIsOpen) {
  struct Case {
    const char* Label;
    // The 15000 bytes go out in four blocks, so a fault at the third comes when 8192 bytes have
    // been stored.
    int WriteFault;  // the nth write stores nothing; 0 for none
  };
  const Case cases[] = {{"a file written whole", 0}, {"a file deleted after a full disk", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    PacketBench bench;
    const std::string data = PatternBytes(15000, 6);
    bench.Open({MakeEntry("ZEV.EXE", 0, 15000, StampA)}, data);
    if (c.WriteFault != 0) PlanFault(FileOp::Write, c.WriteFault, ENOSPC);
    const std::string dest = bench.Dest("ZEV.EXE");
    int pauses = 0;
    // The hook looks at the destination each time the console pauses, and a partial file would
    // show by its size. It refers to variables of this pass, and the bench's destructor takes it
    // off again.
    Headless.OnPause = [&](unsigned) {
      ++pauses;
      if (HostFileExists(dest)) {
        EXPECT_EQ(ReadHostFile(dest).size(), data.size());
      }
    };

    WriteFromPacket("ZEV.EXE");

    // Without a pause the hook would have checked nothing and the test would pass for no reason.
    EXPECT_GT(pauses, 0);
    EXPECT_EQ(HostFileExists(dest), c.WriteFault == 0);
  }
}

// A stop from outside (as the terminal reports it through the machine's hook) ends the copy
// at the next block: the half-copied file goes, the old one stays. The copy is asked before its
// writes; the stop comes once the given number of blocks has been written.
int StopAfterWrites = 0;
// Takes no arguments, so the limit reaches it through StopAfterWrites. With a limit of 3 it
// answers false up to a count of 3 and true from 4 on, and it stays true until the counts are
// cleared.
bool StopAfterSomeWrites() {
  return FileOpCalls(FileOp::Write) > StopAfterWrites;
}

TEST(WriteFromPacket, AStopFromOutsideEndsTheCopyWithinOneBlock) {
  // The 40000 bytes make ten blocks, the last of 3136 bytes. The values put the stop near the
  // start, in the middle and at the very last block.
  for (const int blocks : {1, 3, 9}) {
    SCOPED_TRACE(std::to_string(blocks) + " blocks written before the stop");
    PacketBench bench;
    const std::string data = PatternBytes(40000, 9);
    bench.Open({MakeEntry("ZEV.EXE", 0, 40000, StampA)}, data);
    WriteHostFile(bench.Dest("ZEV.EXE"), "the old program");
    StopAfterWrites = blocks;
    Host.StopPending = StopAfterSomeWrites;

    WriteFromPacket("ZEV.EXE");

    // The bench's destructor does not touch Host, so the usual hook is put back here, before the
    // checks.
    Host.StopPending = BareHostHooks().StopPending;
    ExpectWritingLine(14, "ZEV.EXE", "write error", 0x30);
    EXPECT_EQ(FileOpCalls(FileOp::Write), blocks + 1) << "the write after the stop is refused";
    // As many reads as writes: no further block is fetched once the stop has been noticed.
    EXPECT_EQ(FileOpCalls(FileOp::Read), blocks + 1);
    EXPECT_EQ(ReadHostFile(bench.Dest("ZEV.EXE")), "the old program");
    EXPECT_EQ(HiddenEntries(bench.Target), std::vector<std::string>{});
  }
}

// A state of the EXAMPLE directory before the call, and the lines it must lead to. With no
// Creating line the directory was taken as present; with no Outcome the examples were not
// attempted at all.
struct ExampleCase {
  const char* Label;
  std::function<void(PacketBench&)> Arrange;
  const char* Creating;  // outcome of the "Creating " line, or nullptr for none
  const char* Outcome;   // outcome of each example line, or nullptr for none
};

// Checks the order of the five lines, the renaming of ZEV.CTL to QX-ZEV.CTL, and how far the
// installation gets when EXAMPLE is missing, present, obstructed or a link.
TEST(InstallExamples, WritesTheFiveExamplesIntoExample) {
  const ExampleCase cases[] = {
      {"EXAMPLE missing", nullptr, "Ok", "Ok"},
      {"EXAMPLE already there",
       [](PacketBench& bench) {
         mkdir(bench.Dest("EXAMPLE").c_str(), 0777);
         // The file is longer than the packet's HAT.ZEV is expected to leave room for doubt about:
         // it must be replaced, not kept.
         WriteHostFile(bench.Dest("EXAMPLE/HAT.ZEV"), "the operator's own header, long");
       },
       nullptr, "Ok"},
      {"EXAMPLE a plain file",
       [](PacketBench& bench) { WriteHostFile(bench.Dest("EXAMPLE"), "in the way"); }, nullptr,
       "create error!"},
      {"EXAMPLE cannot be made", [](PacketBench&) { PlanFault(FileOp::MakeDir, 1, EACCES); },
       "failed! no examples will be installed.", nullptr},
      // A link is not entered; its line has the form of the one for an EXAMPLE not made.
      {"EXAMPLE a link to a directory",
       [](PacketBench& bench) {
         mkdir(bench.Dest("elsewhere").c_str(), 0777);
         symlink(bench.Dest("elsewhere").c_str(), bench.Dest("EXAMPLE").c_str());
       },
       "is a link! no examples will be installed.", nullptr},
      {"EXAMPLE a dangling link",
       [](PacketBench& bench) {
         symlink(bench.Dest("nowhere").c_str(), bench.Dest("EXAMPLE").c_str());
       },
       "is a link! no examples will be installed.", nullptr},
  };
  const struct {
    const char* Shown;
    const char* Packet;
  } examples[] = {{"EXAMPLE\\QX-ZEV.CTL", "ZEV.CTL"},
                  {"EXAMPLE\\TITLE.ZEV", "TITLE.ZEV"},
                  {"EXAMPLE\\HAT.ZEV", "HAT.ZEV"},
                  {"EXAMPLE\\FOOT.ZEV", "FOOT.ZEV"},
                  {"EXAMPLE\\BDL.ZEV", "BDL.ZEV"}};
  const std::string data = PatternBytes(2500, 7);
  // The entries follow one another without gaps, up to 1512 + 988 = 2500, and the five examples
  // have five different stamps. Contents or a date taken from the wrong entry would therefore
  // show.
  const std::vector<PacketEntry> records = {
      MakeEntry("BDL.ZEV", 0, 346, StampA),          MakeEntry("ZEV.CTL", 346, 720, StampB),
      MakeEntry("HAT.ZEV", 1066, 130, StampA + 2),   MakeEntry("FOOT.ZEV", 1196, 156, StampB + 4),
      MakeEntry("TITLE.ZEV", 1352, 160, StampA + 6), MakeEntry("ZEV.EXE", 1512, 988, StampB),
  };

  for (const ExampleCase& c : cases) {
    SCOPED_TRACE(c.Label);
    PacketBench bench;
    bench.Open(records, data);
    if (c.Arrange) c.Arrange(bench);
    DestOverride = "";

    InstallExamples();

    int row = 14;
    if (c.Creating != nullptr) {
      // The line may be longer than the window is wide and go on in the next row.
      const std::string path = bench.Target + "\\EXAMPLE";
      const std::string outcome = c.Creating;
      const std::string text = "Creating " + path + " - " + outcome;
      // Builds one character for each cell, 0 for attribute 30h and 1 for 31h. Only an outcome of
      // Ok has the plain attribute; a failure is set off like the path.
      const std::string attrs = std::string(9, '0') + std::string(path.size(), '1') + "000" +
                                std::string(outcome.size(), outcome == "Ok" ? '0' : '1');
      std::string seenText;
      std::string seenAttrs;
      for (std::size_t i = 0; i < text.size(); ++i) {
        // The window spans columns 2 to 79, which is 78 cells. Character 77 stands in column 79
        // and character 78 in column 2 of the next row.
        const int column = 2 + static_cast<int>(i % 78);
        const int line = row + static_cast<int>(i / 78);
        seenText += ScreenChar(column, line);
        seenAttrs += ScreenAttr(column, line) == 0x30 ? '0' : '1';
      }
      EXPECT_EQ(seenText, text) << ScreenDump();
      EXPECT_EQ(seenAttrs, attrs);
      // Moves past each row the text filled: 78 characters take one row, 79 take two.
      row += 1 + static_cast<int>((text.size() - 1) / 78);
    }
    EXPECT_TRUE(DestOverride.empty());
    if (c.Outcome == nullptr) {
      // The row after the Creating line must be blank, so the call stopped there.
      EXPECT_EQ(ScreenText(2, row, 78), std::string(78, ' ')) << "no example attempted";
      EXPECT_EQ(FileOpCalls(FileOp::Create), 0);
      continue;
    }
    const bool written = std::string(c.Outcome) == "Ok";
    for (const auto& example : examples) {
      SCOPED_TRACE(example.Shown);
      // Each example takes the next row, so the lines must come in the order of the table.
      ExpectWritingLine(row++, example.Shown, c.Outcome, written ? 0x30 : 0x31);
      if (!written) continue;
      std::string host = example.Shown;
      host[7] = '/';  // EXAMPLE\ as the host spells it
      const PacketEntry& entry = PacketDir.Entries[FindPacketEntry(example.Packet) - 1];
      EXPECT_EQ(ReadHostFile(bench.Dest(host)), data.substr(static_cast<std::size_t>(entry.Offset),
                                                            static_cast<std::size_t>(entry.Size)));
      ExpectFileStamp(bench.Dest(host), entry.Stamp);
    }
    EXPECT_FALSE(HostFileExists(bench.Dest("ZEV.EXE"))) << "only the examples are written";
  }
}

// Looks at the link's target, which the table above does not. A link to a directory must leave
// that directory empty, and a dangling link must not cause its target to be made.
TEST(InstallExamples, ALinkInPlaceOfExampleIsNotEntered) {
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "a dangling link" : "a link to a directory outside");
    PacketBench bench;
    bench.Open({MakeEntry("ZEV.CTL", 0, 10, StampA)}, PatternBytes(10, 8));
    const std::string outside = bench.Scratch.Path + "/elsewhere";
    if (!dangling) mkdir(outside.c_str(), 0777);
    ASSERT_EQ(symlink(outside.c_str(), bench.Dest("EXAMPLE").c_str()), 0);

    InstallExamples();

    EXPECT_EQ(ScreenText(2, 14, 9), "Creating ") << "one line, told in the table above";
    EXPECT_EQ(FileOpCalls(FileOp::Create), 0);
    // Making the directory must not even be tried, since the link already occupies the name.
    EXPECT_EQ(FileOpCalls(FileOp::MakeDir), 0);
    EXPECT_EQ(HostFileExists(outside), !dangling);
    if (!dangling) {
      EXPECT_TRUE(HiddenEntries(outside).empty());
      EXPECT_FALSE(HostFileExists(outside + "/QX-ZEV.CTL"));
    }
  }
}

}  // namespace
