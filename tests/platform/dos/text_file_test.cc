/*
 * Drives the DOS text file calls against host files: opening, reading by line, writing, appending
 * and closing. Tests lay down raw bytes with WriteHostFile, run the calls, then compare the lines
 * read or the bytes ReadHostFile finds afterwards. Many open a lower-case host file by its
 * upper-case name, so name matching is exercised on the way. Planned faults are state shared by
 * the whole process, which is why the fixture clears them around each test.
 */
#include "platform/dos/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace {

// Faults are cleared on both sides of a test, so that one planned here, even if an ASSERT left the
// test early, does not reach the next. Scratch is a member and is destroyed after TearDown has
// run, when the plan is already gone.
class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearFaults(); }
  void TearDown() override { ClearFaults(); }
  ScratchDir Scratch;
};

// Every line up to the end, as the readers of control and footer files take them.
std::vector<std::string> ReadAllLines(const std::string& path) {
  std::vector<std::string> lines;
  TextFile file;
  // Failures come back as marker lines instead of assertions, so the caller's comparison with the
  // expected lines shows them.
  if (TextOpenRead(file, path) != DosError::None) return {"<open failed>"};
  while (!TextEof(file)) {
    Text255 line;
    if (TextReadLine(file, line) != DosError::None) {
      lines.emplace_back("<read failed>");
      break;
    }
    lines.push_back(line.Str());
    // The test follows the push, so a runaway reader leaves 101 lines here, more than any caller
    // expects.
    if (lines.size() > 100) break;  // a reader that never ends
  }
  TextClose(file);
  return lines;
}

// Makes file content readable in failure traces: bytes from 20h to 7Eh stay, the rest become two
// hex digits in angle brackets. The cut to 80 characters is made on the expanded text, so it may
// fall inside a bracket.
std::string Printable(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    // A plain char may be negative for bytes from 80h, and its shift would then index the digits
    // out of bounds.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      static const char hex[] = "0123456789ABCDEF";
      out += "<";
      out += hex[b >> 4];
      out += hex[b & 15];
      out += ">";
    }
  }
  return out.size() > 80 ? out.substr(0, 80) + "..." : out;
}

TEST_F(TextFileTest, ReadsLinesByTheDosRules) {
  struct Case {
    std::string Content;
    std::vector<std::string> Lines;
  };
  // A carriage return ends a line and takes one line feed right after it along, and 1Ah ends the
  // file wherever it stands. Of a longer line the first 255 characters are kept and the rest
  // skipped up to its return. In the row of p and q, 100 + 2 + 409 bytes put the return at byte
  // 512, so the end mark is the first byte of the next buffer. One literal is split after 1A
  // because the c and d behind it would be read as more hex digits.
  const Case cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"a\nb\r\n", {"a\nb"}},  // a lone line feed is an ordinary character
      {"\nx\r\n", {"\nx"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"last", {"last"}},
      {"x\r\n\r\ny", {"x", "", "y"}},
      {"", {}},
      {"\r\n", {""}},
      {"ab\x1A"
       "cd\r\n",
       {"ab"}},
      {"\x1A", {}},
      {"a\r\n\x1A\r\nb", {"a"}},
      {"a\r\x1A\nb", {"a"}},
      {std::string(300, 'y') + "\r\nnext", {std::string(255, 'y'), "next"}},
      {std::string(255, 'e') + "\r\n", {std::string(255, 'e')}},
      {std::string(600, 'z'), {std::string(255, 'z')}},
      // The carriage return ends the first buffer, its line feed begins the next.
      {std::string(511, 'x') + "\r\nz", {std::string(255, 'x'), "z"}},
      {std::string(100, 'p') + "\r\n" + std::string(409, 'q') + "\r\x1A",
       {std::string(100, 'p'), std::string(255, 'q')}},
      {std::string(600, 'q') + "\x1Amore", {std::string(255, 'q')}},
      {"a\r\n" + std::string(700, 'r') + "\x1A", {"a", std::string(255, 'r')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.Content));
    WriteHostFile("in.txt", c.Content);
    EXPECT_EQ(ReadAllLines("IN.TXT"), c.Lines);
  }
}

