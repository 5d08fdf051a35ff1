// The terminal layer end to end, on the console demo program in a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/demo_session.h"
#include "tests/e2e/harness/pty_session.h"

namespace {

// The demo's own drawing code has no such text, so finding it on the screen shows that the
// terminal layer beneath put it there.
constexpr std::string_view SmallNotice = "Please make the terminal at least 80 x 25";

// Every cell of the text, found on the screen, in the colours given.
void ExpectColours(const PtySession& session, std::string_view text, int foreground, int background,
                   bool blink) {
  SCOPED_TRACE(std::string(text));
  int column = 0;
  int row = 0;
  // A failed ASSERT in a helper returns from the helper alone, so the calling test runs on. The
  // early return keeps the loop below from reading cells at a position that was not found.
  ASSERT_TRUE(FindText(session, text, column, row)) << ScreenText(session);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The text must stand on a single row with one byte to a cell, because the column is the start
    // plus the byte index.
    const PtyCell cell = CellAt(session, column + static_cast<int>(i), row);
    // The cast from char compares a byte with a Unicode character, which holds for ASCII. A text
    // with UTF-8 letters in it would need decoding first, as the code page test below does with a
    // u32string.
    EXPECT_EQ(cell.Character, static_cast<char32_t>(text[i])) << "at " << i;
    EXPECT_EQ(cell.Foreground, foreground) << "at " << i;
    EXPECT_EQ(cell.Background, background) << "at " << i;
    EXPECT_EQ(cell.Blink, blink) << "at " << i;
  }
}

// A line of the demo's picture with the colours the emulator should report. The numbers are the
// PC's 0 to 15, not the terminal's own escape codes.
struct ColouredLine {
  std::string_view Text;
  int Foreground;
  int Background;
  bool Blink;
};
// These mirror the attributes in DrawDemo and must change with them. The low half of an attribute
// is the foreground, the next three bits the background and the top bit blink: 1Eh gives 14 on 1,
// and 8Ah gives 10 on 0 with blink set, not a background of 8.
constexpr ColouredLine ColouredLines[] = {
    {"Yellow on blue", 14, 1, false},
    {"Black on cyan", 0, 3, false},
    {"White on red", 15, 4, false},
    {"Blinking green", 10, 0, true},
};

TEST(ConsoleDemo, ColouredTextAppearsInItsColours) {
  PtySession session;
  ASSERT_TRUE(StartDemo(session));
  for (const ColouredLine& line : ColouredLines) {
    ExpectColours(session, line.Text, line.Foreground, line.Background, line.Blink);
  }
  EXPECT_TRUE(session.AltScreen);
}

TEST(ConsoleDemo, CodePageCharactersShowAsTheirGlyphs) {
  PtySession session;
  ASSERT_TRUE(StartDemo(session));
  // One char32_t for each cell, so the index is also the column. The order is that of the bytes
  // DrawDemo writes on its fifth line: C9 CD BB B3 B0 B1 B2 DB, a blank, then 84 A0.
  const std::u32string expected = U"\u2554\u2550\u2557\u2502\u2591\u2592\u2593\u2588 \u0414\u0430";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The emulator counts rows and columns from 0 and the console from 1, so the demo's row 5 is
    // row 4 here.
    EXPECT_EQ(CellAt(session, static_cast<int>(i), 4).Character, expected[i]) << "at " << i;
  }
}

TEST(ConsoleDemo, TheCursorStandsWhereTheConsoleLeftIt) {
  PtySession session;
  ASSERT_TRUE(StartDemo(session));
  int column = 0;
  int row = 0;
  // DrawDemo ends with 19 characters written from column 1 of row 7, which leaves the cursor just
  // after them, at column 19 and row 6 counted from 0. The position is polled, since the cursor
  // may get there later than the text does.
  ASSERT_TRUE(WaitFor(session,
                      [&] {
                        // The position goes into the outer variables so that the failure message
                        // can tell where the cursor was last seen.
                        CursorAt(session, column, row);
                        return column == static_cast<int>(Ready.size()) && row == 6;
                      }))
      << "cursor at " << column << "," << row;
  EXPECT_TRUE(session.CursorVisible);
}

