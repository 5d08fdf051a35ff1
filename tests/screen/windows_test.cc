/*
 * Opens windows, message boxes and button dialogs on a headless text screen and compares video
 * memory, console state and the window stack with figures worked out by hand. The usual path is to
 * take a snapshot, open something, build the expected screen from a copy of the snapshot, and
 * check that closing brings the snapshot back. Dialogs that block get their keys beforehand or
 * from a hook run at the key wait, where the open dialog can be examined. Console, window stack
 * and current scheme are global, so the fixture resets them for each test. Test coordinates are
 * 1-based, the console's own fields 0-based.
 */
#include "screen/windows.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/key_codes.h"
#include "console/text_console.h"
#include "platform/dos/heap.h"
#include "platform/dos/program_exit.h"
#include "platform/host/headless.h"
#include "platform/pc/keyboard_buffer.h"
#include "platform/pc/video_memory.h"
#include "tests/support/screen_probe.h"

namespace {

// Gives the byte offset of a cell's character; its attribute is the next byte. With 80 columns,
// At(17, 4) is (3 * 80 + 16) * 2 = 512.
std::size_t At(int column, int row) {
  return static_cast<std::size_t>((row - 1) * ScreenColumns + (column - 1)) * 2;
}

// Attributes run through every foreground and background, characters through the letters.
void FillPattern() {
  // The attribute repeats after 256 cells (11 is odd) and the letter after 26, so the pair repeats
  // only after 3328 cells. An 80 by 25 screen has 2000, so no two cells are alike and one restored
  // from the wrong place shows up.
  for (std::size_t cell = 0; cell < ScreenBytes / 2; ++cell) {
    ColourBuffer.Set(cell * 2, static_cast<std::uint8_t>('a' + cell % 26));
    ColourBuffer.Set(cell * 2 + 1, static_cast<std::uint8_t>(cell * 11 + 3));
  }
}

// Holds window edges, cursor and attribute as one value, so a single comparison covers the whole
// console state. Positions stay 0-based and relative to the screen: SetWindow(2, 14, 79, 22) gives
// Left 1 and Bottom 21.
struct ConsoleView {
  int Left, Top, Right, Bottom, CursorColumn, CursorRow, Attr;
  bool operator==(const ConsoleView&) const = default;
};
ConsoleView ViewConsole() {
  return {Console.Left,         Console.Top,       Console.Right,   Console.Bottom,
          Console.CursorColumn, Console.CursorRow, Console.TextAttr};
}
// gtest finds this by argument-dependent lookup when a comparison fails; without it the message
// would show only raw bytes.
std::ostream& operator<<(std::ostream& out, const ConsoleView& v) {
  return out << "window " << v.Left << "," << v.Top << "-" << v.Right << "," << v.Bottom
             << " cursor " << v.CursorColumn << "," << v.CursorRow << " attr " << v.Attr;
}

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadlessMachine();
    StartConsole();
    SetBreakCheck(false);  // plain Ctrl-C is a key like any other here
    ResetWindows();
    KeyCode = 0;
    ExtendedKey = false;
  }
  // Some tests end with windows still open, such as the overflow test with its ten, so the stack
  // is emptied afterwards as well as before.
  void TearDown() override { ResetWindows(); }
  static void ResetWindows() {
    for (WindowStackEntry& entry : WindowStack.Entries)
      entry.SavedArea.reset();
    WindowStack.WindowCount = 0;
    // The expected screens below rely on these values: 0x17 for text, 0x1F for the title and 0x1E
    // for the frame.
    CurrentScheme = {0x17, 0x1F, 0x1E, 0x16};
  }
};