// Only a line longer than 255 characters loses any: one of exactly 255 is whole.
TEST_F(TextFileTest, TheReaderTellsWhichLinesLostCharacters) {
  struct Case {
    std::string Content;
    std::vector<bool> Cut;  // per line read
  };
  const Case cases[] = {
      {std::string(254, 'a') + "\r\n", {false}},
      {std::string(255, 'a') + "\r\n", {false}},
      {std::string(256, 'a') + "\r\n", {true}},
      {std::string(255, 'a'), {false}},
      {std::string(256, 'a'), {true}},
      {std::string(255, 'a') + "\x1A" + "more", {false}},
      {std::string(256, 'a') + "\x1A", {true}},
      {std::string(300, 'a') + "\r\n" + std::string(255, 'b') + "\r\nc", {true, false, false}},
      {std::string(255, 'a') + "\r\n" + std::string(256, 'b'), {false, true}},
  };
  for (const Case& c : cases) {
    // Printable cuts long content, so rows of 254, 255 and 256 letters would look alike without
    // the size.
    SCOPED_TRACE(Printable(c.Content) + " of " + std::to_string(c.Content.size()));
    WriteHostFile("in.txt", c.Content);
    TextFile file;
    ASSERT_EQ(TextOpenRead(file, "IN.TXT"), DosError::None);
    std::vector<bool> cut;
    // The bound of 10 stops a reader whose end test stays false; the longest row has three lines.
    while (!TextEof(file) && cut.size() < 10) {
      Text255 line;
      ASSERT_EQ(TextReadLine(file, line), DosError::None);
      // LineCut speaks of the line just read, so it is noted before the next read. A cut line must
      // not mark the ones after it: the row 300, 255, 1 expects true, false, false.
      cut.push_back(file.LineCut);
    }
    TextClose(file);
    EXPECT_EQ(cut, c.Cut);
  }
}

TEST_F(TextFileTest, TheEndTestTurnsTrueAfterTheLastLine) {
  WriteHostFile("two.txt", "first\r\nsecond");
  TextFile file;
  ASSERT_EQ(TextOpenRead(file, "two.txt"), DosError::None);
  Text255 line;
  // Asking for the end must not use up any text: the read that follows still gives the whole line.
  EXPECT_FALSE(TextEof(file));
  ASSERT_EQ(TextReadLine(file, line), DosError::None);
  EXPECT_EQ(line, "first");
  EXPECT_FALSE(TextEof(file));
  ASSERT_EQ(TextReadLine(file, line), DosError::None);
  EXPECT_EQ(line, "second");
  EXPECT_TRUE(TextEof(file));
  // Reading on at the end gives empty lines, no error.
  EXPECT_EQ(TextReadLine(file, line), DosError::None);
  EXPECT_EQ(line, "");
  EXPECT_EQ(TextClose(file), DosError::None);
}

TEST_F(TextFileTest, ReadOnlyFilesCanBeReadAndMissingOnesFail) {
  WriteHostFile("locked.txt", "kept\r\n");
  ASSERT_EQ(chmod("locked.txt", 0444), 0);
  EXPECT_EQ(ReadAllLines("LOCKED.TXT"), std::vector<std::string>{"kept"});
  TextFile file;
  EXPECT_EQ(TextOpenRead(file, "MISSING.TXT"), DosError::FileNotFound);
  // A failed open must leave no handle behind in the file.
  EXPECT_EQ(file.Handle, NoHandle);
  EXPECT_EQ(TextOpenAppend(file, "LOCKED.TXT"), DosError::AccessDenied);
  EXPECT_EQ(TextOpenAppend(file, "MISSING.TXT"), DosError::FileNotFound);
}

TEST_F(TextFileTest, AFailedReadIsReported) {
  WriteHostFile("in.txt", "line\r\n");
  PlanFault(FileOp::Read, 1, EIO);
  // The open is expected to succeed although a read fault is already planned; the error surfaces
  // at the first line, and the close after it reports none.
  TextFile file;
  ASSERT_EQ(TextOpenRead(file, "in.txt"), DosError::None);
  Text255 line;
  EXPECT_EQ(TextReadLine(file, line), DosError::ReadFault);
  EXPECT_EQ(TextClose(file), DosError::None);
}

