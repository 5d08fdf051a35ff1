// The command shell over small programs written here: what it shows while the child's outcome
// is reported, and that the installer's screen and console come back byte for byte.
#include "screen/command_shell.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/text_console.h"
#include "installer/run_frame.h"
#include "platform/dos/heap.h"
#include "platform/dos/program_exit.h"
#include "platform/host/headless.h"
#include "platform/pc/keyboard_buffer.h"
#include "platform/pc/video_memory.h"
#include "screen/windows.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_probe.h"

namespace {

struct Snapshot {
  std::array<std::uint8_t, ScreenBytes> Bytes{};
  std::vector<std::string> Rows;  // texts, trailing blanks removed
};

Snapshot TakeSnapshot() {
  Snapshot shot;
  for (std::size_t at = 0; at < ScreenBytes; ++at)
    shot.Bytes[at] = ColourBuffer.Get(at);
  for (int row = 1; row <= ScreenRows; ++row)
    shot.Rows.push_back(ScreenRowText(row));
  return shot;
}

std::uint8_t AttrIn(const Snapshot& shot, int column, int row) {
  return shot.Bytes[static_cast<std::size_t>((row - 1) * ScreenColumns + column - 1) * 2 + 1];
}

// The row and column where text stands on the snapshot, or row 0.
struct Place {
  int Column = 0;
  int Row = 0;
};
Place Find(const Snapshot& shot, const std::string& text) {
  for (int row = 1; row <= ScreenRows; ++row) {
    const std::size_t at = shot.Rows[row - 1].find(text);
    if (at != std::string::npos) return {static_cast<int>(at) + 1, row};
  }
  return {};
}

struct ConsoleView {
  std::uint8_t Left, Top, Right, Bottom, CursorColumn, CursorRow, TextAttr;
  bool operator==(const ConsoleView&) const = default;
};
ConsoleView ViewConsole() {
  return {Console.Left,         Console.Top,       Console.Right,   Console.Bottom,
          Console.CursorColumn, Console.CursorRow, Console.TextAttr};
}

class CommandShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadlessMachine();
    StartConsole();
    ScreenPtr = &ColourBuffer;
    Script("exit0.sh", "exit 0\n");
    Script("exit3.sh", "exit 3\n");
    Script("killed.sh", "kill -KILL $$\n");
    Script("args.sh", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > args.out\n");
    WriteHostFile(At("plain.sh"), "#!/bin/sh\nexit 0\n");
    chmod(At("plain.sh").c_str(), 0644);
    WriteHostFile(At("garbage"), std::string("\x01\x02\x03 not a program\n"));
    chmod(At("garbage").c_str(), 0755);
    mkdir(At("adir").c_str(), 0755);

    // An installer screen to come back to: every byte different from its neighbours.
    for (std::size_t at = 0; at < ScreenBytes; ++at) {
      ColourBuffer.Set(at, static_cast<std::uint8_t>(at % 2 == 0 ? 'A' + at % 23 : 0x30 + at % 7));
    }
    SetWindow(2, 14, 79, 22);
    MoveCursor(7, 4);
    SetTextAttr(0x31);
    before = TakeSnapshot();
    consoleBefore = ViewConsole();
    windowsBefore = WindowStack.WindowCount;
  }

  void Script(const std::string& name, const std::string& body) {
    WriteHostFile(At(name), "#!/bin/sh\n" + body);
    chmod(At(name).c_str(), 0755);
  }
  std::string At(const std::string& name) const { return scratch.Path + "/" + name; }

  // Runs the shell; the screen is taken at the moment it waits for a key (answered with
  // Enter) or pauses.
  void Run(const std::string& command, const std::string& title) {
    Headless.OnKeyWait = [this] {
      ++keyWaits;
      shown = TakeSnapshot();
      PushKey(13, 0x1C);
    };
    Headless.OnPause = [this](unsigned) { shown = TakeSnapshot(); };
    ExecCommand(command, title);
  }

  void ExpectRestored() {
    const Snapshot after = TakeSnapshot();
    for (std::size_t at = 0; at < ScreenBytes; ++at) {
      ASSERT_EQ(after.Bytes[at], before.Bytes[at]) << "screen byte " << at;
    }
    EXPECT_TRUE(ViewConsole() == consoleBefore);
    EXPECT_EQ(WindowStack.WindowCount, windowsBefore);
  }

  ScratchDir scratch;
  Snapshot before;
  Snapshot shown;
  ConsoleView consoleBefore{};
  std::uint8_t windowsBefore = 0;
  int keyWaits = 0;
};