TEST_F(WindowsTest, ShadowMapsTheForegroundOfEachCellOnce) {
  struct Case {
    std::uint8_t Old, New;
  };
  // The new attribute depends only on the old foreground, and the background becomes black: 0x1E
  // has foreground E and turns into 0x06. The 0x07 case exposes a cell darkened twice, because 7
  // maps to 8 and 8 maps to 0, so a second pass would leave 0x00 instead of 0x08.
  const Case cases[] = {{0x1E, 0x06}, {0x07, 0x08}, {0x4F, 0x07}, {0x70, 0x00},
                        {0x9A, 0x02}, {0x81, 0x01}, {0x08, 0x00}, {0x3C, 0x04}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int(c.Old));
    ResetHeadlessMachine();
    StartConsole();
    ClearVideo(ColourBuffer, c.Old);
    for (std::size_t cell = 0; cell < ScreenBytes / 2; ++cell) {
      ColourBuffer.Set(cell * 2, static_cast<std::uint8_t>('A' + cell % 26));
    }
    const ScreenSnapshot before = TakeScreenSnapshot();
    OpenWindow(10, 5, 6, 2, "", false);  // outer box 9..16 x 4..7; shadow 17, 18 and row 8
    std::vector<std::pair<int, int>> shadow;
    for (int y = 5; y <= 8; ++y)
      shadow.push_back({17, y}), shadow.push_back({18, y});
    // The shadow is the box moved two columns right and one row down, so the bottom row starts at
    // 9 + 2 = 11. Its last two cells, 17 and 18, are already in the list from the loop above.
    for (int x = 11; x <= 16; ++x)
      shadow.push_back({x, 8});
    for (auto [x, y] : shadow) {
      SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
      EXPECT_EQ(ScreenAttr(x, y), c.New);
      EXPECT_EQ(ScreenChar(x, y), static_cast<char>(before[At(x, y)]));
    }
    // Just outside the shadow nothing changed.
    for (auto [x, y] :
         std::vector<std::pair<int, int>>{{17, 4}, {18, 4}, {9, 8}, {10, 8}, {19, 6}, {12, 9}}) {
      SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
      EXPECT_EQ(ScreenAttr(x, y), c.Old);
    }
    CloseWindow();
    ExpectSameScreen(before, TakeScreenSnapshot());
  }
}

struct OpenCase {
  const char* Name;
  std::uint8_t Column, Row, Width, Height;
  bool Padded;
  int InsideLeft, InsideTop;  // 1-based screen column and row of the inside
};

