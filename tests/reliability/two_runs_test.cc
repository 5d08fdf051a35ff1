// Two installers on one board at once, the first one slowed at every change it makes so that
// the second meets it midway: the second says the destination is busy and, accepted again
// and again by its operator, runs once the first has ended. Nothing is joined twice or lost.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/reliability/whole_run.h"

namespace fs = std::filesystem;

namespace {

using namespace reliability;  // the sample board's files and texts

class TwoRuns : public OnSampleBoard<::testing::Test> {};

// One whole run in a child process; slow: every change to the disk waits 2 ms. The child's
// exit status is 0 when its report ended complete, 2 when it met the other run, 1 otherwise.
pid_t StartRun(bool slow) {
  const pid_t child = fork();
  if (child != 0) return child;
  InstallerRun run;
  try {
    // Told the destination is busy, the operator waits a little before accepting it again.
    const Operator patient = [](const std::string& screen) {
      if (screen.find(" Oops! ") != std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
      return AgreeableOperator(screen);
    };
    run = RunArmed(patient, [&] {
      if (slow) {
        FileChanges.Observer = [](FileChange, std::string_view, std::string_view) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
      }
    });
  } catch (const std::exception& e) {
    fprintf(stderr, "%s run: %s\n", slow ? "first" : "second", e.what());
    for (int row = 1; row <= 25; ++row)
      fprintf(stderr, "  | %s\n", ScreenText(1, row, 80).c_str());
    _exit(3);  // never back into the test's own body
  }
  bool complete = false;
  bool metTheOther = false;
  for (const std::string& line : ReportTexts(run)) {
    complete = complete || line == "Ok! Installation complete.";
    metTheOther = metTheOther || line.ends_with(" - another installer works there!");
  }
  _exit(!complete ? 1 : metTheOther ? 2 : 0);
}

int Wait(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(TwoRuns, TheSecondWaitsForTheFirstAndNothingIsJoinedTwice) {
  const std::string zev = scratch.Path + "/ZEV";
  const std::string joined = FootAll + "*NEW" + std::string(74, '*') + "\r\n" + FootNew;
  int metEachOther = 0;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all(zev);
    fs::create_directories(zev);
    WriteHostFile(zev + "/ZEV.CTL", OldControl);
    WriteHostFile(zev + "/FOOTALL.ZEV", FootAll);
    WriteHostFile(zev + "/FOOTNEW.ZEV", FootNew);

    const pid_t first = StartRun(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // into its first changes
    const pid_t second = StartRun(false);
    const int firstEnd = Wait(first);
    const int secondEnd = Wait(second);
    EXPECT_EQ(firstEnd, 0) << "the first run ends complete, never told to wait";
    EXPECT_TRUE(secondEnd == 0 || secondEnd == 2) << secondEnd;
    metEachOther += secondEnd == 2;

    EXPECT_EQ(ReadHostFile(zev + "/FOOT.ZEV"), joined) << "the footers joined once";
    const std::string control = ReadHostFile(zev + "/ZEV.CTL");
    EXPECT_NE(control.find("NewDays     14\r\n"), std::string::npos) << control;
    EXPECT_NE(control.find("LEVEL       5  guest\r\n"), std::string::npos) << control;
    EXPECT_FALSE(fs::exists(zev + "/FOOTALL.ZEV"));
    EXPECT_FALSE(fs::exists(zev + "/FOOTNEW.ZEV"));
    EXPECT_EQ(HiddenEntries(zev), std::vector<std::string>{});
  }
  EXPECT_GT(metEachOther, 0) << "the second run never met the first: the test shows nothing";
}

}  // namespace
