#include "screen/direct_video.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "console/text_console.h"
#include "platform/host/headless.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/video_memory.h"
#include "tests/support/screen_probe.h"

namespace {

// Every cell different from its neighbours, so a shifted copy cannot pass for the original.
void FillPattern(VideoBuffer& video = ColourBuffer) {
  // The character repeats after 90 cells and the attribute after 256, so the pair repeats only
  // after 11520, far more than the 2000 cells of an 80 by 25 screen. A copy shifted by whole rows
  // is therefore caught too.
  for (std::size_t cell = 0; cell < ScreenBytes / 2; ++cell) {
    video.Set(cell * 2, static_cast<std::uint8_t>('!' + cell % 90));
    video.Set(cell * 2 + 1, static_cast<std::uint8_t>(cell * 7 + 1));
  }
}

// Gives the offset of the character byte; the attribute is the byte after it. Column 3, row 2 is
// cell 82, so offset 164.
std::size_t At(int column, int row) {  // 1-based screen cell, colour buffer layout
  return static_cast<std::size_t>((row - 1) * ScreenColumns + (column - 1)) * 2;
}

class DirectVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadlessMachine();
    StartConsole();
  }
  // Runs even when an assertion or exception ends a test early, so a later test cannot poll
  // through ScriptedStatus into a probe that was local to the earlier one.
  void TearDown() override {
    StatusPortStandIn = nullptr;
    Console.SnowFlag = 0;
  }
};

// The window used by the clipping tables: screen columns 11 to 30, rows 6 to 10 (20 x 5).
void UseClipWindow() {
  SetWindow(11, 6, 30, 10);
}

// Column and Row are relative to the window and start at 1; ScreenColumn and ScreenRow are the
// absolute cell. In the clip window, column 15 of row 5 is screen column 11 + 15 - 1 = 25, row 10,
// and 20 - 15 + 1 = 6 characters fit.
struct WriteCase {
  const char* Name;
  std::uint8_t Column;
  std::uint8_t Row;
  std::string Text;
  int ScreenColumn;  // where the shown part starts
  int ScreenRow;
  std::string Shown;  // empty: nothing at all is written
};

TEST_F(DirectVideoTest, FastWriteClipsAtTheWindow) {
  const std::vector<WriteCase> cases = {
      {"column 0", 0, 1, "abc", 0, 0, ""},
      {"row 0", 1, 0, "abc", 0, 0, ""},
      {"column past the width", 21, 1, "abc", 0, 0, ""},
      {"row past the height", 1, 6, "abc", 0, 0, ""},
      {"empty text", 3, 2, "", 0, 0, ""},
      {"last column takes one character", 20, 1, "XYZ", 30, 6, "X"},
      {"plain run", 1, 1, "Hello", 11, 6, "Hello"},
      {"cut at the right edge, row below untouched", 15, 5, "0123456789", 25, 10, "012345"},
      {"longer than the whole row", 1, 3, std::string(300, 'w'), 11, 8, std::string(20, 'w')},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Pattern and window are laid down again for each case, so nothing written by the case before
    // can hide a missing or extra write.
    FillPattern();
    UseClipWindow();
    ScreenSnapshot expected = TakeScreenSnapshot();
    for (std::size_t i = 0; i < c.Shown.size(); ++i) {
      expected[At(c.ScreenColumn + static_cast<int>(i), c.ScreenRow)] =
          static_cast<std::uint8_t>(c.Shown[i]);
      expected[At(c.ScreenColumn + static_cast<int>(i), c.ScreenRow) + 1] = 0x5E;
    }
    // FastWrite takes its position from its arguments and must leave the console cursor where it
    // was.
    const std::uint8_t cursorColumn = Console.CursorColumn;
    const std::uint8_t cursorRow = Console.CursorRow;
    FastWrite(c.Column, c.Row, c.Text, 0x5E);
    ExpectSameScreen(expected, TakeScreenSnapshot());
    EXPECT_EQ(Console.CursorColumn, cursorColumn);
    EXPECT_EQ(Console.CursorRow, cursorRow);
  }
}