TEST_F(WindowsTest, OpenWindowDrawsFrameMarginAndShadowAndCloseRestoresEverything) {
  // Zero for column and row asks for centring. The expected column is 40 less half the width,
  // rounded down: 40 - 25 = 15 for width 50 and 40 - 10 = 30 for width 21. The expected row is 12
  // less half the height: 12 - 1 = 11 for height 3, while height 4 gives 10 and the padding moves
  // it to 11.
  const std::vector<OpenCase> cases = {
      {"plain", 20, 6, 10, 3, false, 20, 6},
      {"padded row grows by one", 20, 5, 10, 3, true, 20, 6},
      {"centred", 0, 0, 50, 3, false, 15, 11},
      {"centred and padded", 0, 0, 21, 4, true, 30, 11},
      {"one cell", 3, 2, 1, 1, false, 3, 2},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetHeadlessMachine();
    StartConsole();
    FillPattern();
    // Window, cursor and attribute are given values of their own here, so that a close which
    // merely went back to some default state would fail the last comparison.
    SetWindow(2, 3, 60, 20);
    MoveCursor(7, 4);
    SetTextAttr(0x2C);
    const ConsoleView consoleBefore = ViewConsole();
    const ScreenSnapshot before = TakeScreenSnapshot();

    OpenWindow(c.Column, c.Row, c.Width, c.Height, " T ", c.Padded);
    ASSERT_EQ(WindowStack.WindowCount, 1);

    const int left = c.InsideLeft, top = c.InsideTop;
    const int right = left + c.Width - 1, bottom = top + c.Height - 1;
    EXPECT_EQ(ViewConsole(),
              (ConsoleView{left - 1, top - 1, right - 1, bottom - 1, left - 1, top - 1, 0x17}));

    // Padding lies outside the frame: two blank columns on each side and one blank row above and
    // below. In the second case the inside starts at column 20, the frame at 19 and the outer box
    // at 17.
    const int side = c.Padded ? 2 : 0, above = c.Padded ? 1 : 0;
    const int outerLeft = left - 1 - side, outerTop = top - 1 - above;
    const int outerRight = right + 1 + side, outerBottom = bottom + 1 + above;
    // Starting from the old screen means that a cell not overwritten below must be unchanged. The
    // order matters: blanks first, then the frame over them, then the title over the top edge.
    ScreenSnapshot expected = before;
    const auto put = [&](int x, int y, std::uint8_t ch, std::uint8_t attr) {
      expected[At(x, y)] = ch;
      expected[At(x, y) + 1] = attr;
    };
    for (int y = outerTop; y <= outerBottom; ++y) {
      for (int x = outerLeft; x <= outerRight; ++x)
        put(x, y, ' ', 0x17);
    }
    for (int x = left; x <= right; ++x)
      put(x, top - 1, 0xCD, 0x1E), put(x, bottom + 1, 0xCD, 0x1E);
    for (int y = top; y <= bottom; ++y)
      put(left - 1, y, 0xBA, 0x1E), put(right + 1, y, 0xBA, 0x1E);
    put(left - 1, top - 1, 0xC9, 0x1E);
    put(right + 1, top - 1, 0xBB, 0x1E);
    put(left - 1, bottom + 1, 0xC8, 0x1E);
    put(right + 1, bottom + 1, 0xBC, 0x1E);
    // The title is centred on the frame, corners included. For width 10 the frame is 12 wide and
    // starts at column 19, so the three characters start at 19 + (12 - 3) / 2 = 23.
    const int frameWidth = c.Width + 2;
    if (frameWidth - 2 >= 3) {
      const int from = left - 1 + (frameWidth - 3) / 2;
      for (int i = 0; i < 3; ++i)
        put(from + i, top - 1, " T "[i], 0x1F);
    } else {
      put(left, top - 1, ' ', 0x1F);  // the title cut to the one cell of the top edge
    }
    // Shadow cells keep their character and take only a new attribute. Both are read from the old
    // screen, so an overlap in these loops can't map a cell twice.
    for (int y = outerTop + 1; y <= outerBottom + 1; ++y) {
      for (int x : {outerRight + 1, outerRight + 2}) {
        put(x, y, before[At(x, y)], ShadowMap[before[At(x, y) + 1] & 0x0F]);
      }
    }
    for (int x = outerLeft + 2; x <= outerRight; ++x) {
      put(x, outerBottom + 1, before[At(x, outerBottom + 1)],
          ShadowMap[before[At(x, outerBottom + 1) + 1] & 0x0F]);
    }
    ExpectSameScreen(expected, TakeScreenSnapshot());

    // The text is longer than the smaller windows can hold, so it scrolls them. Closing must still
    // bring back what was underneath and also the cursor that the text moved.
    WriteText("inside text that wraps and scrolls inside the window");
    CloseWindow();
    EXPECT_EQ(WindowStack.WindowCount, 0);
    ExpectSameScreen(before, TakeScreenSnapshot());
    EXPECT_EQ(ViewConsole(), consoleBefore);
  }
}

TEST_F(WindowsTest, NestedWindowsCloseInReverseOrder) {
  FillPattern();
  const ConsoleView consoleBefore = ViewConsole();
  const ScreenSnapshot original = TakeScreenSnapshot();
  OpenWindow(5, 4, 30, 8, " Outer ", true);
  WriteText("outer window text");
  const ConsoleView outerView = ViewConsole();
  const ScreenSnapshot withOuter = TakeScreenSnapshot();
  // This window overlaps the outer one, so what it covers includes part of that window's frame and
  // inside. Closing it must bring back the outer window as it was after its text, not the original
  // pattern.
  OpenWindow(20, 8, 40, 10, " Inner ", false);
  WriteText("inner window text");
  ASSERT_EQ(WindowStack.WindowCount, 2);
  CloseWindow();
  ExpectSameScreen(withOuter, TakeScreenSnapshot());
  EXPECT_EQ(ViewConsole(), outerView);
  CloseWindow();
  ExpectSameScreen(original, TakeScreenSnapshot());
  EXPECT_EQ(ViewConsole(), consoleBefore);
}

// Both misuses end in a ProgramExit with code 0 and no message, so a caller can't tell them from a
// normal end by the code.
TEST_F(WindowsTest, TheStackStopsTheProgramOnOverflowAndUnderflow) {
  try {
    CloseWindow();
    ADD_FAILURE() << "CloseWindow with no window open returned";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.Code, 0);
    EXPECT_TRUE(exit.Message.empty());
  }
  // Ten is the stack's full depth. The windows step two columns to the right, and the last one
  // starts at 2 + 9 * 2 = 20, so all of them fit on the screen.
  for (int i = 0; i < 10; ++i)
    OpenWindow(static_cast<std::uint8_t>(2 + i * 2), 2, 20, 5, "", false);
  EXPECT_EQ(WindowStack.WindowCount, 10);
  const ScreenSnapshot withTen = TakeScreenSnapshot();
  try {
    OpenWindow(30, 10, 10, 3, " Eleventh ", false);
    ADD_FAILURE() << "an eleventh window opened";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.Code, 0);
    EXPECT_TRUE(exit.Message.empty());
  }
  // The limit has to be checked before anything is drawn: the refused window must not leave a
  // frame or a shadow behind.
  ExpectSameScreen(withTen, TakeScreenSnapshot());
}

