// The opening animation: its final screen cell for cell, the steps seen at their pauses, the
// pause sequence, the window it leaves and the type-ahead it leaves alone.
#include "screen/title.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_console.h"
#include "platform/host/headless.h"
#include "platform/pc/keyboard_buffer.h"
#include "platform/pc/video_memory.h"
#include "tests/support/screen_probe.h"

namespace {

struct Cell {
  char Char = ' ';
  std::uint8_t Attr = 0x07;
};

// Rows and columns 1-based, as the layout is told.
struct ScreenModel {
  std::array<Cell, ScreenColumns * ScreenRows> Cells{};

  Cell& At(int column, int row) { return Cells[(row - 1) * ScreenColumns + (column - 1)]; }
  void Fill(int column, int row, int count, char c, std::uint8_t attr) {
    for (int i = 0; i < count; ++i)
      At(column + i, row) = {c, attr};
  }
  void Write(int column, int row, std::string_view text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i)
      At(column + static_cast<int>(i), row) = {text[i], attr};
  }
};

// The screen the title leaves, put together from its description rather than its steps.
ScreenModel FinalTitleScreen() {
  ScreenModel screen;  // rows 1, 2, 9, 11, 24, 25 and around the box: blanks in 07h
  for (int row = 3; row <= 7; ++row)
    screen.Fill(31, row, 19, ' ', 0x17);
  screen.Write(39, 4, "The", 0x17);
  screen.At(36, 5) = {'-', 0x1B};
  screen.At(38, 5) = {'Z', 0x1F};
  screen.At(40, 5) = {'E', 0x1F};
  screen.At(42, 5) = {'V', 0x1F};
  screen.At(44, 5) = {'-', 0x1B};
  screen.Write(32, 6, "b e a u t i f u l", 0x17);
  screen.At(50, 3) = {'\xDC', 0x08};
  for (int row = 4; row <= 7; ++row)
    screen.At(50, row) = {'\xDB', 0x08};
  screen.Fill(32, 8, 19, '\xDF', 0x08);
  screen.Fill(1, 10, 80, ' ', 0x17);
  for (int row = 12; row <= 23; ++row)
    screen.Fill(1, row, 80, ' ', 0x30);
  screen.Fill(1, 12, 80, '\xC4', 0x30);
  screen.Write(3, 12, "[ Installation ]", 0x31);
  screen.Write(56, 12, "[ Zev Area Roster 2.10 ]", 0x31);
  screen.Fill(4, 13, 14, '~', 0x31);
  screen.Fill(1, 23, 80, '\xC4', 0x31);
  screen.Write(62, 23, "Alt-O - DOS shell", 0x31);
  return screen;
}

std::string Hex(unsigned value) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string{digits[(value >> 4) & 15], digits[value & 15]};
}

// A screen the animation has to scroll away: every cell different from what it draws.
void FillWithOldScreen() {
  for (std::size_t at = 0; at < ScreenBytes; at += 2) {
    ColourBuffer.Set(at, static_cast<std::uint8_t>('a' + (at / 2) % 26));
    ColourBuffer.Set(at + 1, 0x4E);
  }
}

class TitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadlessMachine();
    FillWithOldScreen();
    StartConsole();
  }
};

TEST_F(TitleTest, FinalScreenMatchesTheLayoutCellForCell) {
  PlayTitle();
  ScreenModel expected = FinalTitleScreen();
  std::string mismatches;
  int count = 0;
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const Cell& want = expected.At(column, row);
      const char gotChar = ScreenChar(column, row);
      const std::uint8_t gotAttr = ScreenAttr(column, row);
      if (gotChar == want.Char && gotAttr == want.Attr) continue;
      if (++count <= 20) {
        mismatches += '(' + std::to_string(column) + "," + std::to_string(row) + ") want " +
                      Hex(static_cast<std::uint8_t>(want.Char)) + "/" + Hex(want.Attr) + " got " +
                      Hex(static_cast<std::uint8_t>(gotChar)) + "/" + Hex(gotAttr) + "\n";
      }
    }
  }
  EXPECT_EQ(count, 0) << mismatches << ScreenDump();
}