// One key as the bytes a terminal sends for it, and the codes the demo must print in answer.
struct KeyCase {
  std::string_view Name;
  std::string Bytes;
  std::string_view Codes;  // as the demo shows them: the character, and the scan code after 00
};

TEST(ConsoleDemo, KeysArriveAsTheirPcCodes) {
  // The demo reads a second code only after a 00, so plain characters show one code and extended
  // keys two. Letters go in as UTF-8 and come out in code page 866: D0 B4 is U+0434, which the
  // code page has at A4h.
  const std::vector<KeyCase> cases = {
      {"F1", std::string(PtyKeys::F1), "00 3B"},
      {"Ctrl-Left", std::string(PtyKeys::CtrlLeft), "00 73"},
      {"Alt-O", PtyKeys::Alt('o'), "00 18"},
      {"Esc", std::string(PtyKeys::Esc), "1B"},
      {"Enter", std::string(PtyKeys::Enter), "0D"},
      {"Backspace", std::string(PtyKeys::Backspace), "08"},
      {"Backspace as 08h", "\x08", "08"},
      {"Tab", std::string(PtyKeys::Tab), "09"},
      {"a", "a", "61"},
      {"Up", std::string(PtyKeys::Up), "00 48"},
      {"Up in normal cursor mode", "\x1b[A", "00 48"},
      {"Home", std::string(PtyKeys::Home), "00 47"},
      {"End", std::string(PtyKeys::End), "00 4F"},
      {"PgUp", std::string(PtyKeys::PageUp), "00 49"},
      {"PgDn", std::string(PtyKeys::PageDown), "00 51"},
      {"Ins", std::string(PtyKeys::Insert), "00 52"},
      {"Del", std::string(PtyKeys::Delete), "00 53"},
      {"F9", std::string(PtyKeys::F9), "00 43"},
      {"F10", std::string(PtyKeys::F10), "00 44"},
      {"Ctrl-Right", std::string(PtyKeys::CtrlRight), "00 74"},
      {"Ctrl-Home", std::string(PtyKeys::CtrlHome), "00 77"},
      {"Ctrl-End", std::string(PtyKeys::CtrlEnd), "00 75"},
      {"Ctrl-PgUp", std::string(PtyKeys::CtrlPageUp), "00 84"},
      {"Ctrl-PgDn", std::string(PtyKeys::CtrlPageDown), "00 76"},
      {"Shift-F5", std::string(PtyKeys::ShiftF5), "00 58"},
      {"Shift-F7", std::string(PtyKeys::ShiftF7), "00 5A"},
      {"Shift-F8", std::string(PtyKeys::ShiftF8), "00 5B"},
      {"Alt-F1", std::string(PtyKeys::AltF1), "00 68"},
      {"Alt-F3", std::string(PtyKeys::AltF3), "00 6A"},
      {"Alt-F7", std::string(PtyKeys::AltF7), "00 6E"},
      {"Alt-Z", PtyKeys::Alt('z'), "00 2C"},
      {"Cyrillic de", "\xD0\xB4", "A4"},
      {"Cyrillic capital yo", "\xD0\x81", "F0"},
  };
  PtySession session;
  ASSERT_TRUE(StartDemo(session, {"--break-off"}));
  // The demo numbers the keys it reads from 1, and this count must stay in step with it. Two
  // neighbouring cases can give the same codes, as the two Backspaces do with 08, and then the
  // number alone tells the new line from the one still on the screen.
  int count = 0;
  for (const KeyCase& key : cases) {
    SCOPED_TRACE(std::string(key.Name));
    SendKeys(session, key.Bytes);
    ++count;
    // Waiting for each line before sending the next key keeps the bytes of different cases apart.
    // The lone 1Bh of Esc is also how longer key sequences begin, so bytes following at once could
    // be taken as part of it.
    ASSERT_TRUE(WaitForText(session, KeyLine(count, key.Codes))) << ScreenText(session);
  }
}