TEST_F(WindowsTest, AWindowWithoutMemoryStopsWithTheOutOfMemoryCode) {
  PlanHeapFailure(0);
  try {
    OpenWindow(10, 5, 20, 4, " Big ", false);
    ADD_FAILURE() << "the window opened without a save area";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.Code, 203);
  }
  // This is reached whether the window opened or the program exit was caught, so the setting made
  // at the start doesn't outlast the test.
  PlanHeapFailure(-1);
}

TEST_F(WindowsTest, AWindowThatDoesNotFitLeavesEverythingAsItIs) {
  FillPattern();
  SetWindow(3, 3, 50, 20);
  MoveCursor(4, 5);
  const ConsoleView consoleBefore = ViewConsole();
  const ScreenSnapshot before = TakeScreenSnapshot();
  // Column 1 leaves no column for the left frame. Column 70 with width 10 puts the right frame on
  // column 80, with no room for the two shadow columns. Width 0 has no inside at all.
  for (auto [column, width] : std::vector<std::pair<int, int>>{{1, 10}, {70, 10}, {5, 0}}) {
    SCOPED_TRACE(testing::Message() << "column " << column << " width " << width);
    OpenWindow(static_cast<std::uint8_t>(column), 5, static_cast<std::uint8_t>(width), 3, "x",
               false);
    // A window that can't be shown still takes a place on the stack. Callers can therefore pair
    // each OpenWindow with a CloseWindow without asking whether anything appeared.
    EXPECT_EQ(WindowStack.WindowCount, 1);
    ExpectSameScreen(before, TakeScreenSnapshot());
    EXPECT_EQ(ViewConsole(), consoleBefore);
    CloseWindow();
    EXPECT_EQ(WindowStack.WindowCount, 0);
    ExpectSameScreen(before, TakeScreenSnapshot());
    EXPECT_EQ(ViewConsole(), consoleBefore);
  }
}

