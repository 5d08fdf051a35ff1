// The way from the terminal's bytes to the PC's keys, end to end on the console demo: the
// numeric keypad under the terminal types of real terminals, escape sequences no key has,
// pastes far longer than the 15-key buffer, the answers of slow terminals and a terminal too
// small for the picture.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/demo_session.h"
#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/installer_operator.h"
#include "tests/support/keypad_keys.h"

namespace {

TEST(KeyPath, TheKeypadGivesItsPcPairsAndUnknownSequencesGiveNothing) {
  for (const char* type : KeypadTerminalTypes) {
    SCOPED_TRACE(type);
    PtySession s;
    PtyOptions options;
    options.Environment = {std::string("TERM=") + type};
    ASSERT_TRUE(StartDemo(s, {"--pairs", "--break-off"}, options));
    int count = 0;
    for (const KeypadKey& key : KeypadKeys) {
      SendKeys(s, key.Bytes);
      ASSERT_TRUE(WaitForText(s, KeyLine(++count, key.Pair))) << "keypad " << key.Name << "\n"
                                                              << ScreenText(s);
    }
    // Nothing from these: the next key shown is the a after them.
    SendKeys(s, "\x1bOz\x1b[99~\x1b[1;9Z");
    SendKeys(s, "a");
    ASSERT_TRUE(WaitForText(s, KeyLine(++count, "61 1E"))) << ScreenText(s);
    // Alt-O right behind a keypad key, in one burst and apart; Alt-Shift-O alone.
    SendKeys(s, "\x1bOp\x1bo");
    ASSERT_TRUE(WaitForText(s, KeyLine(count += 2, "00 18"))) << ScreenText(s);
    SendKeys(s, "\x1bOw");
    ASSERT_TRUE(WaitForText(s, KeyLine(++count, "37 47"))) << ScreenText(s);
    SendKeys(s, "\x1bo");
    ASSERT_TRUE(WaitForText(s, KeyLine(++count, "00 18"))) << ScreenText(s);
    SendKeys(s, "\x1bO");
    ASSERT_TRUE(WaitForText(s, KeyLine(++count, "00 18"))) << ScreenText(s);
  }
}

// Far more keys at once than the keyboard buffer and the decoder's own queue hold: every one
// arrives, the last as the last.
TEST(KeyPath, APasteArrivesWholeHoweverLong) {
  constexpr std::string_view letters = "abcdefghilmnoprstuvwyz";  // none the demo acts on
  std::string paste;
  int keys = 0;
  for (int i = 0; keys < 6000; ++i) {
    if (i % 50 == 49) {
      paste += "\xD0\xB4";  // a Cyrillic letter, two bytes in UTF-8
    } else {
      paste += letters[static_cast<std::size_t>(i) % letters.size()];
    }
    ++keys;
  }
  paste += "Z";
  ++keys;
  PtySession s;
  ASSERT_TRUE(StartDemo(s, {"--pairs"}));
  SendKeys(s, paste);
  ASSERT_TRUE(WaitForText(s, KeyLine(keys, "5A 2C"), std::chrono::seconds(60))) << ScreenText(s);
}

// A terminal that answers the cursor question a second late, and one that never answers:
// the answer is no key, and keys typed before and after it keep their order.
TEST(KeyPath, ACursorAnswerThatComesLateOrNeverBecomesNoKey) {
  for (const bool answersLate : {true, false}) {
    SCOPED_TRACE(answersLate ? "answers after a second" : "never answers");
    PtyOptions options;
    options.Answers = answersLate;
    options.AnswerDelay = std::chrono::milliseconds(1000);
    PtySession s;
    ASSERT_TRUE(StartDemo(s, {"--pairs", "--break-off"}, options));
    SendKeys(s, "x");
    ASSERT_TRUE(WaitForText(s, "child here")) << ScreenText(s);
    // The child takes its line; the rest waits in the terminal for the demo.
    SendKeys(s, "ok\rabc");
    ASSERT_TRUE(WaitForText(s, "back at -1 -1")) << ScreenText(s);
    ASSERT_TRUE(WaitForText(s, KeyLine(4, "63 2E"))) << ScreenText(s);
    SendKeys(s, "d");
    ASSERT_TRUE(WaitForText(s, KeyLine(5, "64 20"))) << ScreenText(s);
    if (answersLate) {
      ASSERT_TRUE(WaitFor(s, [&] { return !AnswersHeld(s) && s.AnswersGiven > 0; }));
    }
    SendKeys(s, "\x1bOP");
    ASSERT_TRUE(WaitForText(s, KeyLine(6, "00 3B"))) << ScreenText(s);
    SendKeys(s, "q");
    ASSERT_TRUE(WaitForExit(s)) << ScreenText(s);
  }
}

// Keys typed while the notice stands are thrown away, not kept for the picture to come: q would
// end the demo, and a would be shown as read. The resizes in between are each answered with the
// notice redrawn, so the demo is still there to see them.
TEST(KeyPath, KeysTypedWhileTheTerminalIsTooSmallAreThrownAway) {
  PtySession s;
  ASSERT_TRUE(StartDemo(s, {"--pairs"}));
  constexpr std::string_view notice = "Please make the terminal at least 80 x 25";
  ResizePty(s, 60, 20);
  ASSERT_TRUE(WaitForText(s, notice)) << ScreenText(s);
  SendKeys(s, "aq");
  for (const int columns : {70, 72}) {
    ResizePty(s, columns, 20);
    const int centred = (columns - static_cast<int>(notice.size())) / 2;
    ASSERT_TRUE(WaitFor(s, [&] {
      int column = 0;
      int row = 0;
      return FindText(s, notice, column, row) && column == centred;
    })) << ScreenText(s);
  }
  ResizePty(s, 80, 25);
  ASSERT_TRUE(WaitFor(s, [&] { return !Shows(s, notice); })) << ScreenText(s);
  // Time for a kept key to act; then a key typed now is read, and the first one.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(s.OutputEnded) << "a key typed at the notice acted";
  SendKeys(s, "b");
  ASSERT_TRUE(WaitFor(s, [&] { return Shows(s, "62 30"); })) << ScreenText(s);
  EXPECT_FALSE(Shows(s, "61 1E")) << "the a typed at the notice was read";
  SendKeys(s, "q");
  ASSERT_TRUE(WaitForExit(s)) << ScreenText(s);
  EXPECT_EQ(s.ExitCode, 0);
  EXPECT_TRUE(TerminalRestored(s));
}

}  // namespace