TEST_F(TitleTest, LeavesTheReportWindowCurrent) {
  PlayTitle();
  EXPECT_EQ(Console.Left, 1);
  EXPECT_EQ(Console.Top, 13);
  EXPECT_EQ(Console.Right, 78);
  EXPECT_EQ(Console.Bottom, 21);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(Console.TextAttr, 0x30);
}

TEST_F(TitleTest, PausesComeInTheOrderOfTheSteps) {
  PlayTitle();
  struct Run {
    int Count;
    unsigned Ms;
  };
  const Run letter[] = {{6, 80}, {1, 300}};
  std::vector<Run> runs = {{25, 3}};
  for (int i = 0; i < 3; ++i) {
    for (const Run& run : letter)
      runs.push_back(run);
  }
  runs.push_back({9, 80});
  runs.push_back({1, 300});
  runs.push_back({7, 3});
  runs.push_back({91, 20});
  std::vector<unsigned> expected;
  for (const Run& run : runs)
    expected.insert(expected.end(), run.Count, run.Ms);
  EXPECT_EQ(Headless.Pauses, expected);

  // The parts the animation is said to last: letter fades, dash fade, wipe.
  unsigned fades = 0;
  for (std::size_t i = 25; i < 25 + 21; ++i)
    fades += Headless.Pauses[i];
  EXPECT_EQ(fades, 2340u);
  EXPECT_EQ(Headless.ClockMs, 75u + 2340u + 1020u + 21u + 1820u);
}

// What the five name cells of row 12 show at each 80 ms pause: the letter being faded runs
// through its six colours on blue, the dashes through their nine, finished ones stay.
TEST_F(TitleTest, LettersAndDashesFadeThroughTheirColours) {
  const int columns[] = {38, 40, 42, 36, 44};
  const char chars[] = {'Z', 'E', 'V', '-', '-'};
  std::vector<std::array<Cell, 5>> seen;
  Headless.OnPause = [&](unsigned ms) {
    if (ms != 80) return;
    std::array<Cell, 5> snapshot;
    for (int i = 0; i < 5; ++i)
      snapshot[i] = {ScreenChar(columns[i], 12), ScreenAttr(columns[i], 12)};
    seen.push_back(snapshot);
  };
  PlayTitle();

  const std::uint8_t letters[] = {0x18, 0x12, 0x13, 0x17, 0x1E, 0x1F};
  const std::uint8_t dashes[] = {0x18, 0x13, 0x17, 0x1A, 0x17, 0x16, 0x17, 0x1A, 0x1B};
  std::vector<std::array<Cell, 5>> expected;
  std::array<Cell, 5> state;
  for (Cell& cell : state)
    cell = {' ', 0x17};
  for (int letter = 0; letter < 3; ++letter) {
    for (std::uint8_t attr : letters) {
      state[letter] = {chars[letter], attr};
      expected.push_back(state);
    }
  }
  for (std::uint8_t attr : dashes) {
    state[3] = {'-', attr};
    state[4] = {'-', attr};
    expected.push_back(state);
  }
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t p = 0; p < seen.size(); ++p) {
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE("pause " + std::to_string(p) + " column " + std::to_string(columns[i]));
      EXPECT_EQ(seen[p][i].Char, expected[p][i].Char);
      EXPECT_EQ(seen[p][i].Attr, expected[p][i].Attr);
    }
  }
}