// Same coordinates as WriteCase. Cells is the count left after clipping: 3 asked for at column 19
// of 20 leaves 2, starting at screen column 29.
struct FillCase {
  const char* Name;
  std::uint8_t Column;
  std::uint8_t Row;
  std::uint8_t Count;
  int ScreenColumn;
  int ScreenRow;
  int Cells;
};

TEST_F(DirectVideoTest, FastFillClipsAtTheWindow) {
  const std::vector<FillCase> cases = {
      {"count 0", 1, 1, 0, 0, 0, 0},
      {"column 0", 0, 1, 5, 0, 0, 0},
      {"row past the height", 1, 6, 5, 0, 0, 0},
      {"count 255 at column 1 fills one row", 1, 2, 255, 11, 7, 20},
      {"cut at the right edge", 19, 4, 3, 29, 9, 2},
      {"inside", 5, 5, 4, 15, 10, 4},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FillPattern();
    UseClipWindow();
    ScreenSnapshot expected = TakeScreenSnapshot();
    for (int i = 0; i < c.Cells; ++i) {
      expected[At(c.ScreenColumn + i, c.ScreenRow)] = 0xB1;
      expected[At(c.ScreenColumn + i, c.ScreenRow) + 1] = 0x2A;
    }
    FastFill(c.Column, c.Row, c.Count, static_cast<char>(0xB1), 0x2A);
    ExpectSameScreen(expected, TakeScreenSnapshot());
  }
}

TEST_F(DirectVideoTest, WritesFollowTheBiosModeAndColumnCount) {
  // Mode 7 selects the monochrome buffer, and leaves the colour one alone.
  const ScreenSnapshot colour = TakeScreenSnapshot();
  // Only the mode byte changes here, so it alone must steer both writers to the other buffer.
  BiosVideo.VideoMode = 7;
  FastWrite(3, 2, "Mono", 0x0F);
  FastFill(1, 1, 2, '#', 0x70);
  ExpectSameScreen(colour, TakeScreenSnapshot());
  EXPECT_EQ(MonoBuffer.Get(At(3, 2)), 'M');
  EXPECT_EQ(MonoBuffer.Get(At(6, 2) + 1), 0x0F);
  EXPECT_EQ(MonoBuffer.Get(At(2, 1)), '#');

  // The row length is the BIOS column count: row 2 starts 40 cells in.
  BiosVideo.VideoMode = 3;
  BiosVideo.Columns = 40;
  FastWrite(1, 2, "R", 0x1E);
  // One row of 40 cells is 80 bytes, so the character lands at 80 and its attribute at 81.
  EXPECT_EQ(ColourBuffer.Get(80), 'R');
  EXPECT_EQ(ColourBuffer.Get(81), 0x1E);

  // With rows that long the bottom row lies past the buffer: nothing is written anywhere.
  BiosVideo.Columns = 200;
  const ScreenSnapshot before = TakeScreenSnapshot();
  // Row 25 would start at 24 * 200 * 2 = 9600, while an 80 by 25 screen takes 4000 bytes.
  FastWrite(1, 25, "lost", 0x1E);
  FastFill(1, 25, 10, 'x', 0x1E);
  ExpectSameScreen(before, TakeScreenSnapshot());
}

TEST_F(DirectVideoTest, WindowBytesIsWidthTimesHeightTimesTwo) {
  struct Case {
    int X1, Y1, X2, Y2;
    std::uint16_t Bytes;
  };
  const Case cases[] = {
      {1, 1, 80, 25, 4000}, {7, 9, 7, 9, 2}, {14, 16, 67, 21, 648}, {2, 14, 79, 22, 1404}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.X1 << "," << c.Y1 << " - " << c.X2 << "," << c.Y2);
    // Both corners belong to the window: 14 to 67 is 54 columns and 16 to 21 is 6 rows, so 54 * 6
    // * 2 = 648.
    SetWindow(c.X1, c.Y1, c.X2, c.Y2);
    EXPECT_EQ(WindowBytes(), c.Bytes);
  }
}

