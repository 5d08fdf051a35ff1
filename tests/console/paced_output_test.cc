/*
 * Drives PacedWrite and PacedNewLine on the headless machine, which records pauses in a list and
 * takes keys from a simulated keyboard buffer, so timing and prompts can be checked exactly. The
 * fixture gives every test the same start: a report window of 78 columns by 9 rows, a fresh page
 * counter and no open windows. Tests then write paced text and compare screen cells, cursor,
 * recorded pauses and the shared PageLineCounter. Where the code is expected to stop for a key,
 * Headless.OnKeyWait supplies it and can look at the screen at that moment.
 */
#include "console/paced_output.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "console/key_codes.h"
#include "console/text_console.h"
#include "platform/host/headless.h"
#include "platform/pc/keyboard_buffer.h"
#include "screen/windows.h"
#include "tests/support/screen_probe.h"

namespace {

class PacedOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadlessMachine();
    StartConsole();
    SetBreakCheck(false);
    // Counting from 1 makes the first page one line shorter: the prompt comes after 8 line ends,
    // then after 9 more each time.
    PageLineCounter = 1;
    KeyCode = 0;
    WindowStack.WindowCount = 0;
    CurrentScheme = ColorScheme{0x17, 0x1F, 0x1E, 0x16};
    SetWindow(2, 14, 79, 22);  // the report window
    SetTextAttr(0x30);
  }
  unsigned PausedMs() const {
    return std::accumulate(Headless.Pauses.begin(), Headless.Pauses.end(), 0u);
  }
};

TEST_F(PacedOutput, ALineIsTypedOutWithItsPauses) {
  const std::string line(60, 'x');
  PacedWrite(line, 0x31);
  // 60 characters at 5 ms each; the line end then adds two pauses of 500 ms.
  EXPECT_EQ(PausedMs(), 300u);
  PacedNewLine();
  EXPECT_EQ(PausedMs(), 1300u);  // a 60-character report line takes about 1.3 s
  EXPECT_EQ(ScreenText(2, 14, 60), line);
  EXPECT_EQ(ScreenAttr(61, 14), 0x31);
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(CursorColumn(), 1);
}

TEST_F(PacedOutput, AnEmptyTextOnlySetsTheAttribute) {
  PacedWrite("", 0x31);
  EXPECT_EQ(Console.TextAttr, 0x31);
  EXPECT_TRUE(Headless.Pauses.empty());
  EXPECT_EQ(CursorColumn(), 1);
}

TEST_F(PacedOutput, PagePromptsComeAfterLineEnds8And17And26) {
  std::vector<int> promptsAfter;
  // The callback reads this while PacedNewLine runs, before the loop's increment, so it records
  // the line end in progress.
  int lineEnds = 0;
  Headless.OnKeyWait = [&] {
    promptsAfter.push_back(lineEnds);
    // The prompt stands on the row of the cursor, in 31h.
    EXPECT_EQ(ScreenText(2 + CursorColumn() - 7, 13 + CursorRow(), 6), "<more>");
    PushKey(13, 0x1C);
  };
  for (lineEnds = 1; lineEnds <= 27; ++lineEnds) {
    PacedWrite("line", 0x30);
    PacedNewLine();
  }
  EXPECT_EQ(promptsAfter, (std::vector<int>{8, 17, 26}));
}

TEST_F(PacedOutput, TheAnsweredPromptLeavesABlankRowIn31h) {
  Headless.OnKeyWait = [] { PushKey(' ', 0x39); };
  for (int i = 0; i < 8; ++i) {
    PacedWrite("report line", 0x30);
    PacedNewLine();
  }
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 9);  // eight lines of text above it in the nine-row window
  EXPECT_EQ(ScreenText(2, 22, 78), std::string(78, ' '));
  EXPECT_EQ(ScreenAttr(2, 22), 0x31);
  EXPECT_EQ(ScreenAttr(79, 22), 0x31);
  EXPECT_EQ(ScreenText(2, 21, 11), "report line");
  EXPECT_EQ(PageLineCounter, 0);
}

TEST_F(PacedOutput, WrappingAtTheEdgeIsNoLineEnd) {
  // 78 characters fill the first row and 22 run on, which leaves the cursor at column 23.
  PacedWrite(std::string(100, 'w'), 0x30);
  EXPECT_EQ(PageLineCounter, 1);
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(CursorColumn(), 23);
}

TEST_F(PacedOutput, KeysTypedMeanwhileAreTakenUpAndDropped) {
  PushKey('a', 0x1E);
  PushKey(0, 0x3B);
  PacedWrite("abc", 0x30);
  EXPECT_TRUE(KeyboardEmpty());
  EXPECT_EQ(ScreenText(2, 14, 3), "abc");
}

TEST_F(PacedOutput, AWaitingKeyIsReadAfterTheFirstHalfSecondOfALineEnd) {
  PushKey('k', 0x25);
  std::vector<bool> emptyAfterPause;
  Headless.OnPause = [&](unsigned) { emptyAfterPause.push_back(KeyboardEmpty()); };
  PacedNewLine();
  // The key was still there when the first pause ended; it was gone after the second.
  EXPECT_EQ(emptyAfterPause, (std::vector<bool>{false, true}));
}

TEST_F(PacedOutput, EscAsksAndContinueResumesWhereTheLineStood) {
  PacedWrite("Writing ", 0x30);
  PushKey(27, 0x01);
  int asked = 0;
  Headless.OnKeyWait = [&] {
    ++asked;
    EXPECT_NE(ScreenRowText(17).find("Do you REALLY want to abort installation?"),
              std::string::npos)
        << ScreenDump();
    PushKey(13, 0x1C);  // Continue is selected first
  };
  PacedWrite("ZEV.CTL", 0x31);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(KeyCode, 0);
  EXPECT_EQ(ScreenText(2, 14, 15), "Writing ZEV.CTL");
  // "Writing " takes 8 cells from screen column 2, so the resumed text starts at column 10.
  EXPECT_EQ(ScreenAttr(10, 14), 0x31);
  EXPECT_EQ(Console.TextAttr, 0x31);
  EXPECT_EQ(CursorColumn(), 16);
  EXPECT_EQ(WindowStack.WindowCount, 0);
}

}  // namespace