TEST_F(TitleTest, OldScreenIsScrolledAwayBeforeTheFirstLetter) {
  bool checked = false;
  Headless.OnPause = [&](unsigned ms) {
    if (checked || ms != 80) return;
    checked = true;
    for (int row = 1; row <= ScreenRows; ++row) {
      for (int column = 1; column <= ScreenColumns; ++column) {
        if (column == 38 && row == 12) continue;
        ASSERT_EQ(ScreenChar(column, row), ' ') << column << "," << row;
        ASSERT_EQ(ScreenAttr(column, row), 0x17) << column << "," << row;
      }
    }
    EXPECT_EQ(ScreenChar(38, 12), 'Z');
    EXPECT_EQ(ScreenAttr(38, 12), 0x18);
  };
  PlayTitle();
  EXPECT_TRUE(checked);
}

// At the pause of wipe step i, rows 12 to 23 are cyan exactly up to column i + 12 - row: the
// cells the front would reach left of column 1 are skipped, not wrapped onto other cells.
TEST_F(TitleTest, WipeFrontIsSlantedAndNeverWraps) {
  int step = 0;
  std::string faults;
  Headless.OnPause = [&](unsigned ms) {
    if (ms != 20) return;
    ++step;
    for (int row = 12; row <= 23; ++row) {
      const int front = step + 12 - row;
      for (int column = 1; column <= ScreenColumns; ++column) {
        const bool cyan = ScreenAttr(column, row) == 0x30;
        if (cyan != (column <= front) && faults.size() < 400) {
          faults += "step " + std::to_string(step) + " cell " + std::to_string(column) + "," +
                    std::to_string(row) + "\n";
        }
      }
    }
  };
  PlayTitle();
  EXPECT_EQ(step, 91);
  EXPECT_EQ(faults, "");
}

// Rows outside the box and the cyan area turn black at their own steps, and the title box
// opens from its middle outwards one column each odd step.
TEST_F(TitleTest, RowsClearAndBarsOpenAtTheirSteps) {
  struct RowClear {
    int Row;
    int Step;
  };
  const RowClear clears[] = {{1, 10}, {2, 20}, {9, 40}, {11, 60}, {24, 70}, {25, 80}};
  int step = 0;
  std::string faults;
  Headless.OnPause = [&](unsigned ms) {
    if (ms != 20) return;
    ++step;
    for (const RowClear& clear : clears) {
      const bool black = ScreenAttr(1, clear.Row) == 0x07 && ScreenAttr(80, clear.Row) == 0x07;
      if (black != (step >= clear.Step)) {
        faults += "row " + std::to_string(clear.Row) + " at step " + std::to_string(step) + "\n";
      }
    }
    // Bars have reached column 31 - k on both sides after k odd steps (at most 30).
    const int opened = std::min((step + 1) / 2, 30);
    for (int k = 1; k <= 30; ++k) {
      const bool open = ScreenAttr(31 - k, 4) == 0x07 && ScreenAttr(50 + k, 4) == 0x07;
      if (open != (k <= opened)) {
        faults += "bar " + std::to_string(k) + " at step " + std::to_string(step) + "\n";
      }
    }
    const bool shadow = ScreenChar(50, 3) == '\xDC' && ScreenAttr(50, 3) == 0x08;
    if (!shadow) faults += "no right shadow at step " + std::to_string(step) + "\n";
    const bool bottomShadow = ScreenChar(32, 8) == '\xDF';
    if (bottomShadow != (step >= 30)) faults += "bottom shadow at step " + std::to_string(step);
  };
  PlayTitle();
  EXPECT_EQ(faults, "");
}

TEST_F(TitleTest, TypeAheadStaysForTheNextReader) {
  ASSERT_TRUE(PushKey('x', 0x2D));
  ASSERT_TRUE(PushKey(0x1B, 0x01));
  ASSERT_TRUE(PushKey(0x00, 0x18));
  PlayTitle();
  EXPECT_EQ(PopKeyWord(), KeyWord('x', 0x2D));
  EXPECT_EQ(PopKeyWord(), KeyWord(0x1B, 0x01));
  EXPECT_EQ(PopKeyWord(), KeyWord(0x00, 0x18));
  EXPECT_TRUE(KeyboardEmpty());
}

}  // namespace