TEST_F(DirectVideoTest, SaveAreaHoldsTheWindowRowByRowAndRestoresIt) {
  FillPattern();
  const ScreenSnapshot original = TakeScreenSnapshot();
  SetWindow(5, 3, 16, 7);  // 12 x 5
  // The four extra bytes of 0xEE are a guard: they must survive the save, which shows that it
  // stops at 120 bytes for the 12 x 5 window.
  std::vector<std::uint8_t> area(WindowBytes() + 4, 0xEE);
  SaveWindowArea(area.data());
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 12; ++c) {
      // Rows are packed without gaps, so row r starts at cell r * 12 of the area, not at a
      // multiple of the screen width.
      const std::size_t i = static_cast<std::size_t>(r * 12 + c) * 2;
      ASSERT_EQ(area[i], static_cast<std::uint8_t>(ScreenChar(5 + c, 3 + r))) << r << "," << c;
      ASSERT_EQ(area[i + 1], ScreenAttr(5 + c, 3 + r)) << r << "," << c;
    }
  }
  for (std::size_t i = WindowBytes(); i < area.size(); ++i)
    EXPECT_EQ(area[i], 0xEE);

  SetTextAttr(0x4F);
  ClearWindow();
  WriteText("painted over the whole window and beyond it");
  FastFill(1, 5, 255, '=', 0x12);
  RestoreWindowArea(area.data());
  // The comparison covers the whole screen though the area holds only the window, so it also fails
  // if the painting above leaked outside the window.
  ExpectSameScreen(original, TakeScreenSnapshot());
}

TEST_F(DirectVideoTest, RestoreWindowAreaWritesTheMonochromeBufferInMode7) {
  SetWindow(1, 1, 2, 1);
  const std::uint8_t area[4] = {'o', 0x07, 'k', 0x70};
  const ScreenSnapshot colour = TakeScreenSnapshot();
  BiosVideo.VideoMode = 7;
  RestoreWindowArea(area);
  ExpectSameScreen(colour, TakeScreenSnapshot());
  EXPECT_EQ(MonoBuffer.Get(0), 'o');
  EXPECT_EQ(MonoBuffer.Get(3), 0x70);
}

// Frame characters chosen so that every position is told apart.
const FrameChars TestFrame = {{'1', '2', '3', '4', '5', '6', '7', '8'}};

// Neighbouring letters differ, so a title that is shifted or cut at the wrong end does not match.
std::string Letters(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i)
    s += static_cast<char>('A' + i % 26);
  return s;
}

// The shown title is cut to the width less the two corners, and to 63 at most. It starts at (width
// - shown) / 2 + 1: 6 on 50 columns gives 23, and 63 on 80 gives 9, the odd spare column falling
// to the right.
struct FrameCase {
  const char* Name;
  int X1, Y1, X2, Y2;  // the window to frame, 1-based screen corners
  std::size_t TitleLength;
  int TitleFrom;  // 1-based window column of the title's first character
  std::size_t Shown;
};

