#include "installer/main_sequence.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/pc/keyboard_buffer.h"
#include "tests/support/installer_run.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// 15:00:40 on 22 November 1992.
constexpr std::uint32_t PacketStamp = 0x19767814;

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines)
    all += line + "\n";
  return all;
}

std::time_t LocalStampTime() {
  std::tm parts{};
  parts.tm_year = 92;
  parts.tm_mon = 10;
  parts.tm_mday = 22;
  parts.tm_hour = 15;
  parts.tm_min = 0;
  parts.tm_sec = 40;
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

class MainSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("RA");
    unsetenv("FD");
    WriteSampleInstaller(scratch.Path, PacketStamp);
  }
  std::string Package(const std::string& name) const {
    return ReadHostFile(std::string(ZEV_SOURCE_DIR) + "/package/" + name);
  }
  ScratchDir scratch;
};

TEST_F(MainSequence, AFullInstallationWritesEveryFileWithItsPacketStamp) {
  const InstallerRun run = RunInstallerHeadless(AgreeableOperator);
  ASSERT_EQ(run.ExitCode, 0) << run.FinalScreen;
  const std::string target = scratch.Path + "/ZEV";
  for (const std::string& name : SamplePackageNames()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadHostFile(target + "/" + name), Package(name));
    EXPECT_EQ(fs::last_write_time(target + "/" + name),
              fs::file_time_type::clock::from_sys(
                  std::chrono::system_clock::from_time_t(LocalStampTime())));
  }
  const std::pair<const char*, const char*> examples[] = {{"QX-ZEV.CTL", "ZEV.CTL"},
                                                          {"TITLE.ZEV", "TITLE.ZEV"},
                                                          {"HAT.ZEV", "HAT.ZEV"},
                                                          {"FOOT.ZEV", "FOOT.ZEV"},
                                                          {"BDL.ZEV", "BDL.ZEV"}};
  for (const auto& [written, packed] : examples) {
    SCOPED_TRACE(written);
    EXPECT_EQ(ReadHostFile(target + "/EXAMPLE/" + written), Package(packed));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(target + "/EXAMPLE"), fs::directory_iterator()),
            5);

  const std::vector<std::string> expected = {
      "Checking packet - Sorry, no check ;)",
      "Creating ZEV - Ok",
      "I guess you do it first time. Let's install it full!",
      "Creating ZEV\\EXAMPLE - Ok",
      "Writing EXAMPLE\\QX-ZEV.CTL - Ok",
      "Writing EXAMPLE\\TITLE.ZEV - Ok",
      "Writing EXAMPLE\\HAT.ZEV - Ok",
      "Writing EXAMPLE\\FOOT.ZEV - Ok",
      "Writing EXAMPLE\\BDL.ZEV - Ok",
      "Writing ZEV.EXE - Ok",
      "Writing ZEV.CTL - Ok",
      "Writing TITLE.ZEV - Ok",
      "Writing HAT.ZEV - Ok",
      "Writing FOOT.ZEV - Ok",
      "Writing BDL.ZEV - Ok",
      "Writing CONVERT.EXE - Ok",
      "Writing NEWS.ZEV - Ok",
      "Writing README.ZEV - Ok",
      "",
      "Ok! Installation complete.",
      "You may now read README.ZEV as first intro.",
      "Then you must edit the file ZEV.CTL to set ZEV up to your system.",
      "And then you may run ZEV.EXE and use this beautiful program! ;-)",
      "",
      "",
      "",
      "Good (g)Luck! I hope you'll like my ZEV.",
      "Sincerelly yours, Quen Ostravelle",
  };
  EXPECT_EQ(ReportTexts(run), expected) << Joined(ReportTexts(run));
  // Names in 31h, the rest in 30h.
  ASSERT_GE(run.Report.size(), 28u);
  EXPECT_EQ(run.Report[9].Attrs, "00000000111111100000");  // Writing ZEV.EXE - Ok
  EXPECT_EQ(run.Report[1].Attrs, "00000000011100000");     // Creating ZEV - Ok
  EXPECT_EQ(run.Report[27].Attrs, std::string(18, '0') + std::string(15, '1'));
  // Pages of eight, then nine lines; the greeting, the box and the final wait.
  EXPECT_EQ(run.Asked,
            (std::vector<std::string>{"begin", "accept", "more", "more", "more", "exit"}));
  EXPECT_NE(run.FinalScreen.find("Press ENTER to exit to DOS"), std::string::npos);
}