TEST(ConsoleDemo, CtrlCIsAKeyOnceTheBreakCheckIsOff) {
  PtySession session;
  ASSERT_TRUE(StartDemo(session, {"--break-off"}));
  // Ctrl-C is tried both ways it can reach the program: as a typed key here, and as SIGINT sent
  // from outside below. Each must show as one key with code 03, numbered 1 and 2.
  SendKeys(session, PtyKeys::CtrlC);
  ASSERT_TRUE(WaitForText(session, KeyLine(1, "03"))) << ScreenText(session);
  SignalPty(session, SIGINT);
  ASSERT_TRUE(WaitForText(session, KeyLine(2, "03"))) << ScreenText(session);
}

TEST(ConsoleDemo, CtrlCEndsTheProgramWhileTheBreakCheckIsOn) {
  PtySession session;
  ASSERT_TRUE(StartDemo(session));
  SendKeys(session, PtyKeys::CtrlC);
  ASSERT_TRUE(WaitForExit(session)) << ScreenText(session);
  // The program must die of SIGINT itself, not merely exit with some status, so that whoever
  // started it can see that it was interrupted.
  EXPECT_EQ(session.ExitSignal, SIGINT);
  EXPECT_TRUE(TerminalRestored(session));
}

TEST(ConsoleDemo, ALargerTerminalKeepsThePictureAndAResizeBackRedraws) {
  PtySession session;
  ASSERT_TRUE(StartDemo(session));
  // The larger size comes first, so that the second step is a real change of size back to 80 x 25.
  for (const auto& [columns, rows] : {std::pair{100, 30}, std::pair{80, 25}}) {
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
    ResizePty(session, columns, rows);
    // The emulator keeps what it had; only a redraw paints the new cells in the picture's
    // colours, so wait for one of them.
    ASSERT_TRUE(WaitFor(session, [&] { return CellAt(session, 0, 0).Background == 1; }))
        << ScreenText(session);
    ASSERT_TRUE(WaitForText(session, Ready)) << ScreenText(session);
    for (const ColouredLine& line : ColouredLines) {
      ExpectColours(session, line.Text, line.Foreground, line.Background, line.Blink);
    }
  }
  // The number 1 in the expected line shows that neither resize was read as a key, and the line
  // itself that input still works after them.
  SendKeys(session, PtyKeys::F2);
  ASSERT_TRUE(WaitForText(session, KeyLine(1, "00 3C"))) << ScreenText(session);
}

TEST(ConsoleDemo, ATerminalTooSmallShowsANoticeUntilItIsLargeEnough) {
  PtySession session;
  ASSERT_TRUE(StartDemo(session));
  ResizePty(session, 60, 20);
  ASSERT_TRUE(WaitForText(session, SmallNotice)) << ScreenText(session);
  int column = 0;
  int row = 0;
  // The notice has to take the place of the picture, not lie over part of it.
  EXPECT_FALSE(FindText(session, "Yellow on blue", column, row)) << ScreenText(session);
  ResizePty(session, 80, 25);
  // The ready line is waited for before the notice is looked for again. Checked straight after the
  // resize, the old screen could still be showing.
  ASSERT_TRUE(WaitForText(session, Ready)) << ScreenText(session);
  EXPECT_FALSE(FindText(session, SmallNotice, column, row)) << ScreenText(session);
  ExpectColours(session, "Black on cyan", 0, 3, false);
}

TEST(ConsoleDemo, StartedInATerminalTooSmallItShowsTheNotice) {
  PtySession session;
  PtyOptions small;
  small.Columns = 60;
  small.Rows = 20;
  // The terminal is too small from the first moment, so the notice is what to wait for here, and
  // the ready line comes after the resize below.
  ASSERT_TRUE(StartPty(session, Demo, {}, small));
  ASSERT_TRUE(WaitForText(session, SmallNotice)) << ScreenText(session);
  ResizePty(session, 80, 25);
  ASSERT_TRUE(WaitForText(session, Ready)) << ScreenText(session);
}