// Width and text length are halved separately, each rounded down. In 50 columns, "abcde" starts at
// 25 - 2 + 1 = 24, where halving the difference would give 23. With 60 characters the sum would be
// 25 - 30 + 1 = -4, so the text starts at column 1 and is cut to 50.
TEST_F(WindowsTest, CenterLineStartsAtHalfTheWidthLessHalfTheText) {
  struct Case {
    std::string Text;
    int FromColumn;  // window column
    std::size_t Shown;
  };
  // A window 50 columns wide at screen column 11.
  const std::vector<Case> cases = {{"abcd", 24, 4},
                                   {"abcde", 24, 5},
                                   {std::string(49, 'x'), 2, 49},
                                   {std::string(50, 'y'), 1, 50},
                                   {std::string(60, 'z'), 1, 50},
                                   {"", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    ResetHeadlessMachine();
    StartConsole();
    SetWindow(11, 5, 60, 8);
    // This value differs from the fixture's text colour, so the check shows that CenterLine takes
    // its attribute from the current scheme at the time of the call.
    CurrentScheme.Text = 0x5B;
    const ScreenSnapshot before = TakeScreenSnapshot();
    CenterLine(2, c.Text);
    ScreenSnapshot expected = before;
    for (std::size_t i = 0; i < c.Shown; ++i) {
      expected[At(10 + c.FromColumn + static_cast<int>(i), 6)] =
          static_cast<std::uint8_t>(c.Text[i]);
      expected[At(10 + c.FromColumn + static_cast<int>(i), 6) + 1] = 0x5B;
    }
    ExpectSameScreen(expected, TakeScreenSnapshot());
  }
}

TEST_F(WindowsTest, MessageBoxWithoutWaitStaysOpenInItsScheme) {
  const ColorScheme caller = CurrentScheme;
  MessageBox(" Info ", "first line", "", "third line", "", 6, false, PromptScheme);
  // Two non-empty lines: two rows; the third line would be on row 3 and isn't shown.
  EXPECT_EQ(Console.Bottom - Console.Top + 1, 2);
  // The width is the longest line plus one blank on each side, 10 + 2 = 12. Centring puts the
  // inside at column 40 - 6 = 34, which is 33 in the 0-based field.
  EXPECT_EQ(Console.Right - Console.Left + 1, 12);
  EXPECT_EQ(Console.Top, 5);
  EXPECT_EQ(Console.Left, 40 - 6 - 1);
  EXPECT_EQ(ScreenText(Console.Left + 2, 6, 10), "first line");
  EXPECT_EQ(ScreenDump().find("third"), std::string::npos) << ScreenDump();
  EXPECT_EQ(ScreenAttr(Console.Left + 2, 6), PromptScheme.Text);
  EXPECT_EQ(Console.TextAttr, PromptScheme.Text);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(WindowStack.WindowCount, 1);
  // The box is still open and the console still writes in its colours, but the current scheme is
  // the caller's again. A window opened next would be drawn in the caller's colours.
  EXPECT_EQ(CurrentScheme.Text, caller.Text);
  EXPECT_EQ(CurrentScheme.Highlight, caller.Highlight);
  CloseWindow();
}

TEST_F(WindowsTest, MessageBoxCutsLinesToSeventyCharacters) {
  std::string line;
  for (int i = 0; i < 80; ++i)
    line += static_cast<char>('0' + i % 10);
  std::string title;
  for (int i = 0; i < 80; ++i)
    title += static_cast<char>('A' + i % 26);
  MessageBox(title, line, "", "", "", 10, false, AlertScheme);
  // 70 characters and two margins make 72, so the inside runs from column 4 to 75 and the text
  // from 5 to 74. The digits repeat every ten cells, so a shift by one column would show.
  EXPECT_EQ(Console.Right - Console.Left + 1, 72);
  EXPECT_EQ(Console.Left + 1, 4);
  EXPECT_EQ(ScreenText(5, 10, 70), line.substr(0, 70));
  EXPECT_EQ(ScreenChar(75, 10), ' ');
  // The title keeps its first 63 characters, centred on the frame from column 3 to 76.
  EXPECT_EQ(ScreenText(8, 9, 63), title.substr(0, 63));
  EXPECT_EQ(ScreenChar(7, 9), static_cast<char>(0xCD));
  EXPECT_EQ(ScreenChar(71, 9), static_cast<char>(0xCD));
  CloseWindow();
}

TEST_F(WindowsTest, MessageBoxWithAllLinesEmptyShowsOneBlankRow) {
  // With nothing to measure, the height is held at one row and the width is just the two margins,
  // so the window still has an inside.
  MessageBox(" Empty ", "", "", "", "", 0, false, AlertScheme);
  EXPECT_EQ(Console.Bottom - Console.Top + 1, 1);
  EXPECT_EQ(Console.Right - Console.Left + 1, 2);
  CloseWindow();
}

TEST_F(WindowsTest, MessageBoxWaitIgnoresTypeAheadAndEndsOnTheThreeCodes) {
  struct Case {
    const char* Name;
    std::uint8_t Character, Scan;
  };
  const Case cases[] = {{"Enter", 13, 0x1C}, {"Esc", 27, 0x01},      {"Space", 32, 0x39},
                        {"F3", 0, 0x3D},     {"Ctrl-Left", 0, 0x73}, {"Alt-T", 0, 0x14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetHeadlessMachine();
    StartConsole();
    FillPattern();
    const ScreenSnapshot before = TakeScreenSnapshot();
    const ConsoleView consoleBefore = ViewConsole();
    PushKey(13, 0x1C);  // typed before the box: must not close it
    int waits = 0;
    ScreenSnapshot whileOpen{};
    // The first wait proves that the Enter typed earlier was thrown away, and it answers with a
    // key that must not close the box. The second wait sends the key under test, so exactly two
    // waits are right: one would mean that 'x' closed the box.
    Headless.OnKeyWait = [&] {
      if (++waits == 1) {
        whileOpen = TakeScreenSnapshot();
        PushKey('x', 0x2D);  // ends nothing
      } else {
        PushKey(c.Character, c.Scan);
      }
    };
    MessageBox(" Wait ", "Press a key", "", "", "", 0, true, AlertScheme);
    EXPECT_EQ(waits, 2);
    EXPECT_NE(whileOpen, before);
    ExpectSameScreen(before, TakeScreenSnapshot());
    EXPECT_EQ(ViewConsole(), consoleBefore);
    EXPECT_EQ(WindowStack.WindowCount, 0);
    EXPECT_EQ(CurrentScheme.Text, 0x17);
  }
}

// The longer line sets the dialog's size: 48 + 2 = 50 columns inside, centred at 40 - 25 = 15, so
// the inside runs from column 15 to 64.
const std::string HeyLine1(48, 'L');
const std::string HeyLine2(30, 'M');

// The abort question's geometry, cell by cell, while the dialog waits for its first key.
TEST_F(WindowsTest, HeyDialogGeometry) {
  FillPattern();
  SetWindow(2, 14, 79, 22);
  MoveCursor(9, 3);
  SetTextAttr(0x30);
  const ConsoleView consoleBefore = ViewConsole();
  const ScreenSnapshot before = TakeScreenSnapshot();
  ScreenSnapshot shown{};
  ConsoleView atKey{};
  std::vector<std::uint8_t> savedArea;
  Headless.OnKeyWait = [&] {
    shown = TakeScreenSnapshot();
    atKey = ViewConsole();
    const std::uint8_t* area = WindowStack.Entries[0].SavedArea.get();
    // The bytes are copied while the dialog is open, because the area belongs to the stack entry
    // and the window is closed before ButtonDialog returns. The size is 54 columns by 6 rows by 2
    // bytes, shadow included.
    if (area) savedArea.assign(area, area + 648);
    PushKey(13, 0x1C);
  };
  const std::uint8_t result =
      ButtonDialog(" Hey! ", HeyLine1, HeyLine2, " Continue  Abort ", 17, AlertScheme);
  EXPECT_EQ(result, 1);

  ScreenSnapshot expected = before;
  const auto put = [&](int x, int y, std::uint8_t ch, std::uint8_t attr) {
    expected[At(x, y)] = ch;
    expected[At(x, y) + 1] = attr;
  };
  for (int y = 17; y <= 19; ++y) {
    for (int x = 15; x <= 64; ++x)
      put(x, y, ' ', 0x4F);
  }
  for (int x = 15; x <= 64; ++x)
    put(x, 16, 0xCD, 0x47), put(x, 20, 0xCD, 0x47);
  for (int y = 17; y <= 19; ++y)
    put(14, y, 0xBA, 0x47), put(65, y, 0xBA, 0x47);
  put(14, 16, 0xC9, 0x47);
  put(65, 16, 0xBB, 0x47);
  put(14, 20, 0xC8, 0x47);
  put(65, 20, 0xBC, 0x47);
  for (int i = 0; i < 6; ++i)
    put(37 + i, 16, " Hey! "[i], 0x4E);
  for (int y = 17; y <= 21; ++y) {
    for (int x : {66, 67})
      put(x, y, before[At(x, y)], ShadowMap[before[At(x, y) + 1] & 0x0F]);
  }
  for (int x = 16; x <= 65; ++x)
    put(x, 21, before[At(x, 21)], ShadowMap[before[At(x, 21) + 1] & 0x0F]);
  for (int i = 0; i < 48; ++i)
    put(16 + i, 17, 'L', 0x4F);
  for (int i = 0; i < 30; ++i)
    put(25 + i, 18, 'M', 0x4F);
  // The button row starts at window column (48 - 17) div 2 + 3 = 18, which is screen column 32.
  // The labels follow without a gap, ten cells from 32 and seven from 42, and only the selected
  // one has the highlight attribute.
  const std::string continueLabel = " Continue ";
  const std::string rest = " Abort   ";
  for (std::size_t i = 0; i < continueLabel.size(); ++i)
    put(32 + int(i), 19, continueLabel[i], 0x70);
  for (std::size_t i = 0; i < rest.size(); ++i)
    put(42 + int(i), 19, rest[i], 0x4F);
  ExpectSameScreen(expected, shown);

  // The cursor on the selected label's last cell; the window is the inside.
  EXPECT_EQ(atKey, (ConsoleView{14, 16, 63, 18, 40, 18, 0x4F}));

  // The saved rectangle: columns 14 to 67, rows 16 to 21, row by row.
  ASSERT_EQ(savedArea.size(), 648u);
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 54; ++c) {
      // The saved area is packed, with 54 cells to a row and not the screen's 80, so its index
      // can't come from At.
      const std::size_t i = static_cast<std::size_t>(r * 54 + c) * 2;
      ASSERT_EQ(savedArea[i], before[At(14 + c, 16 + r)]) << "cell " << 14 + c << "," << 16 + r;
      ASSERT_EQ(savedArea[i + 1], before[At(14 + c, 16 + r) + 1]);
    }
  }

  ExpectSameScreen(before, TakeScreenSnapshot());
  EXPECT_EQ(ViewConsole(), consoleBefore);
  EXPECT_EQ(WindowStack.WindowCount, 0);
}

