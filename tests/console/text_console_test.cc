/*
 * Pins down the console layer's rules for windows, cursor, text output, video modes, keys and
 * pauses on the headless machine. The fixture resets that machine and starts the console before
 * each test, so a test about another starting state resets again, changes the machine and only
 * then calls StartConsole. Window corners and cursor moves are 1-based, the cursor being counted
 * from the window's corner. The Console record holds 0-based screen positions, while the screen
 * probes take 1-based screen positions whatever the window is.
 */
#include "console/text_console.h"

#include <gtest/gtest.h>

#include "platform/dos/program_exit.h"
#include "platform/host/headless.h"
#include "platform/pc/keyboard_buffer.h"
#include "platform/pc/video_memory.h"
#include "tests/support/screen_probe.h"

namespace {

class TextConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadlessMachine();
    StartConsole();
  }
};

TEST_F(TextConsole, SetWindowHomesTheCursorOrIgnoresBadCorners) {
  SetWindow(2, 14, 79, 22);
  EXPECT_EQ(Console.CursorColumn, 1);  // screen column 2, 0-based
  EXPECT_EQ(Console.CursorRow, 13);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  MoveCursor(5, 3);
  struct Bad {
    int X1, Y1, X2, Y2;
  };
  // Each entry breaks one rule: right edge past 80, left or top of 0, left beyond right, top below
  // bottom, bottom past 25. A refused call must leave the window and the cursor alone, which is
  // why the cursor was moved off its home position first.
  const Bad refused[] = {{2, 14, 81, 22}, {0, 1, 10, 10}, {1, 0, 10, 10},
                         {10, 1, 9, 10},  {1, 10, 10, 9}, {1, 1, 80, 26}};
  for (const Bad& b : refused) {
    SCOPED_TRACE(::testing::Message() << b.X1 << "," << b.Y1 << "," << b.X2 << "," << b.Y2);
    SetWindow(b.X1, b.Y1, b.X2, b.Y2);
    EXPECT_EQ(Console.Left, 1);
    EXPECT_EQ(Console.Right, 78);
    EXPECT_EQ(Console.Top, 13);
    EXPECT_EQ(Console.Bottom, 21);
    EXPECT_EQ(CursorColumn(), 5);
    EXPECT_EQ(CursorRow(), 3);
  }
}

TEST_F(TextConsole, MoveCursorOutsideTheWindowIsIgnored) {
  SetWindow(2, 14, 79, 22);  // 78 columns, 9 rows
  MoveCursor(78, 9);
  EXPECT_EQ(CursorColumn(), 78);
  EXPECT_EQ(CursorRow(), 9);
  // Each of these moves has one coordinate in range. The whole move is dropped, neither clamped
  // nor half applied.
  MoveCursor(79, 1);
  MoveCursor(1, 10);
  MoveCursor(0, 1);
  EXPECT_EQ(CursorColumn(), 78);
  EXPECT_EQ(CursorRow(), 9);
}

TEST_F(TextConsole, WritingInTheLastCellScrollsTheWindowUp) {
  SetWindow(2, 14, 79, 22);
  SetTextAttr(0x30);
  ClearWindow();
  WriteText("top line");
  MoveCursor(78, 9);
  SetTextAttr(0x31);
  // The scroll comes with this character, not with the next one, so X ends on screen row 21
  // although it was written on row 22.
  WriteChar('X');
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 9);
  EXPECT_EQ(ScreenChar(79, 21), 'X');           // moved up one row
  EXPECT_EQ(ScreenText(2, 13, 8), "        ");  // the first line left the window
  EXPECT_EQ(ScreenText(2, 14, 8), "        ");
  // The new bottom row is blank in the current attribute; outside the window nothing moved.
  EXPECT_EQ(ScreenText(2, 22, 78), std::string(78, ' '));
  EXPECT_EQ(ScreenAttr(2, 22), 0x31);
  EXPECT_EQ(ScreenAttr(1, 22), 0x07);
  EXPECT_EQ(ScreenAttr(80, 22), 0x07);
}

TEST_F(TextConsole, ControlCharactersFollowTheOutputRules) {
  SetWindow(11, 6, 30, 10);
  MoveCursor(5, 2);
  WriteChar('\n');  // line feed keeps the column
  EXPECT_EQ(CursorColumn(), 5);
  EXPECT_EQ(CursorRow(), 3);
  WriteChar('\r');  // carriage return keeps the row
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 3);
  WriteChar('\b');  // no backspace past column 1
  EXPECT_EQ(CursorColumn(), 1);
  // Backspace moves without erasing: "ab" brings the cursor to column 3, the backspace takes it to
  // 2, and the b stays on the screen.
  WriteText("ab\b");
  EXPECT_EQ(CursorColumn(), 2);
  WriteChar('\a');  // the bell writes nothing
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(ScreenText(11, 8, 3), "ab ");
  WriteText("\r\nz");
  EXPECT_EQ(ScreenChar(11, 9), 'z');
}

TEST_F(TextConsole, TextWrapsAtTheRightEdgeOfTheWindow) {
  SetWindow(1, 1, 5, 3);
  WriteText("abcdefg");
  // The sixth column lies outside the five-column window and must stay blank.
  EXPECT_EQ(ScreenText(1, 1, 6), "abcde ");
  EXPECT_EQ(ScreenText(1, 2, 2), "fg");
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 2);
  WriteNumber(-42);
  EXPECT_EQ(ScreenText(3, 2, 3), "-42");
}