TEST_F(DirectVideoTest, DrawFrameDrawsTheBorderAndCentresTheTitle) {
  const std::vector<FrameCase> cases = {
      {"title of 6 on 50 columns", 15, 4, 64, 8, 6, 23, 6},
      {"title of 70 on 20 columns keeps 18", 30, 10, 49, 13, 70, 2, 18},
      {"title of 70 on 80 columns keeps 63", 1, 1, 80, 25, 70, 9, 63},
      {"empty title", 5, 5, 12, 7, 0, 0, 0},
      {"smallest frame", 40, 20, 42, 22, 5, 2, 1},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FillPattern();
    SetWindow(c.X1, c.Y1, c.X2, c.Y2);
    // This is the first cell inside the border, so the cursor lies within the window both before
    // and after DrawFrame shrinks it.
    MoveCursor(2, 2);
    const int cursorColumn = Console.CursorColumn;
    const int cursorRow = Console.CursorRow;
    const std::string title = Letters(c.TitleLength);
    ScreenSnapshot expected = TakeScreenSnapshot();
    const auto put = [&](int x, int y, char ch, std::uint8_t attr) {
      expected[At(x, y)] = static_cast<std::uint8_t>(ch);
      expected[At(x, y) + 1] = attr;
    };
    for (int x = c.X1 + 1; x < c.X2; ++x) {
      put(x, c.Y1, '2', 0x1E);
      put(x, c.Y2, '7', 0x1E);
    }
    for (int y = c.Y1 + 1; y < c.Y2; ++y) {
      put(c.X1, y, '4', 0x1E);
      put(c.X2, y, '5', 0x1E);
    }
    put(c.X1, c.Y1, '1', 0x1E);
    put(c.X2, c.Y1, '3', 0x1E);
    put(c.X1, c.Y2, '6', 0x1E);
    put(c.X2, c.Y2, '8', 0x1E);
    // The title goes in last because it replaces part of the top border, with its own attribute.
    for (std::size_t i = 0; i < c.Shown; ++i) {
      put(c.X1 + c.TitleFrom - 1 + static_cast<int>(i), c.Y1, title[i], 0x1F);
    }

    DrawFrame(title, TestFrame, 0x1F, 0x1E);
    ExpectSameScreen(expected, TakeScreenSnapshot());
    // Console edges count from 0, and DrawFrame leaves the window one cell smaller on each side. A
    // frame from 15,4 to 64,8 thus ends with edges 15, 4, 62 and 6.
    EXPECT_EQ(Console.Left, c.X1);
    EXPECT_EQ(Console.Top, c.Y1);
    EXPECT_EQ(Console.Right, c.X2 - 2);
    EXPECT_EQ(Console.Bottom, c.Y2 - 2);
    EXPECT_EQ(Console.CursorColumn, cursorColumn);
    EXPECT_EQ(Console.CursorRow, cursorRow);

    // GrowWindow undoes that shrinking: the same frame goes back to edges 14, 3, 63 and 7, with
    // the cursor still on the same screen cell.
    GrowWindow();
    EXPECT_EQ(Console.Left, c.X1 - 1);
    EXPECT_EQ(Console.Top, c.Y1 - 1);
    EXPECT_EQ(Console.Right, c.X2 - 1);
    EXPECT_EQ(Console.Bottom, c.Y2 - 1);
    EXPECT_EQ(Console.CursorColumn, cursorColumn);
    EXPECT_EQ(Console.CursorRow, cursorRow);
  }
}

TEST_F(DirectVideoTest, WindowStateRecordsAndReappliesWindowCursorAndAttribute) {
  SetWindow(3, 4, 40, 12);
  MoveCursor(5, 6);
  SetTextAttr(0x3A);
  WindowState state{};
  SaveWindowState(state);
  // Each corner packs the row in the high byte and the column in the low byte, both from 0: window
  // corner 3,4 becomes 0x0302. The cursor is kept relative to the window and from 1.
  EXPECT_EQ(state.TopLeft, 0x0302);
  EXPECT_EQ(state.BottomRight, 0x0B27);
  EXPECT_EQ(state.CursorX, 5);
  EXPECT_EQ(state.CursorY, 6);
  EXPECT_EQ(state.Attr, 0x3A);

  // Window and attribute are changed first, so the checks below cannot pass on values that were
  // merely left in place.
  SetWindow(1, 1, 80, 25);
  SetTextAttr(0x07);
  RestoreWindowState(state);
  EXPECT_EQ(Console.Left, 2);
  EXPECT_EQ(Console.Top, 3);
  EXPECT_EQ(Console.Right, 39);
  EXPECT_EQ(Console.Bottom, 11);
  EXPECT_EQ(Console.CursorColumn, 2 + 5 - 1);
  EXPECT_EQ(Console.CursorRow, 3 + 6 - 1);
  EXPECT_EQ(Console.TextAttr, 0x3A);
}