// A character of 0 marks an extended key, which is known by its scan code alone.
struct Key {
  std::uint8_t Character, Scan;
};
constexpr Key Enter{13, 0x1C}, Esc{27, 0x01}, Left{0, 0x4B}, Right{0, 0x4D}, Home{0, 0x47},
    End{0, 0x4F}, F3{0, 0x3D}, CtrlLeft{0, 0x73}, AltT{0, 0x14}, Space{' ', 0x39}, Up{0, 0x48};

// Result is the number of the chosen button counted from 1, or 0 when the dialog was left with
// Esc.
struct ButtonCase {
  const char* Name;
  std::string Buttons;
  std::vector<Key> Keys;
  std::uint8_t Result;
};

TEST_F(WindowsTest, ButtonDialogKeys) {
  const std::string two = " Continue  Abort ";
  // The words here are parted by single spaces and those above by two. Both must be split into the
  // right number of buttons, which the wrapping cases check.
  const std::string three = " Yes No Maybe ";
  const std::vector<ButtonCase> cases = {
      {"Enter takes the first", two, {Enter}, 1},
      {"Left on the first wraps to the last", two, {Left, Enter}, 2},
      {"Right on the last wraps to the first", two, {Right, Right, Enter}, 1},
      {"End", two, {End, Enter}, 2},
      {"Home", two, {End, Home, Enter}, 1},
      {"Esc on the first", two, {Esc}, 0},
      {"Esc on the second", two, {Right, Esc}, 0},
      {"F3 ends as Enter", two, {Right, F3}, 2},
      {"Ctrl-Left ends as Esc", two, {Right, CtrlLeft}, 0},
      {"Space, Alt-T and Up change nothing", two, {Space, AltT, Up, Enter}, 1},
      {"plain 3 acts as Left", two, {{3, 0x2E}, Enter}, 2},
      {"plain 4 acts as Right", two, {{4, 0x20}, Enter}, 2},
      {"plain 6 acts as End", two, {{6, 0x21}, Enter}, 2},
      {"plain 5 acts as Home", two, {End, {5, 0x12}, Enter}, 1},
      {"three buttons, Left wraps", three, {Left, Enter}, 3},
      {"three buttons, Right walks", three, {Right, Right, Enter}, 3},
      {"three buttons, Right wraps", three, {Right, Right, Right, Enter}, 1},
      {"one button", " Ok ", {Left, Right, End, Enter}, 1},
      {"empty string takes line 2's words", "", {End, Enter}, 3},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetHeadlessMachine();
    StartConsole();
    // The reset above undoes the fixture's setup, so this is set again. The table sends character
    // 3, which is Ctrl-C, and it has to arrive as a key.
    SetBreakCheck(false);
    // All keys are typed before the dialog opens. Unlike the waiting message box, the button
    // dialog must accept type-ahead.
    for (const Key& k : c.Keys)
      PushKey(k.Character, k.Scan);
    EXPECT_EQ(ButtonDialog(" Q ", "Choose one of the buttons", "one two three", c.Buttons, 0,
                           PromptScheme),
              c.Result);
    // A key that ended the dialog too early would leave the rest of its list in the buffer, even
    // if the result happened to be right.
    EXPECT_TRUE(KeyboardEmpty());
    EXPECT_EQ(WindowStack.WindowCount, 0);
  }
}