// Too small, the terminal is asked once for 80 x 25 (which this emulator does not do: the
// notice stays), and given its size back as the program ends; one large enough is not asked.
TEST(ConsoleDemo, ATerminalTooSmallIsAskedForRoomAndGivenItsSizeBack) {
  // In this xterm sequence the rows come before the columns: 8;25;80 asks for 25 rows of 80
  // columns.
  constexpr std::string_view ask = "\x1b[8;25;80t";
  struct Case {
    int Columns;
    int Rows;
    std::string Back;  // empty: never asked
  };
  // The sizes include both sides of the limit: 80 x 24 is one row short and 80 x 25 is just
  // enough.
  for (const Case& c :
       {Case{80, 24, "\x1b[8;24;80t"}, Case{60, 20, "\x1b[8;20;60t"}, Case{80, 25, ""}}) {
    SCOPED_TRACE(std::to_string(c.Columns) + " x " + std::to_string(c.Rows));
    PtySession session;
    PtyOptions options;
    options.Columns = c.Columns;
    options.Rows = c.Rows;
    ASSERT_TRUE(StartPty(session, Demo, {}, options));
    if (!c.Back.empty()) {
      ASSERT_TRUE(WaitForText(session, SmallNotice)) << ScreenText(session);
      ResizePty(session, 80, 25);
    }
    ASSERT_TRUE(WaitForText(session, Ready)) << ScreenText(session);
    SendKeys(session, "q");
    ASSERT_TRUE(WaitForExit(session)) << ScreenText(session);
    // The output is searched after the program has ended, because the size is given back on the
    // way out.
    const std::size_t asked = session.Output.find(ask);
    if (c.Back.empty()) {
      EXPECT_EQ(asked, std::string::npos);
      continue;
    }
    ASSERT_NE(asked, std::string::npos) << "never asked for room";
    // The search starts one byte past the first request, so it finds a second one if there is any.
    EXPECT_EQ(session.Output.find(ask, asked + 1), std::string::npos) << "asked twice";
    // Searching from the request on also checks the order. The size expected is the one at the
    // start, such as 8;20;60, although the terminal has been resized to 80 x 25 since.
    EXPECT_NE(session.Output.find(c.Back, asked), std::string::npos) << "the size not given back";
  }
}

// An xterm whose TERM names another terminal: the demo asks which terminal it is, and xterm's
// answer has it ask for Alt as Esc and the letter, read as the eighth-bit letter meanwhile, and
// give that mode back at the end. No other answer changes anything.
TEST(ConsoleDemo, AnXtermUnderAnotherTerminalTypeGetsItsAltRight) {
  for (const char* type : {"vt220", "ansi", "linux", "rxvt-unicode-256color"}) {
    SCOPED_TRACE(type);
    PtySession session;
    PtyOptions options;
    options.Environment = {std::string("TERM=") + type};
    // With --pairs the demo prints the character and the scan code of every key, so a plain letter
    // shows two codes as well: 61 1E for a.
    ASSERT_TRUE(StartDemo(session, {"--pairs"}, options));
    ASSERT_TRUE(
        WaitFor(session, [&] { return session.Output.find("\x1b[>0q") != std::string::npos; }));
    SendKeys(session, "\x1bP>|tmux 3.3a\x1b\\");  // another terminal's answer
    // The letter marks a point in the input: once its codes are on the screen, the answer sent
    // before it has been read too. Without it, the check that mode 1036 was not asked for could
    // pass simply by coming too early.
    SendKeys(session, "a");
    ASSERT_TRUE(WaitForText(session, "61 1E")) << ScreenText(session);
    EXPECT_EQ(session.Output.find("\x1b[?1036h"), std::string::npos);
    SendKeys(session, "\x1bP>|XTerm(379)\x1b\\");
    ASSERT_TRUE(WaitFor(session, [&] {
      return session.Output.find("\x1b[?1036h") != std::string::npos;
    })) << "never asked for Alt as Esc";
    // C3 AF is U+00EF in UTF-8, and EFh is the letter o, 6Fh, with the eighth bit (80h) added. It
    // must arrive as Alt-O, character 00 and scan code 18h.
    SendKeys(session, "\xC3\xAF");  // Alt-O as xterm sends it until it is asked otherwise
    ASSERT_TRUE(WaitForText(session, "00 18")) << ScreenText(session);
    SendKeys(session, "q");
    ASSERT_TRUE(WaitForExit(session)) << ScreenText(session);
    // The closing r restores the mode's saved value, where l would force it off. The search begins
    // at the request, so the restore has to come after it.
    EXPECT_NE(session.Output.find("\x1b[?1036r", session.Output.find("\x1b[?1036h")),
              std::string::npos)
        << "the mode not given back";
  }
}