TEST_F(MainSequence, ARenamedInstallerWritesNothing) {
  fs::rename(scratch.Path + "/ZEV210.EXE", scratch.Path + "/SETUP.EXE");
  const InstallerRun run = RunInstallerHeadless(AgreeableOperator);
  EXPECT_EQ(run.ExitCode, 0);
  const std::vector<std::string> expected = {
      "Checking packet - Sorry, no check ;)",
      "Creating ZEV - Ok",
      "Hmmm... I guess my name must be ZEV210.EXE! It's not fair to rename me!",
      "",
  };
  EXPECT_EQ(ReportTexts(run), expected) << Joined(ReportTexts(run));
  EXPECT_TRUE(fs::is_empty(scratch.Path + "/ZEV"));
  EXPECT_NE(run.FinalScreen.find("Press ENTER to exit to DOS"), std::string::npos);
}

TEST_F(MainSequence, AbortOrEscInTheGreetingEndsAtOnce) {
  for (const char* how : {"abort", "esc"}) {
    SCOPED_TRACE(how);
    const std::string choice = how;
    const InstallerRun run = RunInstallerHeadless([&](const std::string& screen) -> std::string {
      if (screen.find(" Let's go? ") == std::string::npos) return "";
      if (choice == "abort") {
        PushKey(0, 0x4D);  // Right: Abort
        PushKey(13, 0x1C);
      } else {
        PushKey(27, 0x01);
      }
      return choice;
    });
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Asked, std::vector<std::string>{choice});  // no abort question
    EXPECT_FALSE(fs::exists(scratch.Path + "/ZEV"));
  }
}

TEST_F(MainSequence, EscInTheEditorThenContinueShowsTheBoxAgainUnfilled) {
  std::vector<std::string> boxes;
  int editorEscs = 0;
  const InstallerRun run = RunInstallerHeadless([&](const std::string& screen) -> std::string {
    if (screen.find("Install ZEV into") != std::string::npos &&
        screen.find(" Hey! ") == std::string::npos) {
      boxes.push_back(screen);
      if (editorEscs++ == 0) {
        PushKey('X', 0x2D);  // an edit that Esc throws away
        PushKey(27, 0x01);
        return "esc";
      }
    }
    return AgreeableOperator(screen);
  });
  EXPECT_EQ(run.ExitCode, 0);
  ASSERT_GE(run.Asked.size(), 4u);
  EXPECT_EQ(run.Asked[1], "esc");
  EXPECT_EQ(run.Asked[2], "continue");
  EXPECT_EQ(run.Asked[3], "accept");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], boxes[1]);  // the same proposal, the same padding
  EXPECT_TRUE(fs::exists(scratch.Path + "/ZEV/ZEV.EXE"));
}

TEST_F(MainSequence, AnExistingControlFileMakesItAnUpgrade) {
  fs::create_directories(scratch.Path + "/ZEV");
  WriteHostFile(scratch.Path + "/ZEV/ZEV.CTL", "NEWDAYS     14\r\n");
  const InstallerRun run = RunInstallerHeadless(AgreeableOperator);
  EXPECT_EQ(run.ExitCode, 0);
  const std::string all = Joined(ReportTexts(run));
  EXPECT_NE(all.find("Seems like you're already using ZEV. Let's upgrade this stuff!"),
            std::string::npos)
      << all;
  EXPECT_EQ(all.find("Creating ZEV - Ok"), std::string::npos);
  for (const char* kept : {"TITLE.ZEV", "HAT.ZEV", "FOOT.ZEV", "BDL.ZEV"}) {
    EXPECT_FALSE(fs::exists(scratch.Path + "/ZEV/" + kept)) << kept;
  }
  for (const char* written : {"ZEV.EXE", "CONVERT.EXE", "NEWS.ZEV", "README.ZEV"}) {
    EXPECT_TRUE(fs::exists(scratch.Path + "/ZEV/" + written)) << written;
  }
  EXPECT_NE(all.find("However, I hope there are less bugs than in previous version.\n\n\n"
                     "Good (g)Luck! I hope you'll like my ZEV."),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("You may now read NEWS.ZEV for determine what's changed"), std::string::npos);
}

TEST_F(MainSequence, ADirectoryThatCannotBeMadeIsAskedForAgain) {
  WriteHostFile(scratch.Path + "/ZEV", "a file in the way");
  int boxes = 0;
  const InstallerRun run = RunInstallerHeadless([&](const std::string& screen) -> std::string {
    if (screen.find("Install ZEV into") != std::string::npos &&
        screen.find(" Oops! ") == std::string::npos && boxes++ == 1) {
      for (char c : std::string("NEWZEV"))
        PushKey(static_cast<std::uint8_t>(c), 0);
      PushKey(13, 0x1C);
      return "retype";
    }
    return AgreeableOperator(screen);
  });
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Asked[1], "accept");
  EXPECT_EQ(run.Asked[2], "oops");
  EXPECT_EQ(run.Asked[3], "retype");
  EXPECT_TRUE(fs::exists(scratch.Path + "/NEWZEV/ZEV.EXE"));
  EXPECT_EQ(ReportTexts(run)[1], "Creating ZEV - failed");
  EXPECT_EQ(ReportTexts(run)[2], "Creating NEWZEV - Ok");
}

}  // namespace