// What each wait shows: the highlighted label and the cursor on its last cell.
TEST_F(WindowsTest, ButtonDialogHighlightsTheSelectedLabel) {
  std::vector<std::pair<std::string, int>> seen;  // highlighted text, cursor screen column
  // The five keys give five waits, and each wait shows the effect of the key before it: first
  // button, Right to the second, Right wrapping to the first, End to the second, Left back to the
  // first, then Esc.
  const std::vector<Key> keys = {Right, Right, End, Left, Esc};
  std::size_t next = 0;
  Headless.OnKeyWait = [&] {
    std::string lit;
    for (int x = 1; x <= 80; ++x) {
      if (ScreenAttr(x, 19) == AlertScheme.Highlight) lit += ScreenChar(x, 19);
    }
    // The expected columns follow from the label widths: " Continue " covers 32 to 41 and " Abort
    // " 42 to 48.
    seen.push_back({lit, Console.CursorColumn + 1});
    EXPECT_EQ(Console.CursorRow + 1, 19);
    PushKey(keys[next].Character, keys[next].Scan);
    ++next;
  };
  EXPECT_EQ(ButtonDialog(" Hey! ", HeyLine1, HeyLine2, " Continue  Abort ", 17, AlertScheme), 0);
  const std::vector<std::pair<std::string, int>> expected = {
      {" Continue ", 41}, {" Abort ", 48}, {" Continue ", 41}, {" Abort ", 48}, {" Continue ", 41}};
  EXPECT_EQ(seen, expected);
}