// The C locale, or one the host has not generated, on a terminal that speaks UTF-8 (this one):
// the frames are drawn as frames, and a Cyrillic letter typed is read as the code page's.
TEST(ConsoleDemo, InTheCLocaleAUtf8TerminalStillGetsItsLetters) {
  for (const char* locale : {"C", "POSIX", "xx_XX.UTF-8"}) {
    SCOPED_TRACE(locale);
    PtySession session;
    PtyOptions options;
    options.Environment = {std::string("LC_ALL=") + locale, "LANG", "LC_CTYPE"};
    ASSERT_TRUE(StartDemo(session, {"--pairs"}, options));
    EXPECT_TRUE(WaitForText(session, "\u2554\u2550\u2557")) << ScreenText(session);
    SendKeys(session, "\xD0\x94");  // Cyrillic De, which code page 866 has at 84h
    // The scan code is 00, as with the other Cyrillic letters in these tests that are pushed
    // without one; the character alone carries the key.
    ASSERT_TRUE(WaitForText(session, "84 00")) << ScreenText(session);
  }
}

TEST(ConsoleDemo, QuittingRestoresTheTerminal) {
  PtySession session;
  ASSERT_TRUE(StartDemo(session));
  // If the modes were still those of the start, the check for their return at the end would pass
  // without proving anything.
  ASSERT_FALSE(ModesAsAtStart(session));  // the program runs in raw modes
  SendKeys(session, "q");
  ASSERT_TRUE(WaitForExit(session)) << ScreenText(session);
  EXPECT_EQ(session.ExitCode, 0);
  // Exactly one exit: leaving the alternate screen a second time could move the cursor on the
  // user's own screen.
  EXPECT_EQ(session.AltScreenExits, 1);
  EXPECT_TRUE(TerminalRestored(session));
}

TEST(ConsoleDemo, EndingSignalsRestoreTheTerminalAndEndTheProgramBySignal) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    PtySession session;
    ASSERT_TRUE(StartDemo(session));
    SignalPty(session, signal);
    ASSERT_TRUE(WaitForExit(session)) << ScreenText(session);
    // The handler has to clean up and then let the same signal end the process, so the parent sees
    // the true cause and not an ordinary exit.
    EXPECT_EQ(session.ExitSignal, signal);
    EXPECT_TRUE(TerminalRestored(session));
  }
}

// Sanitizer builds catch memory faults themselves unless told to let the program's own
// handler have them.
PtyOptions LetTheProgramHandleFaults() {
  PtyOptions options;
  for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    // Options already in the environment are kept, with the new one after a colon: a value of
    // "a=1" becomes "a=1:allow_user_segv_handler=1". An unset variable gets the new option alone.
    const char* old = std::getenv(name);
    options.Environment.push_back(std::string(name) + "=" + (old ? std::string(old) + ":" : "") +
                                  "allow_user_segv_handler=1");
  }
  return options;
}

TEST(ConsoleDemo, ClosingTheTerminalEndsTheProgram) {
  PtySession session;
  ASSERT_TRUE(StartDemo(session));
  HangUpPty(session);
  ASSERT_TRUE(WaitForExit(session));
  // Only the ending is checked here, unlike in the tests above: the terminal has been hung up, so
  // there is no screen or mode left to compare.
  EXPECT_EQ(session.ExitSignal, SIGHUP);
}