TEST_F(TextConsole, ClearingUsesTheTextAttribute) {
  SetWindow(3, 3, 8, 4);
  SetTextAttr(0x4F);
  // The window is six columns wide, so "hello!" fills its first row and "xy" wraps to the second.
  WriteText("hello!xy");
  MoveCursor(3, 1);
  SetTextAttr(0x1E);
  ClearToEndOfLine();
  EXPECT_EQ(ScreenText(3, 3, 6), "he    ");
  EXPECT_EQ(ScreenAttr(5, 3), 0x1E);
  EXPECT_EQ(ScreenAttr(9, 3), 0x07);  // right of the window untouched
  EXPECT_EQ(CursorColumn(), 3);
  ClearWindow();
  EXPECT_EQ(ScreenText(3, 4, 6), "      ");
  EXPECT_EQ(ScreenAttr(8, 4), 0x1E);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
}

TEST_F(TextConsole, StartAttributeIsTheCellUnderTheCursorWithoutBlink) {
  ResetHeadlessMachine();
  // A cell is two bytes with the attribute second, so row 4, column 9 has its attribute at (4 * 80
  // + 9) * 2 + 1 = 659. Without the blink bit 80h, 9Eh becomes 1Eh.
  ColourBuffer.Set((4 * 80 + 9) * 2 + 1, 0x9E);
  SetHardwareCursor(9, 4);
  StartConsole();
  EXPECT_EQ(Console.StartAttr, 0x1E);
  EXPECT_EQ(Console.TextAttr, 0x1E);
  EXPECT_EQ(Console.CursorColumn, 9);
  EXPECT_EQ(Console.CursorRow, 4);
  EXPECT_EQ(Console.SnowFlag, 0);
}

TEST_F(TextConsole, ModesFoundAtStart) {
  struct Case {
    std::uint8_t Mode, Rows;
    std::uint16_t StartMode;
    std::uint8_t ModeAfter;
  };
  const Case cases[] = {
      {3, 25, 3, 3},
      {3, 50, 3 | ModeWithManyRows, 3},  // 80 x 50 text is not mode 3 to the installer
      {7, 25, 7, 7},
      {0x12, 25, 3, 3},  // a graphics mode gives way to colour text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << int(c.Mode) << " rows " << int(c.Rows));
    ResetHeadlessMachine();
    BiosVideo.VideoMode = c.Mode;
    BiosVideo.Rows = c.Rows;
    StartConsole();
    EXPECT_EQ(Console.StartMode, c.StartMode);
    EXPECT_EQ(BiosVideo.VideoMode, c.ModeAfter);
    EXPECT_EQ(ActualMode(), c.StartMode);
  }
}

TEST_F(TextConsole, SetTextModeClearsTheScreenInTheStartAttribute) {
  SetWindow(5, 5, 10, 10);
  SetTextAttr(0x4F);
  WriteText("x");
  // With 50 rows ActualMode would report the many-rows flag as well; a plain 3 below shows that
  // SetTextMode went back to 25 rows.
  BiosVideo.Rows = 50;
  SetTextMode(3);
  EXPECT_EQ(ActualMode(), 3);
  EXPECT_EQ(Console.Left, 0);
  EXPECT_EQ(Console.Bottom, 24);
  EXPECT_EQ(Console.TextAttr, 0x07);
  EXPECT_EQ(ScreenChar(5, 5), ' ');
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
}

TEST_F(TextConsole, ExtendedKeysReadAsZeroThenTheScanCode) {
  PushKey(0, 0x3B);  // F1
  PushKey('a', 0x1E);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), '\0');
  EXPECT_TRUE(KeyWaiting());  // the half-read key still waits
  EXPECT_EQ(ReadKey(), '\x3B');
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(TextConsole, CtrlBreakReadsAsThree) {
  SetBreakCheck(false);
  // A zero character normally announces a scan code for the next read. This pair must come out as
  // a single 3 instead, or the second ReadKey would not reach the Ctrl-C.
  PushKey(0, 0);     // Ctrl-Break as the BIOS stores it
  PushKey(3, 0x2E);  // Ctrl-C
  EXPECT_EQ(ReadKey(), '\x03');
  EXPECT_EQ(ReadKey(), '\x03');
}

TEST_F(TextConsole, CtrlCEndsTheProgramUntilTheBreakCheckIsOff) {
  PushKey(3, 0x2E);
  try {
    // Polling alone is enough to end the program; no ReadKey is needed. The Ctrl-C must be out of
    // the buffer by the time ProgramExit is caught.
    KeyWaiting();
    FAIL() << "Ctrl-C did not end the program";
  } catch (const ProgramExit& end) {
    EXPECT_NE(end.Signal, 0);
  }
  EXPECT_TRUE(KeyboardEmpty());
}

TEST_F(TextConsole, ReadKeyWaitsForAKeyFromTheHost) {
  int waits = 0;
  Headless.OnKeyWait = [&] {
    ++waits;
    PushKey('q', 0x10);
  };
  EXPECT_EQ(ReadKey(), 'q');
  EXPECT_EQ(waits, 1);
  Headless.OnKeyWait = nullptr;
  // With no callback to deliver a key the wait could not end, so the headless machine throws
  // rather than hang the test.
  EXPECT_THROW(ReadKey(), HeadlessStall);
}

TEST_F(TextConsole, PausesRunOnTheVirtualClock) {
  Pause(5);
  Pause(1000);
  EXPECT_EQ(Headless.ClockMs, 1005u);
  EXPECT_EQ(Headless.Pauses, (std::vector<unsigned>{5, 1000}));
}

}  // namespace
