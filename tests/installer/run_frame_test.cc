/*
 * Runs the installer's opening, its abort question and its closing against a headless machine, and
 * reads the results back from screen cells, globals and host files. StartUp records the screen,
 * window state and directory it finds; Shutdown slides that screen back, returns to that directory
 * and ends the run. The end of a run arrives as a ProgramExit exception, so a test can catch it
 * and check the exit code. Hooks called at each pause or key wait look at the screen while the
 * code under test is still running, and supply the keys it waits for.
 */
#include "installer/run_frame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/key_codes.h"
#include "console/paced_output.h"
#include "console/text_console.h"
#include "platform/dos/break_flag.h"
#include "platform/dos/environment.h"
#include "platform/dos/program_exit.h"
#include "platform/host/headless.h"
#include "platform/pc/keyboard_buffer.h"
#include "screen/windows.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_probe.h"

namespace {

class RunFrame : public ::testing::Test {
 protected:
  // The machine is reset before the console starts on it. The key, window count and line counter
  // are globals, so they are set here to keep one test's values out of the next.
  void SetUp() override {
    ResetHeadlessMachine();
    SetCommandLine(std::vector<std::string>{"ZEV210.EXE"});
    StartConsole();
    KeyCode = 0;
    WindowStack.WindowCount = 0;
    PageLineCounter = 1;
  }
  // A screen whose every cell tells its row: character 'A' + row, attribute row.
  static void PaintRows(char base) {
    // A cell takes two bytes, character first and attribute second, so row 2, column 3 (from zero)
    // starts at byte 326. Bases 'A' and 'a' give 'A'..'Y' and 'a'..'y', which never overlap, so
    // two painted screens can be told apart.
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        ColourBuffer.Set((row * 80 + col) * 2, static_cast<std::uint8_t>(base + row));
        ColourBuffer.Set((row * 80 + col) * 2 + 1, static_cast<std::uint8_t>(row));
      }
    }
  }
  ScratchDir scratch;
};

TEST_F(RunFrame, StartUpTakesTheScreenTheConsoleAndTheDirectory) {
  PaintRows('A');
  SetWindow(3, 4, 50, 20);
  MoveCursor(7, 2);
  SetTextAttr(0x1E);
  StartUp();
  EXPECT_EQ(SysOpName, "SysOp");
  // The rest of the name must be zero too, because a shorter name read over it later ends at
  // whatever bytes are left there.
  for (std::size_t i = 5; i < 35; ++i)
    EXPECT_EQ(SysOpName.Chars[i], '\0');
  EXPECT_EQ(StartDir.View(), scratch.Path);
  EXPECT_FALSE(DosBreak.Check);
  ASSERT_EQ(ScreenPtr, &ColourBuffer);
  ASSERT_TRUE(SavedScreen);
  for (std::size_t i = 0; i < ScreenBytes; ++i) {
    ASSERT_EQ(SavedScreen[i], ColourBuffer.Get(i)) << "byte " << i;
  }
  // The corners are stored from zero with the column in the low byte and the row in the high one:
  // column 3, row 4 becomes 2 and 3. The cursor keeps the numbers MoveCursor was given.
  EXPECT_EQ(StartWindowState.TopLeft, 2 | (3 << 8));
  EXPECT_EQ(StartWindowState.BottomRight, 49 | (19 << 8));
  EXPECT_EQ(StartWindowState.CursorX, 7);
  EXPECT_EQ(StartWindowState.CursorY, 2);
  EXPECT_EQ(StartWindowState.Attr, 0x1E);
}

// A start directory longer than StartDir holds is kept as ".", never as a cut name that could
// be another directory; Shutdown's return to it then stays where the run was.
TEST_F(RunFrame, AStartDirectoryTooLongToKeepIsTakenAsDot) {
  for (const std::size_t length : {79, 80, 120}) {
    SCOPED_TRACE(length);
    const std::string dir = MakeDirOfLength(scratch.Path, length, "");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    StartUp();
    EXPECT_EQ(StartDir.View(), length <= 79 ? dir : ".");
    SavedScreen.reset();
  }
}

// The row count is changed before StartConsole so that the console comes up on the tall screen. A
// saved 'A' in the first cell would mean the screen was copied before the mode switch cleared it.
TEST_F(RunFrame, ATallTextModeIsSwitchedToModeThreeBeforeTheScreenIsSaved) {
  BiosVideo.Rows = 50;
  StartConsole();
  PaintRows('A');
  StartUp();
  EXPECT_EQ(ActualMode(), 3);
  EXPECT_EQ(SavedScreen[0], ' ');  // the freshly cleared screen
  EXPECT_EQ(SavedScreen[1], Console.StartAttr);
}