TEST_F(DirectVideoTest, RestoreWindowStateKeepsTheCursorWhenItFallsOutside) {
  const WindowState state{0x0A0A, 0x0C14, 30, 2, 0x47};  // 11 columns wide, cursor column 30
  SetWindow(1, 1, 80, 25);
  MoveCursor(60, 20);
  RestoreWindowState(state);
  // Column 30 does not exist in a window of 11, so the saved position is dropped and the cursor
  // stays at screen cell 60,20, even though that is outside the restored window.
  EXPECT_EQ(Console.CursorColumn, 59);
  EXPECT_EQ(Console.CursorRow, 19);
  EXPECT_EQ(Console.Left, 10);
  EXPECT_EQ(Console.Top, 10);
  EXPECT_EQ(Console.Right, 20);
  EXPECT_EQ(Console.Bottom, 12);
  EXPECT_EQ(Console.TextAttr, 0x47);
}

TEST_F(DirectVideoTest, ReadCellAttrReadsTheColourBufferWithoutClipping) {
  FillPattern();
  SetWindow(5, 3, 10, 6);
  struct Case {
    std::uint8_t Column, Row;
    int ScreenColumn, ScreenRow;
  };
  // The window is 6 x 4, so column 9 and row 7 lie outside it. They are still read, counted from
  // its corner: 5 + 9 - 1 = 13 and 3 + 7 - 1 = 9.
  const Case cases[] = {{1, 1, 5, 3}, {2, 4, 6, 6}, {9, 1, 13, 3}, {1, 7, 5, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Column) << "," << int(c.Row));
    const std::uint8_t expected = ScreenAttr(c.ScreenColumn, c.ScreenRow);
    EXPECT_EQ(ReadCellAttr(c.Column, c.Row), expected);
    // Neither the mode byte nor the column count changes where it reads.
    BiosVideo.VideoMode = 7;
    BiosVideo.Columns = 40;
    EXPECT_EQ(ReadCellAttr(c.Column, c.Row), expected);
    // Puts the defaults back, so the first reading of the next case is again made with them.
    BiosVideo = BiosVideoData{};
  }
}

// The status port stand-in: plays a script of readings and records, at every reading, whether
// interrupts were disabled and how many cells of the target had been stored.
struct PortRead {
  std::uint8_t Value;
  bool Disabled;
  int Stored;
};
// Script is played round and round, so it must not be empty, and StoredCells must be set before
// the first reading.
struct SnowProbe {
  std::vector<std::uint8_t> Script;
  std::size_t Next = 0;
  std::function<int()> StoredCells;
  std::vector<PortRead> Reads;
};
// ScriptedStatus takes no arguments and finds its probe here. The pointer does not own the probe
// and has to be set before anything polls the port.
SnowProbe* ActiveProbe = nullptr;

std::uint8_t ScriptedStatus() {
  SnowProbe& p = *ActiveProbe;
  const std::uint8_t value = p.Script[p.Next++ % p.Script.size()];
  // The count is taken during the reading, so a store shows up in the first reading after it, not
  // in the one that allowed it.
  p.Reads.push_back({value, InterruptsDisabled(), p.StoredCells()});
  // A wait for a change that the script never delivers would loop forever; the limit turns that
  // into a failed test.
  if (p.Reads.size() > 100000) throw std::runtime_error("the writer never stops polling");
  return value;
}