TEST(ConsoleDemo, ACrashStillRestoresTheTerminal) {
  // In the demo k stores into a page without access and j calls abort, and both do so only under
  // --crash-keys. The terminal must be restored even though the program ends in the middle of its
  // key loop.
  for (const auto& [key, signal] : {std::pair{"k", SIGSEGV}, std::pair{"j", SIGABRT}}) {
    SCOPED_TRACE(strsignal(signal));
    PtySession session;
    ASSERT_TRUE(StartDemo(session, {"--crash-keys"}, LetTheProgramHandleFaults()));
    SendKeys(session, key);
    ASSERT_TRUE(WaitForExit(session)) << ScreenText(session);
    EXPECT_EQ(session.ExitSignal, signal);
    EXPECT_TRUE(TerminalRestored(session));
  }
}

TEST(ConsoleDemo, WhatTheTickWritesAppearsWhileTheProgramWaitsForAKey) {
  PtySession session;
  ASSERT_TRUE(StartDemo(session));
  std::string first;
  // The counter is six digits padded with zeros, so row 24 has text from the first tick on.
  ASSERT_TRUE(WaitFor(session, [&] {
    first = RowText(session, 24);
    return !first.empty();
  }));
  // No key is sent in this test, so the main thread stays in its key read. A change in the row
  // therefore comes from the tick thread's writes being shown without the main thread's help.
  ASSERT_TRUE(WaitFor(session, [&] { return RowText(session, 24) != first; }))
      << ScreenText(session);
  const PtyCell digit = CellAt(session, 0, 24);
  // CountTick gives its digits attribute 0Bh, which is 11 on 0.
  EXPECT_EQ(digit.Foreground, 11);
  EXPECT_EQ(digit.Background, 0);
}

// Ctrl-Z's stop, and those of a background read or write, sent from outside.
TEST(ConsoleDemo, SuspendingGivesTheTerminalBackAndContinuingRedraws) {
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(sigabbrev_np(stop));
    PtySession session;
    ASSERT_TRUE(StartDemo(session));
    SignalPty(session, stop);
    ASSERT_TRUE(WaitFor(session, [&] { return PtyProgramStopped(session); }));
    // The stop and the screen are waited for separately: the program's last output may still be on
    // its way to the emulator when the process already counts as stopped.
    ASSERT_TRUE(WaitFor(session, [&] { return !session.AltScreen; }));
    EXPECT_TRUE(TerminalRestored(session));
    SignalPty(session, SIGCONT);
    ASSERT_TRUE(WaitFor(session, [&] { return session.AltScreen; }));
    ASSERT_TRUE(WaitForText(session, Ready)) << ScreenText(session);
    ExpectColours(session, "Yellow on blue", 14, 1, false);
    SendKeys(session, PtyKeys::F1);
    // Key number 1 shows that stopping and continuing typed nothing, and that input works in the
    // modes taken back.
    ASSERT_TRUE(WaitForText(session, KeyLine(1, "00 3B"))) << ScreenText(session);
  }
}

TEST(ConsoleDemo, AfterAStopFromOutsideItTakesItsModesBack) {
  PtySession session;
  ASSERT_TRUE(StartDemo(session));
  // SIGSTOP cannot be caught, so the program gets no chance to put the terminal back before it
  // stops.
  SignalPty(session, SIGSTOP);
  ASSERT_TRUE(WaitFor(session, [&] { return PtyProgramStopped(session); }));
  // The test plays the shell's part and sets the normal modes while the program is stopped. The
  // program has to notice on SIGCONT and set its own again.
  SetStartModes(session);
  SignalPty(session, SIGCONT);
  ASSERT_TRUE(WaitFor(session, [&] { return !ModesAsAtStart(session); }));
  SendKeys(session, PtyKeys::F1);  // in the shell's line mode this would wait for Enter
  ASSERT_TRUE(WaitForText(session, KeyLine(1, "00 3B"))) << ScreenText(session);
}