TEST_F(TextFileTest, WrittenLinesEndWithCarriageReturnAndLineFeed) {
  WriteHostFile("out.txt", "old text that must go");
  TextFile file;
  ASSERT_EQ(TextCreate(file, "OUT.TXT"), DosError::None);
  EXPECT_EQ(TextWriteLine(file, "alpha"), DosError::None);
  // Text without a line end joins what the next call writes, so be and ta make the one line beta.
  // This call counts among the five host writes checked at the end, so it is not held back to be
  // merged with its neighbour.
  EXPECT_EQ(TextWrite(file, "be"), DosError::None);
  EXPECT_EQ(TextWriteLine(file, "ta"), DosError::None);
  EXPECT_EQ(TextWriteLine(file, ""), DosError::None);
  EXPECT_EQ(TextWriteLine(file, std::string(300, 'w')), DosError::None);  // written as given
  EXPECT_EQ(TextClose(file), DosError::None);
  EXPECT_EQ(ReadHostFile("out.txt"), "alpha\r\nbeta\r\n\r\n" + std::string(300, 'w') + "\r\n");
  // Each line went out in one write, so a fault shows at the line that met it.
  EXPECT_EQ(FileOpCalls(FileOp::Write), 5);
}

TEST_F(TextFileTest, AFullDiskOrAWriteErrorShowsAtTheLine) {
  struct Case {
    int HostErrno;
    DosError Expected;
  };
  const Case cases[] = {
      {ENOSPC, DosError::DiskFull},
      {EIO, DosError::WriteFault},
      {EACCES, DosError::AccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.HostErrno);
    // Each row starts without the plan of the row before: its first write passes and its second
    // meets the fault.
    ClearFaults();
    PlanFault(FileOp::Write, 2, c.HostErrno);
    TextFile file;
    ASSERT_EQ(TextCreate(file, "out.txt"), DosError::None);
    EXPECT_EQ(TextWriteLine(file, "kept"), DosError::None);
    EXPECT_EQ(TextWriteLine(file, "lost"), c.Expected);
    // The close succeeds and the file holds just the first line, so the refused line was not kept
    // back for another try at closing.
    EXPECT_EQ(TextClose(file), DosError::None);
    EXPECT_EQ(ReadHostFile("out.txt"), "kept\r\n");
  }
}

TEST_F(TextFileTest, ARealFullDiskIsDiskFull) {
  TextFile file;
  // Linux's /dev/full can be opened but refuses writes with ENOSPC, so here the error comes from
  // the system and not from a plan.
  if (TextCreate(file, "/dev/full") != DosError::None) GTEST_SKIP() << "no /dev/full here";
  EXPECT_EQ(TextWriteLine(file, "line"), DosError::DiskFull);
  EXPECT_EQ(TextClose(file), DosError::None);
}

TEST_F(TextFileTest, AppendingCutsAtAnEndMarkAmongTheLast128Bytes) {
  const std::string a200(200, 'a');
  const std::string b200(200, 'b');
  struct Case {
    std::string Before;
    std::string After;
  };
  // A mark within the tail cuts the file there, and the new line takes its place. With 200 letters
  // behind it a mark is out of reach and stays as text; in the row that adds a second mark and a
  // c, that mark is 2 bytes from the end, so the cut falls there and the first mark survives. A
  // mark before 128 letters is the 129th byte from the end, one too far.
  const Case cases[] = {
      {"", "new\r\n"},
      {"abc", "abcnew\r\n"},
      {"abc\x1A", "abcnew\r\n"},
      {"line\r\n\x1A\x1A\x1A", "line\r\nnew\r\n"},
      {"x\x1Ay\x1Az", "xnew\r\n"},                               // the first mark of the tail
      {a200 + "\x1A" + b200, a200 + "\x1A" + b200 + "new\r\n"},  // too far from the end
      {a200 + "\x1A" + b200 + "\x1A" + "c", a200 + "\x1A" + b200 + "new\r\n"},
      {'\x1A' + std::string(127, 'b'), "new\r\n"},  // exactly 128 bytes: all looked at
      {'\x1A' + std::string(128, 'b'), '\x1A' + std::string(128, 'b') + "new\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.Before));
    WriteHostFile("log.txt", c.Before);
    TextFile file;
    ASSERT_EQ(TextOpenAppend(file, "LOG.TXT"), DosError::None);
    EXPECT_EQ(TextWriteLine(file, "new"), DosError::None);
    EXPECT_EQ(TextClose(file), DosError::None);
    EXPECT_EQ(ReadHostFile("log.txt"), c.After);
  }
}

}  // namespace