TEST_F(RunFrame, TheBuildSizeWordWritesTheDeclarationAndDrawsNothing) {
  PaintRows('A');
  // The size is measured on the program named by the first argument, so this has to be a real
  // file.
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  SetCommandLine(std::vector<std::string>{self, "tarN", "more"});
  try {
    StartUp();
    FAIL() << "the build-size mode returned";
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.Code, 0);
  }
  const auto size = std::filesystem::file_size(self);
  EXPECT_NE(Headless.StandardOutput.find("MyExeSize = " + std::to_string(size)), std::string::npos)
      << Headless.StandardOutput;
  const std::string declaration = ReadHostFile(scratch.Path + "/KQ-size.h");
  EXPECT_NE(declaration.find("MyExeSize = " + std::to_string(size) + ";\r\n"), std::string::npos)
      << declaration;
  EXPECT_EQ(ScreenChar(1, 1), 'A');  // nothing drawn
  // An ordinary start turns this flag off, so finding it still on shows that the run ended before
  // that step.
  EXPECT_TRUE(DosBreak.Check);       // and nothing else done
}

// The build-size word must match whole and in its exact letter case; anything else is an ordinary
// start.
TEST_F(RunFrame, OtherArgumentsRunTheInstaller) {
  for (const char* word : {"tarn", "TARN", "tarN2", "x"}) {
    SCOPED_TRACE(word);
    SetCommandLine(std::vector<std::string>{"ZEV210.EXE", word});
    EXPECT_NO_THROW(StartUp());
    EXPECT_FALSE(HostFileExists(scratch.Path + "/KQ-size.h"));
  }
}

TEST_F(RunFrame, TheCurtainSlidesTheSavedScreenDownFromTheTop) {
  PaintRows('a');
  StartUp();
  PaintRows('A');
  std::vector<std::string> steps;
  Headless.OnPause = [&](unsigned ms) {
    EXPECT_EQ(ms, 25u);
    const int k = static_cast<int>(steps.size()) + 1;
    // The top k rows show the bottom k rows of the saved screen, the rest is untouched.
    for (int row = 1; row <= 25; ++row) {
      // At step 1 row 1 shows 'y', the last saved row; at step 25 it shows 'a' and the whole saved
      // screen is back. Twenty-five steps of 25 ms make the 625 ms checked below.
      const char expected =
          row <= k ? static_cast<char>('a' + 25 - k + row - 1) : static_cast<char>('A' + row - 1);
      EXPECT_EQ(ScreenChar(40, row), expected) << "step " << k << " row " << row;
    }
    steps.push_back(ScreenRowText(1));
  };
  // Leaves the start directory, so that the return to it can be seen.
  ASSERT_EQ(chdir("/"), 0);
  try {
    Shutdown();
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.Code, 0);
  }
  EXPECT_EQ(steps.size(), 25u);
  EXPECT_EQ(Headless.ClockMs, 625u);
  EXPECT_FALSE(SavedScreen);
  EXPECT_EQ(std::filesystem::current_path().string(), scratch.Path);
}

TEST_F(RunFrame, ConfirmAbortLooksAtEscAlone) {
  SetBreakCheck(false);
  KeyCode = 13;
  ConfirmAbort();
  EXPECT_EQ(KeyCode, 13);
  EXPECT_EQ(WindowStack.WindowCount, 0);
}

TEST_F(RunFrame, ContinueOrEscInTheQuestionClearsTheKey) {
  StartUp();
  for (std::uint8_t answer : {std::uint8_t{13}, std::uint8_t{27}}) {
    SCOPED_TRACE(int(answer));
    KeyCode = 27;
    std::string shown;
    // The box is gone once ConfirmAbort returns, so its text is taken while it waits for the key.
    Headless.OnKeyWait = [&] {
      shown = ScreenDump();
      PushKey(answer, answer == 13 ? 0x1C : 0x01);
    };
    ConfirmAbort();
    EXPECT_EQ(KeyCode, 0);
    EXPECT_NE(shown.find(" Hey! "), std::string::npos) << shown;
    EXPECT_NE(shown.find("SysOp! Do you REALLY want to abort installation?"), std::string::npos);
    EXPECT_NE(shown.find(" Did you think about it well? "), std::string::npos);
  }
}

TEST_F(RunFrame, AbortEndsTheRunThroughShutdown) {
  StartUp();
  // With no name the question starts at its exclamation mark, which shows that the name is taken
  // from SysOpName and is not fixed text.
  SysOpName = "";
  KeyCode = 27;
  std::string shown;
  int keys = 0;
  Headless.OnKeyWait = [&] {
    if (keys++ == 0) {
      shown = ScreenDump();
      PushKey(0, 0x4D);  // Right selects Abort
    } else {
      PushKey(13, 0x1C);
    }
  };
  try {
    ConfirmAbort();
    FAIL() << "Abort did not end the run";
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.Code, 0);
  }
  EXPECT_NE(shown.find("! Do you REALLY want to abort installation?"), std::string::npos);
  EXPECT_EQ(shown.find("SysOp!"), std::string::npos);
  EXPECT_EQ(Headless.ClockMs, 625u);  // the curtain ran
}

}  // namespace