TEST(ConsoleDemo, AChildProgramGetsTheTerminalInItsNormalModes) {
  PtySession session;
  ASSERT_TRUE(StartDemo(session));
  // This x is key number 1 to the demo, which is why the F1 further down is expected as number 2.
  SendKeys(session, "x");
  ASSERT_TRUE(WaitForText(session, "child here")) << ScreenText(session);
  EXPECT_TRUE(session.AltScreen);  // on the installer's own screen
  // The child reads a whole line with the shell's read, so it depends on the terminal's own echo
  // and line editing being on.
  EXPECT_TRUE(ModesAsAtStart(session));
  EXPECT_TRUE(session.CursorVisible);
  SendKeys(session, "ok\r");  // echoed by the terminal: the child's cursor ends on row 2
  // The whole picture comes back, not only its last line.
  ASSERT_TRUE(WaitFor(session, [&] {
    int column = 0;
    int row = 0;
    // Both texts have to be on the screen at once. RunChild redraws the picture before it writes
    // the cursor's position, so the position has to be the one read before that redraw.
    return FindText(session, "back at 0 2", column, row) &&
           FindText(session, "Yellow on blue", column, row);
  })) << ScreenText(session);
  ExpectColours(session, "Yellow on blue", 14, 1, false);
  EXPECT_FALSE(ModesAsAtStart(session));
  // What the child left on is put back off, and a click that still comes types nothing.
  const std::size_t left = session.Output.rfind("\x1b[?1000h");
  ASSERT_NE(left, std::string::npos);
  // The search starts at the last place where the child's own "on" sequence appears, so an "off"
  // sent before the child ran does not count.
  EXPECT_NE(session.Output.find("\x1b[?1000l", left), std::string::npos);
  EXPECT_NE(session.Output.find("\x1b[?2004l", left), std::string::npos);
  // An old-style mouse report: after ESC [ M come three bytes, each 32 above its value. The blank
  // is button 0, and the two exclamation marks, 33 each, are column 1 and row 1.
  SendKeys(session, "\x1b[M !!");
  SendKeys(session, PtyKeys::F1);
  // Number 2 directly after the x proves that the six bytes of the mouse report were swallowed
  // whole. A single one read as a key would make this number 3 or more.
  ASSERT_TRUE(WaitForText(session, KeyLine(2, "00 3B"))) << ScreenText(session);
}

TEST(ConsoleDemo, WithoutATerminalItSaysSoInOneLineAndEndsWithStatusOne) {
  const PlainRun run = RunWithoutTerminal(Demo);
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.StandardError, "console_demo: this program needs a terminal\n");
  // Standard output has to stay empty, so that no escape sequences end up in a file or pipe.
  EXPECT_EQ(run.StandardOutput, "");
}

TEST(ConsoleDemo, ATerminalTypeItCannotDrawOnIsOneLineAndStatusOne) {
  for (const std::string type : {"no-such-terminal-here", "dumb"}) {
    SCOPED_TRACE(type);
    PtySession session;
    PtyOptions options;
    options.Environment = {"TERM=" + type};
    ASSERT_TRUE(StartPty(session, Demo, {}, options));
    ASSERT_TRUE(WaitForExit(session)) << ScreenText(session);
    EXPECT_EQ(session.ExitCode, 1);
    EXPECT_EQ(RowText(session, 0), "console_demo: cannot use the terminal type \"" + type + "\"");
    // An empty second row shows that the message is a single line with nothing after it.
    EXPECT_EQ(RowText(session, 1), "");
    EXPECT_TRUE(TerminalRestored(session));
  }
}

// Without a type the message says which variable to set, not that "" is no terminal type.
TEST(ConsoleDemo, WithoutATerminalTypeItNamesTheVariableToSet) {
  for (const std::string term : {"TERM", "TERM="}) {
    SCOPED_TRACE(term);
    PtySession session;
    PtyOptions options;
    options.Environment = {term};
    ASSERT_TRUE(StartPty(session, Demo, {}, options));
    ASSERT_TRUE(WaitForExit(session)) << ScreenText(session);
    EXPECT_EQ(session.ExitCode, 1);
    // The message is 82 characters long. In 80 columns it breaks inside its last word, so the two
    // rows are joined without a blank between them.
    EXPECT_EQ(RowText(session, 0) + RowText(session, 1),
              "console_demo: TERM is not set; set it to your terminal's type, e.g. xterm-256color")
        << ScreenText(session);
    EXPECT_TRUE(TerminalRestored(session));
  }
}

