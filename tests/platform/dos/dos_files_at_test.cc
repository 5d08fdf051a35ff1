/*
 * Checks the DOS file calls that take an explicit position, DosReadAt and DosWriteAt, on small
 * files in a scratch directory. They must leave the handle's own position alone, count as one seek
 * followed by one transfer for the fault switch, and report a full disk as a short count without
 * an error. The fault switch and its counts are global, so the fixture clears them around each
 * test.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/dos/dos_files.h"
#include "tests/support/scratch_dir.h"

namespace {

class DosFilesAtTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearFaults(); }
  void TearDown() override { ClearFaults(); }
  ScratchDir Scratch;
};

TEST_F(DosFilesAtTest, ReadsAndWritesAtTheirPositionAndLeaveTheHandlesOwn) {
  WriteHostFile("ten.bin", "0123456789");
  DosHandle handle = NoHandle;
  ASSERT_EQ(DosOpen("ten.bin", DosAccess::ReadWrite, handle), DosError::None);
  // Puts the handle's own position at 2, which none of the transfers below uses, so any
  // disturbance shows in DosTell.
  ASSERT_EQ(DosSeek(handle, 2), DosError::None);

  struct Case {
    std::uint32_t Position;
    std::uint32_t Count;
    std::string Read;  // a short read at the end is no error
  };
  const Case cases[] = {{0, 3, "012"}, {7, 10, "789"}, {10, 4, ""}, {40, 4, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE("at " + std::to_string(c.Position));
    char buffer[16] = {};
    // Starts at a wrong value, so a call that reads nothing must still set the count to 0.
    std::uint32_t got = 99;
    EXPECT_EQ(DosReadAt(handle, c.Position, buffer, c.Count, got), DosError::None);
    EXPECT_EQ(std::string(buffer, got), c.Read);
  }

  std::uint32_t put = 0;
  EXPECT_EQ(DosWriteAt(handle, 4, "ab", 2, put), DosError::None);
  EXPECT_EQ(put, 2u);
  EXPECT_EQ(DosWriteAt(handle, 12, "z", 1, put), DosError::None);  // past the end: a gap of zeros
  EXPECT_EQ(put, 1u);

  std::uint32_t at = 0;
  EXPECT_EQ(DosTell(handle, at), DosError::None);
  EXPECT_EQ(at, 2u);
  char next[2] = {};
  std::uint32_t got = 0;
  // An ordinary read goes on from 2 as though the positioned calls had not happened.
  EXPECT_EQ(DosRead(handle, next, 2, got), DosError::None);
  EXPECT_EQ(std::string(next, got), "23");
  EXPECT_EQ(DosClose(handle), DosError::None);
  // The length 13 is given because the two zero bytes of the gap would otherwise end the literal
  // early.
  EXPECT_EQ(ReadHostFile("ten.bin"), std::string("0123ab6789\0\0z", 13));
}

TEST_F(DosFilesAtTest, CountAsASeekAndATransferForTheFaultSwitch) {
  WriteHostFile("f.bin", "abcdef");
  DosHandle handle = NoHandle;
  ASSERT_EQ(DosOpen("f.bin", DosAccess::ReadWrite, handle), DosError::None);
  char buffer[4] = {};
  std::uint32_t got = 99;
  std::uint32_t put = 99;

  PlanFault(FileOp::Seek, 1, EIO);
  PlanFault(FileOp::Read, 1, EIO);
  // The first call fails at its seek and the second at its read, which is the first read counted.
  // The third passes both, which makes three seeks and two reads.
  EXPECT_EQ(DosReadAt(handle, 0, buffer, 2, got), DosError::ReadFault);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(DosReadAt(handle, 0, buffer, 2, got), DosError::ReadFault);
  EXPECT_EQ(DosReadAt(handle, 2, buffer, 2, got), DosError::None);
  EXPECT_EQ(std::string(buffer, got), "cd");
  EXPECT_EQ(FileOpCalls(FileOp::Seek), 3);
  EXPECT_EQ(FileOpCalls(FileOp::Read), 2);  // the failed seek stopped the first before its read

  // Also sets the counts back, so the numbers planned next begin at 1 again.
  ClearFaults();
  PlanFault(FileOp::Seek, 1, EIO);
  PlanFault(FileOp::Write, 1, ENOSPC);
  PlanFault(FileOp::Write, 2, EIO);
  // The failed seek uses up no write, so the planned write faults fall on the second and third
  // calls.
  EXPECT_EQ(DosWriteAt(handle, 0, "XY", 2, put), DosError::WriteFault);
  EXPECT_EQ(DosWriteAt(handle, 0, "XY", 2, put), DosError::None);
  EXPECT_EQ(put, 0u);  // a full disk stores nothing
  EXPECT_EQ(DosWriteAt(handle, 0, "XY", 2, put), DosError::WriteFault);
  EXPECT_EQ(DosWriteAt(handle, 4, "XY", 2, put), DosError::None);
  EXPECT_EQ(put, 2u);
  EXPECT_EQ(DosClose(handle), DosError::None);
  EXPECT_EQ(ReadHostFile("f.bin"), "abcdXY");
}

// The host refuses to let the file grow past a limit, as a full disk would: the count falls
// short, and that is no error.
TEST_F(DosFilesAtTest, AFullDiskShowsAsAShortWrite) {
  WriteHostFile("f.bin", "0123");
  DosHandle handle = NoHandle;
  ASSERT_EQ(DosOpen("f.bin", DosAccess::ReadWrite, handle), DosError::None);
  // Exceeding the limit raises SIGXFSZ, which would end the process by default. When it is
  // ignored, the write simply fails.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit limit = previous;
  // Only the soft limit is lowered, since a process without privileges could not raise the hard
  // limit again.
  limit.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  struct Case {
    std::uint32_t Position;
    std::uint32_t Stored;  // of the four bytes written
  };
  // With a limit of 8 bytes, four bytes at 2 end at 6 and fit, at 6 only two fit, and at 8 or
  // beyond none do.
  const Case cases[] = {{2, 4}, {6, 2}, {8, 0}, {20, 0}};
  std::uint32_t puts[4] = {};
  DosError results[4] = {};
  for (std::size_t k = 0; k < 4; ++k)
    results[k] = DosWriteAt(handle, cases[k].Position, "abcd", 4, puts[k]);
  // The limit covers the whole process, so it is lifted before any expectation can write a message
  // to a file.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE("at " + std::to_string(cases[k].Position));
    EXPECT_EQ(results[k], DosError::None);
    EXPECT_EQ(puts[k], cases[k].Stored);
  }
  EXPECT_EQ(DosClose(handle), DosError::None);
  EXPECT_EQ(ReadHostFile("f.bin"), "01abcdab");
}

}  // namespace
