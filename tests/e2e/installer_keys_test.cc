// The installer's keys and its command shell as an operator meets them in a terminal: a paste
// into the destination editor, the child's last screen after the shell, the screen given back
// cell for cell, and terminals slow to answer or silent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/installer_operator.h"
#include "tests/e2e/side_by_side.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr auto Long = InstallerWait;
constexpr std::string_view ExitMessage =
    "It's a problem, exit code 3. Press any key to return in ZEV";
constexpr int RunningTextRow = 9;  // row 10: it moves all the time

struct InstallerDir {
  InstallerDir() { fs::copy_file(ZEV_BUILD_DIR "/ZEV210.EXE", scratch.Path + "/ZEV210.EXE"); }
  std::string Script(const std::string& name, const std::string& body) const {
    const std::string path = scratch.Path + "/" + name;
    WriteHostFile(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  PtyOptions Options(const std::string& comspec) const {
    PtyOptions options;
    options.Directory = scratch.Path;
    options.Environment = {"RA", "FD", "COMSPEC=" + comspec};
    return options;
  }
  std::string Program() const { return scratch.Path + "/ZEV210.EXE"; }
  ScratchDir scratch;
};

// Starts the installer and answers the greeting; false when the destination box never shows.
::testing::AssertionResult ToTheDestinationBox(PtySession& s, const InstallerDir& dir,
                                               const PtyOptions& options) {
  if (!StartPty(s, dir.Program(), {}, options)) return ::testing::AssertionFailure() << "no start";
  if (!WaitForText(s, " Let's go? ", Long) ||
      !PressUntil(s, PtyKeys::Enter, [&] { return Shows(s, "Install ZEV into"); })) {
    return ::testing::AssertionFailure() << "no destination box\n" << ScreenText(s);
  }
  return ::testing::AssertionSuccess();
}

// Where the editor's field begins: on the row under the box's first line, one blank in from
// the box's frame.
void FieldAt(const PtySession& s, int& column, int& row) {
  int labelColumn = 0;
  column = -1;
  row = -1;
  if (!FindText(s, "Install ZEV into", labelColumn, row)) return;
  ++row;
  for (int x = 0; x < s.Columns; ++x) {
    if (CellAt(s, x, row).Character == U'\u2551') {
      column = x + 2;
      return;
    }
  }
}

// Until the editor stands in its field, the cursor just behind the proposal (the box alone
// leaves it at the end of the field): the screen the shell is to give back.
::testing::AssertionResult EditorReady(PtySession& s, int& column, int& row) {
  if (WaitFor(s, [&] {
        FieldAt(s, column, row);
        if (column < 0) return false;
        int end = column;
        for (int x = column; x < s.Columns && CellAt(s, x, row).Character != U'\u2551'; ++x) {
          if (CellAt(s, x, row).Character != U' ') end = x + 1;
        }
        int cursorColumn = 0;
        int cursorRow = 0;
        CursorAt(s, cursorColumn, cursorRow);
        return cursorRow == row && cursorColumn == end;
      })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no editor\n" << ScreenText(s);
}

bool SameCell(const PtyCell& a, const PtyCell& b) {
  return a.Character == b.Character && a.Foreground == b.Foreground &&
         a.Background == b.Background && a.Bold == b.Bold && a.Blink == b.Blink &&
         a.Reverse == b.Reverse;
}

// Every cell but the running text's, and the cursor.
struct Picture {
  std::vector<PtyCell> Cells;
  int CursorColumn = 0;
  int CursorRow = 0;
};

Picture TakePicture(const PtySession& s) {
  Picture picture;
  for (int row = 0; row < s.Rows; ++row) {
    for (int column = 0; column < s.Columns; ++column) {
      if (row != RunningTextRow) picture.Cells.push_back(CellAt(s, column, row));
    }
  }
  CursorAt(s, picture.CursorColumn, picture.CursorRow);
  return picture;
}

// Where the pictures differ first, or empty.
std::string Difference(const Picture& a, const Picture& b) {
  for (std::size_t i = 0; i < a.Cells.size() && i < b.Cells.size(); ++i) {
    if (!SameCell(a.Cells[i], b.Cells[i])) {
      const std::size_t row = i / 80 + (i / 80 >= RunningTextRow ? 1 : 0);
      const auto show = [](const PtyCell& c) {
        return std::to_string(static_cast<unsigned>(c.Character)) + " fg " +
               std::to_string(c.Foreground) + " bg " + std::to_string(c.Background) +
               (c.Bold ? " bold" : "") + (c.Blink ? " blink" : "") + (c.Reverse ? " reverse" : "");
      };
      return "cell " + std::to_string(i % 80) + "," + std::to_string(row) + ": " +
             show(a.Cells[i]) + " against " + show(b.Cells[i]);
    }
  }
  if (a.CursorColumn != b.CursorColumn || a.CursorRow != b.CursorRow) return "the cursor";
  return "";
}

// After the hot key: the installer's screen comes back exactly as it was.
::testing::AssertionResult ComesBackAsItWas(PtySession& s, const Picture& before) {
  std::string difference;
  if (WaitFor(s, [&] { return (difference = Difference(TakePicture(s), before)).empty(); })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "differs at " << difference << "\n" << ScreenText(s);
}

TEST(InstallerKeys, APasteIntoTheDestinationArrivesWhole) {
  InstallerDir dir;
  PtySession s;
  ASSERT_TRUE(ToTheDestinationBox(s, dir, dir.Options(dir.scratch.Path + "/no-shell")));
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghij_-";
  std::string paste;
  for (std::size_t i = 0; i < 200; ++i)
    paste += alphabet[i % alphabet.size()];
  SendKeys(s, paste);
  // The field is 70 cells: the first 69 keys fill it, every later one takes the last cell.
  const std::string shown = paste.substr(0, 69) + paste.back();
  ASSERT_TRUE(WaitFor(s, [&] { return Shows(s, shown); })) << ScreenText(s);
  SendKeys(s, PtyKeys::Esc);
  ASSERT_TRUE(WaitForText(s, " Continue ")) << ScreenText(s);
  SendKeys(s, PtyKeys::Right);
  SendKeys(s, PtyKeys::Enter);
  ASSERT_TRUE(WaitForExit(s, Long)) << ScreenText(s);
  EXPECT_EQ(s.ExitCode, 0);
}

// The exit-code message stands under the child's output, where the child left the cursor,
// with the terminal answering the position question, and without an answer; after a child
// that filled the screen it scrolls the child's lines up as a line feed on the last row does.
// Then the installer's screen comes back as it was. The cases run side by side.
struct MessageCase {
  const char* Name;
  int Lines;
  bool Answers;
};

std::string ExitMessageCase(const MessageCase& c, const side_by_side::CaseDir& dir,
                            const std::string& child) {
  PtyOptions options;
  options.Directory = dir.Path;
  options.Environment = {"RA", "FD", "COMSPEC=" + child};
  options.Answers = c.Answers;
  PtySession s;
  if (!side_by_side::StartOneAtATime(s, dir.Path + "/ZEV210.EXE", {}, options)) return "no start";
  if (!WaitForText(s, " Let's go? ", side_by_side::Long) ||
      !PressUntil(s, PtyKeys::Enter, [&] { return Shows(s, "Install ZEV into"); })) {
    return "no destination box\n" + ScreenText(s);
  }
  int fieldColumn = 0;
  int fieldRow = 0;
  if (!EditorReady(s, fieldColumn, fieldRow)) return "no editor\n" + ScreenText(s);
  const Picture before = TakePicture(s);
  SendKeys(s, PtyKeys::Alt('o'));
  if (!WaitForText(s, ExitMessage, side_by_side::Long)) return "no message\n" + ScreenText(s);
  int column = 0;
  int row = 0;
  FindText(s, ExitMessage, column, row);
  std::string why;
  const auto expect = [&](bool holds, const std::string& what) {
    if (!holds) why += what + "; ";
  };
  expect(column == 0, "the message in column " + std::to_string(column));
  expect(CellAt(s, column, row).Foreground == 15, "the message not white");
  if (c.Lines == 2) {
    // The title on row 1, the child's lines under it, the cursor's line, then the message.
    expect(RowText(s, 0) == ShellTitle, "no title");
    expect(RowText(s, 1) == "child line 1" && RowText(s, 2) == "child line 2", "no child lines");
    expect(row == 4, "the message on row " + std::to_string(row));
  } else {
    expect(row == 24, "the message on row " + std::to_string(row));
    expect(RowText(s, 22) == "child line 30" && RowText(s, 21) == "child line 29",
           "the child's last lines not above it");
  }
  if (!why.empty()) return why + "\n" + ScreenText(s);
  // The wait may begin after the message shows, and it discards keys typed before it.
  PressUntil(s, PtyKeys::Enter, [&] { return !Shows(s, ExitMessage); });
  const ::testing::AssertionResult back = ComesBackAsItWas(s, before);
  if (!back) return std::string("not given back: ") + back.message();
  StopPty(s);
  return "";
}

TEST(InstallerShell, TheExitCodeMessageStandsUnderTheChildsLastScreen) {
  const std::vector<MessageCase> cases = {{"two lines", 2, true},
                                          {"two lines, no answer", 2, false},
                                          {"thirty lines", 30, true},
                                          {"thirty lines, no answer", 30, false}};
  std::vector<side_by_side::CaseDir> dirs(cases.size());
  std::vector<std::string> children;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    fs::copy_file(ZEV_BUILD_DIR "/ZEV210.EXE", dirs[i].Path + "/ZEV210.EXE");
    children.push_back(
        dirs[i].Script("child.sh", "i=1; while [ $i -le " + std::to_string(cases[i].Lines) +
                                       " ]; do echo \"child line $i\"; i=$((i+1)); done; exit 3"));
  }
  const std::vector<std::string> results = side_by_side::RunAll<std::string, MessageCase>(
      cases, [&](const MessageCase& c, std::size_t i) {
        return ExitMessageCase(c, dirs[i], children[i]);
      });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(results[i], "") << cases[i].Name;
  }
}

// After a clean run the child's screen stays through the one-second pause: the terminal's
// screen just before the installer redraws its own still shows it. It is read back from what
// the program wrote, so it does not matter how late the test looks.
TEST(InstallerShell, AfterACleanRunTheChildsScreenStaysUntilTheInstallersComesBack) {
  InstallerDir dir;
  const std::string child = dir.Script("child.sh", "echo child line 1; echo child line 2");
  PtySession s;
  ASSERT_TRUE(ToTheDestinationBox(s, dir, dir.Options(child)));
  int column = 0;
  int row = 0;
  ASSERT_TRUE(EditorReady(s, column, row));
  const Picture before = TakePicture(s);
  const std::size_t start = s.Output.size();
  SendKeys(s, PtyKeys::Alt('o'));
  ASSERT_TRUE(WaitForText(s, "child line 2")) << ScreenText(s);
  EXPECT_TRUE(ComesBackAsItWas(s, before));
  const std::size_t childEnd = s.Output.find("child line 2", start);
  ASSERT_NE(childEnd, std::string::npos);
  // One redraw after the child, the one that brought the installer's screen back: the shell's
  // own screen, the title over nothing, is never drawn again.
  const std::size_t redraw = s.Output.rfind("\x1b[2J");
  ASSERT_TRUE(redraw != std::string::npos && redraw > childEnd)
      << "the installer's screen came back without a redraw";
  EXPECT_EQ(s.Output.find("yours things", childEnd), std::string::npos)
      << "the shell's screen was drawn over the child's";
  PtySession replay;
  ReplayOutput(s, redraw, replay);
  EXPECT_EQ(RowText(replay, 0), ShellTitle) << ScreenText(replay);
  EXPECT_EQ(RowText(replay, 1), "child line 1") << ScreenText(replay);
  EXPECT_EQ(RowText(replay, 2), "child line 2") << ScreenText(replay);
  EXPECT_FALSE(Shows(replay, "Install ZEV into")) << ScreenText(replay);
}

// A start the system refuses: nothing ran, so the box stands on the shell's own screen, and
// then the installer's screen comes back as it was.
TEST(InstallerShell, ARefusedStartShowsItsBoxAndGivesTheScreenBack) {
  InstallerDir dir;
  PtySession s;
  ASSERT_TRUE(ToTheDestinationBox(s, dir, dir.Options(dir.scratch.Path + "/no-such-shell")));
  int column = 0;
  int row = 0;
  ASSERT_TRUE(EditorReady(s, column, row));
  const Picture before = TakePicture(s);
  SendKeys(s, PtyKeys::Alt('o'));
  ASSERT_TRUE(WaitForText(s, "Can not execute this command,")) << ScreenText(s);
  ASSERT_TRUE(WaitForText(s, "program not found")) << ScreenText(s);
  EXPECT_EQ(RowText(s, 0), ShellTitle) << ScreenText(s);
  PressUntil(s, PtyKeys::Enter, [&] { return !Shows(s, "program not found"); });
  EXPECT_TRUE(ComesBackAsItWas(s, before));
}

// A terminal that answers the position question a second late: the answer raises no " Hey! "
// at the prompt and types nothing into the editor.
TEST(InstallerShell, ALateCursorAnswerBecomesNoKeyAtTheDestinationPrompt) {
  InstallerDir dir;
  PtyOptions options = dir.Options(dir.Script("child.sh", "exit 0"));
  options.AnswerDelay = std::chrono::milliseconds(1000);
  PtySession s;
  ASSERT_TRUE(ToTheDestinationBox(s, dir, options));
  int column = 0;
  int row = 0;
  ASSERT_TRUE(EditorReady(s, column, row));
  const Picture before = TakePicture(s);
  const int answersBefore = s.AnswersGiven;
  SendKeys(s, PtyKeys::Alt('o'));
  ASSERT_TRUE(WaitFor(s, [&] { return s.AnswersGiven > answersBefore && !AnswersHeld(s); }))
      << ScreenText(s);
  EXPECT_TRUE(ComesBackAsItWas(s, before));
  // The hot key was the editor's first key: Q goes in at the cursor, behind the proposal.
  std::u32string proposal;
  for (int x = column; x < before.CursorColumn; ++x)
    proposal += CellAt(s, x, row).Character;
  SendKeys(s, "Q");
  ASSERT_TRUE(WaitFor(s, [&] { return CellAt(s, before.CursorColumn, row).Character == U'Q'; }))
      << ScreenText(s);
  for (int x = column; x < before.CursorColumn; ++x) {
    EXPECT_EQ(CellAt(s, x, row).Character, proposal[static_cast<std::size_t>(x - column)]);
  }
  EXPECT_EQ(CellAt(s, before.CursorColumn + 1, row).Character, U' ') << ScreenText(s);
  EXPECT_FALSE(Shows(s, " Hey! ")) << ScreenText(s);
}

}  // namespace