// An ASCII locale on a terminal that takes no UTF-8 either.
TEST(ConsoleDemo, AnAsciiLocaleGetsStandIns) {
  PtySession session;
  PtyOptions options;
  options.Environment = {"LC_ALL=C"};
  options.Utf8 = false;
  ASSERT_TRUE(StartDemo(session, {}, options));
  EXPECT_EQ(RowText(session, 4), "+-+|#### ??");
}

// mlterm draws bold as a thicker font, not a brighter colour: the nearest of its 8 instead.
TEST(ConsoleDemo, AnEightColourTerminalWhoseBoldDoesNotBrightenShowsTheNearestColour) {
  PtySession session;
  PtyOptions options;
  options.Environment = {"TERM=mlterm"};
  ASSERT_TRUE(StartDemo(session, {}, options));
  int column = 0;
  int row = 0;
  ASSERT_TRUE(FindText(session, "Yellow on blue", column, row));
  const PtyCell yellow = CellAt(session, column, row);
  // Yellow is 14, which is 8 for bright plus 6. With no way to show the bright part, the 6 is
  // left.
  EXPECT_EQ(yellow.Foreground, 6);  // brown
  EXPECT_FALSE(yellow.Bold);
  EXPECT_EQ(yellow.Background, 1);
}

TEST(ConsoleDemo, AnEightColourTerminalShowsBrightColoursInBold) {
  PtySession session;
  PtyOptions options;
  options.Environment = {"TERM=xterm"};
  ASSERT_TRUE(StartDemo(session, {}, options));
  int column = 0;
  int row = 0;
  ASSERT_TRUE(FindText(session, "Yellow on blue", column, row));
  const PtyCell yellow = CellAt(session, column, row);
  EXPECT_EQ(yellow.Foreground, 6);  // brown, made bright by bold
  // Bold carries the 8 that the colour number has lost: 14 becomes 6 and bold.
  EXPECT_TRUE(yellow.Bold);
  EXPECT_EQ(yellow.Background, 1);
  ASSERT_TRUE(FindText(session, "Black on cyan", column, row));
  const PtyCell black = CellAt(session, column, row);
  EXPECT_EQ(black.Foreground, 0);
  // The attribute 30h has no bright bit in its foreground, so bold must stay off; otherwise black
  // would turn dark grey.
  EXPECT_FALSE(black.Bold);
  EXPECT_EQ(black.Background, 3);
}

TEST(ConsoleDemo, AMonochromeTerminalReversesColouredGrounds) {
  PtySession session;
  PtyOptions options;
  options.Environment = {"TERM=vt100"};
  ASSERT_TRUE(StartDemo(session, {}, options));
  // Without colours a cell has only these two marks: reverse for a background other than black,
  // and bold for a bright foreground. So 1Eh needs both, 30h reverse alone and 07h neither.
  struct MonoCase {
    std::string_view Text;
    bool Reverse;
    bool Bold;
  };
  for (const MonoCase& line :
       {MonoCase{"Yellow on blue", true, true}, MonoCase{"Black on cyan", true, false},
        MonoCase{"Press keys", false, false}}) {
    SCOPED_TRACE(std::string(line.Text));
    int column = 0;
    int row = 0;
    ASSERT_TRUE(FindText(session, line.Text, column, row)) << ScreenText(session);
    const PtyCell cell = CellAt(session, column, row);
    EXPECT_EQ(cell.Reverse, line.Reverse);
    EXPECT_EQ(cell.Bold, line.Bold);
    // All three lines are expected at -1 and not at a colour from 0 to 15, since a vt100 has no
    // colours to be sent.
    EXPECT_EQ(cell.Foreground, -1);
  }
  SendKeys(session, "q");
  ASSERT_TRUE(WaitForExit(session));
  EXPECT_TRUE(TerminalRestored(session));
}

}  // namespace