TEST_F(WindowsTest, ButtonLabelsAreCutToFifteenCharacters) {
  const std::string word(20, 'W');
  std::string lit;
  int cursor = 0;
  Headless.OnKeyWait = [&] {
    for (int x = 1; x <= 80; ++x) {
      if (ScreenAttr(x, 19) == AlertScheme.Highlight) lit += ScreenChar(x, 19);
    }
    cursor = Console.CursorColumn + 1;
    PushKey(13, 0x1C);
  };
  EXPECT_EQ(ButtonDialog(" Hey! ", HeyLine1, HeyLine2, word + " b", 17, AlertScheme), 1);
  // The leading blank counts towards the limit, so 14 of the 20 letters remain.
  EXPECT_EQ(lit, ' ' + std::string(14, 'W'));
  // Row start: (48 - 22) div 2 + 3 = 16, screen column 30; the label's last cell is 44.
  EXPECT_EQ(cursor, 44);
}

TEST_F(WindowsTest, ButtonRowLongerThanTheLinesStartsAtColumnOne) {
  int firstLit = 0;
  Headless.OnKeyWait = [&] {
    // Scanning from right to left leaves the leftmost highlighted column in firstLit.
    for (int x = 80; x >= 1; --x) {
      if (ScreenAttr(x, 13) == AlertScheme.Highlight) firstLit = x;
    }
    PushKey(27, 0x01);
  };
  // The buttons don't widen the dialog: its width comes from "short", 5 + 2 = 7. The usual formula
  // would start the row at (5 - 22) div 2 + 3 = -5, so it is held at column one.
  EXPECT_EQ(ButtonDialog("", "short", "text", " First  Second  Third ", 0, AlertScheme), 0);
  EXPECT_EQ(firstLit, 40 - 7 / 2);  // the inside's first column
}

TEST_F(WindowsTest, ButtonDialogPutsCursorAndSchemeBack) {
  SetWindow(2, 14, 79, 22);
  MoveCursor(12, 5);
  // Four different values make a swapped or forgotten field visible in the checks below.
  const ColorScheme caller = {0x12, 0x34, 0x56, 0x78};
  CurrentScheme = caller;
  PushKey(0, 0x4D);
  PushKey(13, 0x1C);
  EXPECT_EQ(ButtonDialog(" Hey! ", HeyLine1, HeyLine2, " Continue  Abort ", 17, AlertScheme), 2);
  EXPECT_EQ(CursorColumn(), 12);
  EXPECT_EQ(CursorRow(), 5);
  EXPECT_EQ(Console.Left, 1);
  EXPECT_EQ(Console.Bottom, 21);
  EXPECT_EQ(CurrentScheme.Text, caller.Text);
  EXPECT_EQ(CurrentScheme.Title, caller.Title);
  EXPECT_EQ(CurrentScheme.Frame, caller.Frame);
  EXPECT_EQ(CurrentScheme.Highlight, caller.Highlight);
}

}  // namespace