// The screen of the shell: cleared to 07h, the title in 0Fh on row 1, then only what the
// outcome adds.
TEST_F(CommandShellTest, CleanRunPausesOneSecondOnTheShellScreen) {
  Run(At("exit0.sh"), "Type EXIT to return");
  EXPECT_EQ(Headless.Pauses, std::vector<unsigned>{1000});
  EXPECT_EQ(keyWaits, 0);
  EXPECT_EQ(shown.Rows[0], "Type EXIT to return");
  for (int column = 1; column <= 19; ++column)
    EXPECT_EQ(AttrIn(shown, column, 1), 0x0F);
  for (int row = 2; row <= ScreenRows; ++row) {
    EXPECT_EQ(shown.Rows[row - 1], "") << "row " << row;
    for (int column = 1; column <= ScreenColumns; ++column) {
      ASSERT_EQ(AttrIn(shown, column, row), 0x07) << column << "," << row;
    }
  }
  ExpectRestored();
}

TEST_F(CommandShellTest, EmptyTitleNamesTheCommand) {
  const std::string command = At("exit0.sh") + " x  y";
  Run(command, "");
  EXPECT_EQ(shown.Rows[0], "Executing '" + command + "'");
  ExpectRestored();
}

// A non-zero return word: a line feed from where the child left the cursor (the line below
// the title here), the message in 0Fh, and a wait.
TEST_F(CommandShellTest, NonZeroReturnWordIsReportedAndWaitedFor) {
  struct Case {
    const char* Script;
    const char* Message;
  };
  const Case cases[] = {
      {"exit3.sh", "It's a problem, exit code 3. Press any key to return in ZEV"},
      {"killed.sh", "It's a problem, exit code 265. Press any key to return in ZEV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Script);
    keyWaits = 0;
    Headless.Pauses.clear();
    Run(At(c.Script), "title");
    EXPECT_EQ(keyWaits, 1);
    EXPECT_TRUE(Headless.Pauses.empty());
    EXPECT_EQ(shown.Rows[0], "title");
    EXPECT_EQ(shown.Rows[1], "");
    EXPECT_EQ(shown.Rows[2], c.Message);
    // the trailing blank of the message is written too
    const int length = static_cast<int>(std::string(c.Message).size()) + 1;
    for (int column = 1; column <= length; ++column)
      EXPECT_EQ(AttrIn(shown, column, 3), 0x0F);
    ExpectRestored();
  }
}

TEST_F(CommandShellTest, RefusedRunIsReportedInTheAlertBox) {
  struct Case {
    std::string Command;
    std::string ErrorText;
  };
  const Case cases[] = {
      {"", "program not found"},
      {"    ", "program not found"},
      {At("missing"), "program not found"},
      {At("missing-dir/program") + " with tail", "path not found"},
      {At("adir"), "DOSError = 5"},
      {At("plain.sh"), "DOSError = 5"},
      {At("garbage"), "DOSError = 11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("command '" + c.Command + "'");
    keyWaits = 0;
    Headless.Pauses.clear();
    Run(c.Command, "title");
    EXPECT_EQ(keyWaits, 1);
    EXPECT_TRUE(Headless.Pauses.empty());
    const Place title = Find(shown, " :-( ");
    const Place line1 = Find(shown, "Can not execute this command,");
    const Place line2 = Find(shown, c.ErrorText);
    ASSERT_NE(title.Row, 0) << ScreenDump();
    ASSERT_NE(line1.Row, 0);
    ASSERT_NE(line2.Row, 0);
    EXPECT_EQ(line2.Row, line1.Row + 1);
    EXPECT_EQ(line1.Row, title.Row + 1);
    EXPECT_EQ(AttrIn(shown, title.Column + 1, title.Row), 0x4E);
    EXPECT_EQ(AttrIn(shown, line1.Column, line1.Row), 0x4F);
    EXPECT_EQ(AttrIn(shown, line2.Column, line2.Row), 0x4F);
    ExpectRestored();
  }
}

TEST_F(CommandShellTest, FirstWordIsTheProgramAndTheRestItsArguments) {
  Run("   " + At("args.sh") + "   one  two ", "t");
  EXPECT_EQ(ReadHostFile(At("args.out")), "[one][two]");
  EXPECT_EQ(Headless.Pauses, std::vector<unsigned>{1000});
  ExpectRestored();
}

TEST_F(CommandShellTest, NoMemoryForTheScreenCopyStopsTheProgram) {
  PlanHeapFailure(0);
  int code = -1;
  try {
    ExecCommand(At("exit0.sh"), "t");
  } catch (const ProgramExit& exit) {
    code = exit.Code;
  }
  EXPECT_EQ(code, 203);
  EXPECT_TRUE(Headless.Pauses.empty());
  ExpectRestored();  // nothing was drawn before the stop
}

}  // namespace