// Every store must directly follow a reading of bit 0 as 1, taken with interrupts disabled,
// right after a reading of 0; the next reading (the next cell's wait) is with interrupts on.
void ExpectEveryStoreAfterARisingEdge(const SnowProbe& p, int storedAtEnd, int cells) {
  ASSERT_EQ(storedAtEnd, cells);
  int stores = 0;
  const auto checkStoreAfter = [&](std::size_t last) {
    ++stores;
    // Ends only this lambda, before last - 1 could wrap below zero: a store after the very first
    // reading has no 0 before it.
    ASSERT_GE(last, 1u);
    EXPECT_EQ(p.Reads[last].Value & 1, 1) << "store " << stores;
    EXPECT_TRUE(p.Reads[last].Disabled) << "store " << stores;
    EXPECT_EQ(p.Reads[last - 1].Value & 1, 0) << "store " << stores;
  };
  ASSERT_FALSE(p.Reads.empty());
  EXPECT_FALSE(p.Reads[0].Disabled);
  for (std::size_t i = 1; i < p.Reads.size(); ++i) {
    const int delta = p.Reads[i].Stored - p.Reads[i - 1].Stored;
    // Two cells stored on one reading would mean that the second did not wait for its own retrace.
    ASSERT_TRUE(delta == 0 || delta == 1) << "cells stored between two readings: " << delta;
    if (delta == 1) {
      checkStoreAfter(i - 1);
      EXPECT_FALSE(p.Reads[i].Disabled) << "interrupts still off after store " << stores;
    }
  }
  // No reading follows the last store, so it is found by comparing the final count with the last
  // one logged.
  ASSERT_EQ(storedAtEnd - p.Reads.back().Stored, 1);
  checkStoreAfter(p.Reads.size() - 1);
  EXPECT_EQ(stores, cells);
  EXPECT_FALSE(InterruptsDisabled());
}

// One cell of a target: what it holds now and what the operation is to store there.
struct TargetCell {
  std::uint8_t Character, Attr, WantedCharacter, WantedAttr;
};

// A cell counts as stored as soon as either byte has its new value, so that a store split
// around the wait is seen; old and new contents differ in both bytes.
int StoredCells(const std::vector<TargetCell>& cells, bool complete) {
  int n = 0;
  for (const TargetCell& c : cells) {
    const bool character = c.Character == c.WantedCharacter;
    const bool attr = c.Attr == c.WantedAttr;
    if (complete ? character && attr : character || attr) ++n;
  }
  return n;
}

// Reads the screen anew at each call, so calling it during a run shows the progress made so far.
std::vector<TargetCell> ScreenRun(int column, int row, const std::string& chars,
                                  std::uint8_t attr) {
  std::vector<TargetCell> cells;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const int x = column + static_cast<int>(i);
    cells.push_back({static_cast<std::uint8_t>(ScreenChar(x, row)), ScreenAttr(x, row),
                     static_cast<std::uint8_t>(chars[i]), attr});
  }
  return cells;
}

// Target is called at every reading and must return the present contents. For SaveWindowArea the
// cells being stored are those of the memory area, and the screen supplies the wanted values.
struct SnowCase {
  const char* Name;
  int Cells;
  std::function<void()> Prepare;  // sets the window and the target's old contents
  std::function<void()> Run;
  std::function<std::vector<TargetCell>()> Target;
};

// Shared by the Prepare, Run and Target steps of a case, whose lambdas capture nothing.
std::vector<std::uint8_t> SnowArea;

