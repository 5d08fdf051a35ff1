// The destination prompt as the operator sees it, the screen once a destination is accepted,
// and the abort question raised by a key that carries the code of Esc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/text_console.h"
#include "installer/target_dir.h"
#include "platform/pc/keyboard_buffer.h"
#include "tests/support/installer_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_probe.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t PacketStamp = 0x19767814;

bool Shows(const std::string& screen, const char* text) {
  return screen.find(text) != std::string::npos;
}

bool AtPrompt(const std::string& screen) {
  return Shows(screen, "Install ZEV into") && !Shows(screen, " Oops! ") && !Shows(screen, " Hey! ");
}

// The box of the prompt: screen rows 14 to 17 and columns 3 to 76, its frame and its two text
// rows.
std::string PromptBox() {
  std::string box;
  for (int row = 14; row <= 17; ++row)
    box += ScreenText(3, row, 74) + "\n";
  return box;
}

class DestinationPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("RA");
    unsetenv("FD");
  }
  ScratchDir scratch;
};

// After the " Oops! " box the proposal is filled to the field's width again, so the box is
// drawn as before; End as the first key keeps the text and goes to its end.
TEST_F(DestinationPrompt, AfterTheOopsBoxThePromptIsFilledAgain) {
  WriteSampleInstaller(scratch.Path, PacketStamp);
  WriteHostFile(scratch.Path + "/ZEV", "a file in the way");
  std::vector<std::string> boxes;
  std::vector<std::string> proposals;
  const InstallerRun run = RunInstallerHeadless([&](const std::string& screen) -> std::string {
    if (AtPrompt(screen)) {
      boxes.push_back(PromptBox());
      proposals.push_back(TargetDir.Str());
      if (boxes.size() == 2) {
        PushKey(0, 0x4F);  // End
        PushKey('2', 0x03);
        PushKey(13, 0x1C);
        return "end 2";
      }
    }
    return AgreeableOperator(screen);
  });
  EXPECT_EQ(run.ExitCode, 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(proposals[0], "ZEV" + std::string(67, ' '));
  EXPECT_EQ(proposals[1], proposals[0]);
  EXPECT_EQ(boxes[1], boxes[0]);
  EXPECT_EQ(ReportTexts(run).at(1), "Creating ZEV - failed");
  EXPECT_EQ(ReportTexts(run).at(2), "Creating ZEV2 - Ok");
  EXPECT_TRUE(fs::exists(scratch.Path + "/ZEV2/ZEV.EXE"));
}

// A proposal of 70 characters or more gets no blanks: the field shows its first 70 characters,
// and Enter takes it as it is.
TEST_F(DestinationPrompt, AProposalOfSeventyOrMoreIsShownWithoutAddedBlanks) {
  for (const std::size_t length : {70, 75}) {
    SCOPED_TRACE(length);
    const std::string cwd = MakeDirOfLength(scratch.Path, length, "ZEV");
    WriteSampleInstaller(cwd, PacketStamp);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    std::string proposal;
    std::string field;
    const InstallerRun run = RunInstallerHeadless([&](const std::string& screen) -> std::string {
      if (AtPrompt(screen) && proposal.empty()) {
        proposal = TargetDir.Str();
        field = ScreenText(5, 16, 70);
      }
      return AgreeableOperator(screen);
    });
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(proposal, cwd);
    EXPECT_EQ(field, cwd.substr(0, 70));  // from screen column 5 of row 16 to the box's edge
    EXPECT_TRUE(fs::exists(cwd + "/ZEV.EXE"));
    ASSERT_EQ(chdir(scratch.Path.c_str()), 0);
  }
}

// Once a destination is accepted, row 23 is the plain separator, its label gone: all 80 cells
// C4h in blue on cyan by the first line after the "Creating" one.
TEST_F(DestinationPrompt, RowTwentyThreeBecomesThePlainSeparator) {
  WriteSampleInstaller(scratch.Path, PacketStamp);
  std::string atPrompt;
  std::string row23;
  std::string attrs23;
  const InstallerRun run = RunInstallerHeadless(
      [&](const std::string& screen) -> std::string {
        if (AtPrompt(screen)) atPrompt = ScreenText(1, 23, 80);
        return AgreeableOperator(screen);
      },
      {}, RunHooks{nullptr, [&] {
                     const std::string line = ScreenText(2, Console.CursorRow + 1, 78);
                     if (!row23.empty() || line.rfind("I guess", 0) != 0) return;
                     row23 = ScreenText(1, 23, 80);
                     for (int column = 1; column <= 80; ++column)
                       attrs23 += static_cast<char>(ScreenAttr(column, 23));
                   }});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_NE(atPrompt.find("Alt-O - DOS shell"), std::string::npos) << atPrompt;
  EXPECT_EQ(row23, std::string(80, '\xC4'));
  EXPECT_EQ(attrs23, std::string(80, '\x31'));
}

// Ctrl-Left is an extended key carrying 27, the code of Esc: typed during the report it asks
// the abort question, and Abort ends the run there.
TEST_F(DestinationPrompt, CtrlLeftDuringTheReportAsksWhetherToAbort) {
  WriteSampleInstaller(scratch.Path, PacketStamp);
  std::string question;
  bool pressed = false;
  const InstallerRun run = RunInstallerHeadless(
      [&](const std::string& screen) -> std::string {
        if (Shows(screen, " Hey! ")) {
          question = screen;
          PushKey(0, 0x4D);  // Right: Abort
          PushKey(13, 0x1C);
          return "abort";
        }
        return AgreeableOperator(screen);
      },
      {}, RunHooks{nullptr, [&] {
                     if (pressed) return;
                     if (fs::exists(scratch.Path + "/ZEV/EXAMPLE")) {
                       PushKey(0, 0x73);  // Ctrl-Left
                       pressed = true;
                     }
                   }});
  EXPECT_EQ(run.ExitCode, 0);
  ASSERT_TRUE(pressed);
  EXPECT_NE(question.find("SysOp! Do you REALLY want to abort installation?"), std::string::npos)
      << question;
  EXPECT_EQ(run.Asked.back(), "abort");
  EXPECT_FALSE(fs::exists(scratch.Path + "/ZEV/README.ZEV"));  // nothing after the answer
}

}  // namespace