TEST_F(DirectVideoTest, SnowAvoidingPathStoresEachCellAfterRetraceBegins) {
  // Readings with other bits set too: only bit 0 counts.
  const std::vector<std::uint8_t> script = {0x09, 0xF9, 0xFE, 0x08, 0x00, 0x01};
  // Bit 0 of the script runs 1, 1, 0, 0, 0, 1, so each round of six readings has one rising edge,
  // at its last value. Five cells therefore take at least 30 readings.
  const std::vector<SnowCase> cases = {
      {"FastWrite", 5, [] { SetWindow(3, 2, 20, 4); }, [] { FastWrite(2, 2, "snowy", 0x1E); },
       [] { return ScreenRun(4, 3, "snowy", 0x1E); }},
      {"FastFill", 4, [] { SetWindow(3, 2, 20, 4); }, [] { FastFill(15, 3, 9, '*', 0x2B); },
       [] { return ScreenRun(17, 4, "****", 0x2B); }},
      {"SaveWindowArea", 6,
       [] {
         // None of the six cells in this window holds 0xEE as character or attribute, so the area
         // starts out with nothing counted as stored.
         FillPattern();
         SetWindow(10, 10, 12, 11);
         SnowArea.assign(12, 0xEE);
       },
       [] { SaveWindowArea(SnowArea.data()); },
       [] {
         std::vector<TargetCell> cells;
         for (std::size_t i = 0; i < 6; ++i) {
           const int x = 10 + static_cast<int>(i % 3);
           const int y = 10 + static_cast<int>(i / 3);
           cells.push_back({SnowArea[i * 2], SnowArea[i * 2 + 1],
                            static_cast<std::uint8_t>(ScreenChar(x, y)), ScreenAttr(x, y)});
         }
         return cells;
       }},
      {"RestoreWindowArea", 4,
       [] {
         SetWindow(70, 24, 71, 25);
         SnowArea = {'a', 0x41, 'b', 0x42, 'c', 0x43, 'd', 0x44};
       },
       [] { RestoreWindowArea(SnowArea.data()); },
       [] {
         std::vector<TargetCell> cells = ScreenRun(70, 24, "ab", 0x41);
         // ScreenRun gives the whole run one attribute, while each cell of the area has its own,
         // so the second cell of each row is corrected.
         cells[1].WantedAttr = 0x42;
         for (const TargetCell& c : ScreenRun(70, 25, "cd", 0x43))
           cells.push_back(c);
         cells[3].WantedAttr = 0x44;
         return cells;
       }},
  };
  for (const SnowCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // SetUp runs once for the whole table, so each case resets the machine itself.
    ResetHeadlessMachine();
    StartConsole();
    c.Prepare();
    // Old contents that already matched in either byte would be counted as a store that never
    // happened.
    ASSERT_EQ(StoredCells(c.Target(), false), 0);
    SnowProbe probe;
    probe.Script = script;
    probe.StoredCells = [&c] { return StoredCells(c.Target(), false); };
    ActiveProbe = &probe;
    StatusPortStandIn = ScriptedStatus;
    // The flag is up only while the operation runs, so the log holds the readings of that
    // operation alone.
    Console.SnowFlag = 1;
    c.Run();
    Console.SnowFlag = 0;
    StatusPortStandIn = nullptr;
    ExpectEveryStoreAfterARisingEdge(probe, StoredCells(c.Target(), false), c.Cells);
    EXPECT_EQ(StoredCells(c.Target(), true), c.Cells);
  }
  ActiveProbe = nullptr;
}

TEST_F(DirectVideoTest, WithoutTheSnowFlagThePortIsNeverRead) {
  SnowProbe probe;
  // Never shows a 1, so a writer that did wait for a retrace would hit the polling limit instead
  // of hanging.
  probe.Script = {0x00};
  probe.StoredCells = [] { return 0; };
  ActiveProbe = &probe;
  StatusPortStandIn = ScriptedStatus;
  SetWindow(1, 1, 10, 3);
  std::vector<std::uint8_t> area(WindowBytes());
  FastWrite(1, 1, "fast", 0x07);
  FastFill(1, 2, 5, '-', 0x07);
  SaveWindowArea(area.data());
  RestoreWindowArea(area.data());
  EXPECT_TRUE(probe.Reads.empty());
  // Shows that the calls really wrote, so the empty log does not come from operations that did
  // nothing.
  EXPECT_EQ(ScreenText(1, 1, 4), "fast");
  ActiveProbe = nullptr;
}

}  // namespace
