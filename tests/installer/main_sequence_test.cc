/*
 * Runs the whole installer headless on a sample packet in a scratch directory, then compares its
 * report rows, their colours, the operator's answers and the files on disk with what is expected.
 * Each test passes an operator callback that reads the screen text, pushes keys and returns a
 * label; the labels come back in order in run.Asked. Where timing matters, a hook snapshots the
 * destination at every line end, so an index into the snapshots is also an index into the report.
 * Whether the destination already holds ZEV.CTL decides between the two paths tested here, a full
 * installation and an upgrade.
 */
#include "installer/main_sequence.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pc/keyboard_buffer.h"
#include "tests/support/installer_run.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// 15:00:40 on 22 November 1992.
constexpr std::uint32_t PacketStamp = 0x19767814;

// Ends every row with a newline, empty rows included, so one search can span rows:
// "version.\n\n\nGood" means two empty rows between the two texts.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines)
    all += line + "\n";
  return all;
}

// The packet stamp as a time in the local zone, since a DOS stamp carries no zone. The high word
// 1976h holds year 12 after 1980, month 11 and day 22; the low word 7814h holds hour 15, minute 0
// and 20 two-second units. The fields below count the year from 1900 and the month from 0, hence
// 92 and 10.
std::time_t LocalStampTime() {
  std::tm parts{};
  parts.tm_year = 92;
  parts.tm_mon = 10;
  parts.tm_mday = 22;
  parts.tm_hour = 15;
  parts.tm_min = 0;
  parts.tm_sec = 40;
  // Lets mktime find out whether daylight saving applies on that date; a fixed value could shift
  // the result by an hour in some zones.
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

// GoogleTest builds a new fixture for each test, so each starts with its own scratch directory and
// a freshly written installer. A test that runs the installer several times shares one directory
// between its runs and has to clear what would disturb the next.
class MainSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared so that the result does not depend on the environment of the shell that starts the
    // tests.
    unsetenv("RA");
    unsetenv("FD");
    WriteSampleInstaller(scratch.Path, PacketStamp);
  }
  // Reads the expected bytes from the source tree, so they never come from the installer's own
  // output.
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
    // The file clock may count from another epoch than the system clock, so the expected time is
    // converted before the two are compared.
    EXPECT_EQ(fs::last_write_time(target + "/" + name),
              fs::file_time_type::clock::from_sys(
                  std::chrono::system_clock::from_time_t(LocalStampTime())));
  }
  // Name as written, then the package file its bytes come from. Only the control file changes its
  // name on the way.
  const std::pair<const char*, const char*> examples[] = {{"QX-ZEV.CTL", "ZEV.CTL"},
                                                          {"TITLE.ZEV", "TITLE.ZEV"},
                                                          {"HAT.ZEV", "HAT.ZEV"},
                                                          {"FOOT.ZEV", "FOOT.ZEV"},
                                                          {"BDL.ZEV", "BDL.ZEV"}};
  for (const auto& [written, packed] : examples) {
    SCOPED_TRACE(written);
    EXPECT_EQ(ReadHostFile(target + "/EXAMPLE/" + written), Package(packed));
  }
  // With the five names checked above, a count of five proves that nothing else was left in the
  // directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(target + "/EXAMPLE"), fs::directory_iterator()),
            5);

  // Empty strings are rows too. They count towards the 28 rows and towards the indexes used for
  // the colours below.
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
  // One digit for each character: 8 for "Writing ", 7 for the name and 5 for " - Ok", 20 in all.
  EXPECT_EQ(run.Report[9].Attrs, "00000000111111100000");  // Writing ZEV.EXE - Ok
  EXPECT_EQ(run.Report[1].Attrs, "00000000011100000");     // Creating ZEV - Ok
  // The 18 characters of "Sincerelly yours, " stay black and the 15 of the name after it are blue.
  EXPECT_EQ(run.Report[27].Attrs, std::string(18, '0') + std::string(15, '1'));
  // Pages of eight, then nine lines; the greeting, the box and the final wait.
  EXPECT_EQ(run.Asked,
            (std::vector<std::string>{"begin", "accept", "more", "more", "more", "exit"}));
  EXPECT_NE(run.FinalScreen.find("Press ENTER to exit to DOS"), std::string::npos);
}

// The destination is made before the name is checked, so a refused run still reports "Creating ZEV
// - Ok", leaves an empty directory behind and exits with 0.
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
  // is_empty throws when the path does not exist, so this also requires that the directory was
  // made.
  EXPECT_TRUE(fs::is_empty(scratch.Path + "/ZEV"));
  EXPECT_NE(run.FinalScreen.find("Press ENTER to exit to DOS"), std::string::npos);
}

// The installer only reads its own file: a copy nobody may write still installs.
TEST_F(MainSequence, AReadOnlyInstallerInstalls) {
  // Neither mode has a write bit; the second has no execute bit either.
  for (const mode_t mode : {0555, 0444}) {
    SCOPED_TRACE(mode);
    // A ZEV.CTL left by the first pass would turn the second into an upgrade, and this test is
    // about a full installation.
    fs::remove_all(scratch.Path + "/ZEV");
    ASSERT_EQ(chmod((scratch.Path + "/ZEV210.EXE").c_str(), mode), 0);
    const InstallerRun run = RunInstallerHeadless(AgreeableOperator);
    EXPECT_EQ(run.ExitCode, 0);
    const std::vector<std::string> lines = ReportTexts(run);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Ok! Installation complete."), lines.end())
        << Joined(lines);
    EXPECT_EQ(ReadHostFile(scratch.Path + "/ZEV/ZEV.EXE"), Package("ZEV.EXE"));
  }
}

// The ZEV210.EXE of the current directory must be the program that runs, not another
// installer beside a renamed one; the same file under a second name is still itself.
TEST_F(MainSequence, OnlyTheRunningProgramsOwnFileIsInstalledFrom) {
  const struct {
    const char* Label;
    bool SameFile;  // A.EXE is ZEV210.EXE hard-linked, or a file of its own
  } cases[] = {{"another file", false}, {"the same file", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    fs::remove_all(scratch.Path + "/ZEV");
    // The second pass could not create the link while the first pass's copy still has the name. On
    // the first pass there is nothing to remove, which is no error.
    fs::remove(scratch.Path + "/A.EXE");
    if (c.SameFile) {
      fs::create_hard_link(scratch.Path + "/ZEV210.EXE", scratch.Path + "/A.EXE");
    } else {
      // The copy has the same bytes but is a separate file, so a refusal here shows that identity
      // counts and not content.
      fs::copy_file(scratch.Path + "/ZEV210.EXE", scratch.Path + "/A.EXE");
    }
    const InstallerRun run = RunInstallerHeadless(AgreeableOperator, {"A.EXE"});
    EXPECT_EQ(run.ExitCode, 0);
    const std::vector<std::string> lines = ReportTexts(run);
    const bool refused =
        std::find(lines.begin(), lines.end(),
                  "Hmmm... I guess my name must be ZEV210.EXE! It's not fair to rename me!") !=
        lines.end();
    EXPECT_EQ(refused, !c.SameFile) << Joined(lines);
    // The directory is made in both cases; only its contents tell a refusal from an installation.
    EXPECT_EQ(fs::is_empty(scratch.Path + "/ZEV"), !c.SameFile) << Joined(lines);
  }
}

// Both ways out come before the destination is made, so the second pass needs no cleaning up after
// the first.
TEST_F(MainSequence, AbortOrEscInTheGreetingEndsAtOnce) {
  for (const char* how : {"abort", "esc"}) {
    SCOPED_TRACE(how);
    const std::string choice = how;
    const InstallerRun run = RunInstallerHeadless([&](const std::string& screen) -> std::string {
      // An empty answer leaves no entry in run.Asked, which is why the check below can demand
      // exactly one.
      if (screen.find(" Let's go? ") == std::string::npos) return "";
      if (choice == "abort") {
        // An extended key has character 0 and is known by its scan code alone; Enter then presses
        // the button that Right has moved to.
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
    // The editor's text can still be on the screen behind the " Hey! " box, so that box is ruled
    // out to count only the editor itself.
    if (screen.find("Install ZEV into") != std::string::npos &&
        screen.find(" Hey! ") == std::string::npos) {
      // Kept before any key is pushed, so the X typed below cannot show in the first picture.
      boxes.push_back(screen);
      // Only the first editor gets Esc. The second falls through to AgreeableOperator, which
      // accepts it, so the answers run begin, esc, continue, accept.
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

// ZEV.CTL alone in the destination is enough for an upgrade; no old program has to be there.
TEST_F(MainSequence, AnExistingControlFileMakesItAnUpgrade) {
  fs::create_directories(scratch.Path + "/ZEV");
  WriteHostFile(scratch.Path + "/ZEV/ZEV.CTL", "NEWDAYS     14\r\n");
  const InstallerRun run = RunInstallerHeadless(AgreeableOperator);
  EXPECT_EQ(run.ExitCode, 0);
  const std::string all = Joined(ReportTexts(run));
  EXPECT_NE(all.find("Seems like you're already using ZEV. Let's upgrade this stuff!"),
            std::string::npos)
      << all;
  // The directory existed before the run, so no row may claim to have made it.
  EXPECT_EQ(all.find("Creating ZEV - Ok"), std::string::npos);
  // An upgrade leaves these templates out of the main directory. The old control file names none
  // of them, and they were not there before, so they must still be missing.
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

// A report row from its pieces: the text, and one digit per character for blue names (1) and
// black text (0), as ReportLine holds them.
ReportLine Row(std::initializer_list<std::pair<const char*, char>> pieces) {
  ReportLine line;
  for (const auto& [text, colour] : pieces) {
    line.Text += text;
    // Repeats the colour once per character of the piece, which keeps Attrs as long as Text. No
    // pieces at all give an empty row.
    line.Attrs += std::string(std::string_view(text).size(), colour);
  }
  return line;
}

// Every file under dir with its bytes.
std::map<std::string, std::string> Files(const std::string& dir) {
  // Keys are paths relative to dir, such as "EXAMPLE/HAT.ZEV"; directories are left out. A missing
  // dir makes the iterator throw, so a caller that may run before it exists has to check first.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), dir).string()] = ReadHostFile(entry.path().string());
    }
  }
  return files;
}

// Follows an upgrade row by row. The old control file has a setting that must survive and names
// two footer files, which the upgrade joins into FOOT.ZEV and then removes.
TEST_F(MainSequence, AnUpgradeWritesItsRowsAndFilesInOrderAndInTheirColours) {
  const std::string target = scratch.Path + "/ZEV";
  fs::create_directories(target);
  WriteHostFile(target + "/ZEV.CTL",
                "NEWDAYS     14\r\nFOOTALL     FOOTALL.ZEV\r\nFOOTNEW     FOOTNEW.ZEV\r\n");
  WriteHostFile(target + "/FOOTALL.ZEV", "all\r\n");
  WriteHostFile(target + "/FOOTNEW.ZEV", "new\r\n");
  const std::string oldControl = ReadHostFile(target + "/ZEV.CTL");
  // One entry for each report row, empty rows included, so after[12] is the state at the end of
  // "Updating old ZEV.CTL - Ok".
  std::vector<std::map<std::string, std::string>> after;  // the files at each line end
  const InstallerRun run = RunInstallerHeadless(
      AgreeableOperator, {}, RunHooks{nullptr, [&] { after.push_back(Files(target)); }});
  ASSERT_EQ(run.ExitCode, 0);

  const std::vector<ReportLine> expected = {
      Row({{"Checking packet - Sorry, no check ;)", '0'}}),
      Row({{"Seems like you're already using ZEV. Let's upgrade this stuff!", '0'}}),
      Row({{"Creating ", '0'}, {"ZEV\\EXAMPLE", '1'}, {" - Ok", '0'}}),
      Row({{"Writing ", '0'}, {"EXAMPLE\\QX-ZEV.CTL", '1'}, {" - Ok", '0'}}),
      Row({{"Writing ", '0'}, {"EXAMPLE\\TITLE.ZEV", '1'}, {" - Ok", '0'}}),
      Row({{"Writing ", '0'}, {"EXAMPLE\\HAT.ZEV", '1'}, {" - Ok", '0'}}),
      Row({{"Writing ", '0'}, {"EXAMPLE\\FOOT.ZEV", '1'}, {" - Ok", '0'}}),
      Row({{"Writing ", '0'}, {"EXAMPLE\\BDL.ZEV", '1'}, {" - Ok", '0'}}),
      Row({{"Writing ", '0'}, {"ZEV.EXE", '1'}, {" - Ok", '0'}}),
      Row({}),
      Row({{"Reading old ", '0'}, {"ZEV.CTL", '1'}, {" - Ok", '0'}}),
      Row({{"Open ", '0'}, {"EXAMPLE\\QX-ZEV.CTL", '1'}, {" - Ok", '0'}}),
      Row({{"Updating old ", '0'}, {"ZEV.CTL", '1'}, {" - Ok", '0'}}),
      Row({{"Copying ", '0'},
           {"FOOTALL", '1'},
           {"+", '0'},
           {"FOOTNEW", '1'},
           {" into ", '0'},
           {"FOOT", '1'},
           {" - Ok", '0'}}),
      Row({}),
      Row({{"Writing ", '0'}, {"CONVERT.EXE", '1'}, {" - Ok", '0'}}),
      Row({{"Writing ", '0'}, {"NEWS.ZEV", '1'}, {" - Ok", '0'}}),
      Row({{"Writing ", '0'}, {"README.ZEV", '1'}, {" - Ok", '0'}}),
      Row({}),
      Row({{"Ok! Installation complete.", '0'}}),
      Row({{"You may now read ", '0'}, {"NEWS.ZEV", '1'}, {" for determine what's changed", '0'}}),
      Row({{"And then you may run ", '0'},
           {"ZEV.EXE", '1'},
           {" for look at that and look for new bugs! ;-)", '0'}}),
      Row({{"However, I hope there are less bugs than in previous version.", '0'}}),
      Row({}),
      Row({}),
      Row({{"Good (g)Luck! I hope you'll like my ZEV.", '0'}}),
      Row({{"Sincerelly yours, ", '0'}, {"Quen Ostravelle", '1'}}),
  };
  // Stops here on a wrong row count, since the loop below indexes both lists with the same i.
  ASSERT_EQ(ReportTexts(run).size(), expected.size()) << Joined(ReportTexts(run));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].Text);
    EXPECT_EQ(run.Report[i].Text, expected[i].Text);
    EXPECT_EQ(run.Report[i].Attrs, expected[i].Attrs);
  }

  // Each file takes its final bytes on its own row, not before: the files in their order.
  const std::map<std::string, std::string> final = Files(target);
  // Each file with the row at whose end it first has its final bytes. ZEV.CTL and FOOT.ZEV share
  // row 12, although the "Copying" line is row 13.
  const std::pair<const char*, std::size_t> written[] = {
      {"EXAMPLE/QX-ZEV.CTL", 3}, {"EXAMPLE/TITLE.ZEV", 4}, {"EXAMPLE/HAT.ZEV", 5},
      {"EXAMPLE/FOOT.ZEV", 6},   {"EXAMPLE/BDL.ZEV", 7},   {"ZEV.EXE", 8},
      {"ZEV.CTL", 12},           {"FOOT.ZEV", 12},         {"CONVERT.EXE", 15},
      {"NEWS.ZEV", 16},          {"README.ZEV", 17}};
  // Guards the indexing of after below; the smallest row listed is 3, so row - 1 cannot wrap
  // round.
  ASSERT_EQ(after.size(), expected.size());
  for (const auto& [name, row] : written) {
    SCOPED_TRACE(name);
    ASSERT_EQ(final.count(name), 1u);
    EXPECT_EQ(after[row].at(name), final.at(name));
    // The second half is for ZEV.CTL, which was there from the start with its old bytes; a file
    // that is new must be missing one row earlier.
    EXPECT_TRUE(after[row - 1].count(name) == 0 || after[row - 1].at(name) != final.at(name));
  }
  EXPECT_NE(final.at("ZEV.CTL"), oldControl);
  // The line breaks on both sides pin a whole line, so a longer value or a commented-out setting
  // would not match.
  EXPECT_NE(final.at("ZEV.CTL").find("\r\nNEWDAYS     14\r\n"), std::string::npos);
  // Nine characters: the five of the old FOOTALL.ZEV, line break included, and then the "*NEW"
  // that starts the joined part.
  EXPECT_EQ(final.at("FOOT.ZEV").substr(0, 9), "all\r\n*NEW");
  // The join is done with the control file that names it, before either line is typed.
  EXPECT_EQ(after[11].count("FOOTALL.ZEV"), 1u);
  // Both counts must be 0 for the sum to be 0, so the two old footers are gone together.
  EXPECT_EQ(after[12].count("FOOTALL.ZEV") + after[12].count("FOOTNEW.ZEV"), 0u);
  // The five package files an upgrade does not take from the packet, and nothing else.
  for (const char* kept : {"TITLE.ZEV", "HAT.ZEV", "BDL.ZEV"})
    EXPECT_EQ(final.count(kept), 0u) << kept;
  // Five examples, four files written from the packet, the updated ZEV.CTL and the joined FOOT.ZEV
  // make 11.
  EXPECT_EQ(final.size(), 11u);
}

// ZEV.CTL makes the next run an upgrade, which writes no templates: a full installation stopped
// before its end must leave none, though its line comes second, in its usual place.
TEST_F(MainSequence, AFullInstallationsControlFileTakesItsNameAfterAllTheRest) {
  const std::string target = scratch.Path + "/ZEV";
  std::vector<std::map<std::string, std::string>> after;  // the files at each line end
  const InstallerRun run = RunInstallerHeadless(
      AgreeableOperator, {}, RunHooks{nullptr, [&] {
                                        // The first row ends before the destination is made, and
                                        // Files would throw there, so that snapshot is an empty
                                        // map.
                                        after.push_back(fs::exists(target)
                                                            ? Files(target)
                                                            : decltype(after)::value_type{});
                                      }});
  ASSERT_EQ(run.ExitCode, 0);
  const std::vector<std::string> lines = ReportTexts(run);
  // A text that is not in the report gives lines.size(), one past the last row, and the assertions
  // below then fail instead of passing unnoticed.
  const auto rowOf = [&](const std::string& text) {
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), text) - lines.begin());
  };
  const std::size_t control = rowOf("Writing ZEV.CTL - Ok");
  const std::size_t readme = rowOf("Writing README.ZEV - Ok");
  ASSERT_LT(control, readme);
  ASSERT_EQ(rowOf("Writing TITLE.ZEV - Ok"), control + 1) << "the lines keep their order";
  ASSERT_LT(readme + 1, after.size());
  for (std::size_t row = 0; row <= readme; ++row)
    EXPECT_EQ(after[row].count("ZEV.CTL"), 0u) << "at row " << row << ": " << lines[row];
  // The row after README.ZEV is the first at whose end all the files, ZEV.CTL among them, must
  // have their names.
  const std::map<std::string, std::string>& done = after[readme + 1];
  for (const std::string& name : SamplePackageNames())
    EXPECT_EQ(done.count(name), 1u) << name;
  EXPECT_EQ(done.at("ZEV.CTL"), ReadHostFile(std::string(ZEV_SOURCE_DIR) + "/package/ZEV.CTL"));
  EXPECT_EQ(HiddenEntries(target), std::vector<std::string>{});
}

// Abort after "Writing ZEV.CTL - Ok": the whole file waiting for its name goes with the run.
TEST_F(MainSequence, AFullInstallationAbortedAfterItsControlLineLeavesNoControlFile) {
  const std::string target = scratch.Path + "/ZEV";
  bool pressed = false;
  const InstallerRun run = RunInstallerHeadless(
      AbortingOperator, {}, RunHooks{nullptr, [&] {
                                       // TITLE.ZEV is the file right after ZEV.CTL, so its
                                       // presence shows that the control line is already out. The
                                       // flag keeps it to a single key press, as the hook runs at
                                       // every line end.
                                       if (!pressed && fs::exists(target + "/TITLE.ZEV")) {
                                         PushKey(27, 0x01);
                                         pressed = true;
                                       }
                                     }});
  // Without this the test could go through a run in which nobody pressed Esc.
  ASSERT_TRUE(pressed);
  ASSERT_FALSE(run.Asked.empty());
  EXPECT_EQ(run.Asked.back(), "abort");
  EXPECT_TRUE(fs::exists(target + "/TITLE.ZEV"));
  EXPECT_FALSE(fs::exists(target + "/ZEV.CTL"));
  EXPECT_EQ(HiddenEntries(target), std::vector<std::string>{});
}

TEST_F(MainSequence, ADirectoryThatCannotBeMadeIsAskedForAgain) {
  // A plain file with the proposed name makes creating the directory fail.
  WriteHostFile(scratch.Path + "/ZEV", "a file in the way");
  int boxes = 0;
  const InstallerRun run = RunInstallerHeadless([&](const std::string& screen) -> std::string {
    // The count goes up only when the two tests before it hold. The first box sees 0 and is
    // accepted, the second sees 1 and gets the new name.
    if (screen.find("Install ZEV into") != std::string::npos &&
        screen.find(" Oops! ") == std::string::npos && boxes++ == 1) {
      // No key clears the old proposal first, yet the destination becomes NEWZEV: typing replaces
      // what was in the field.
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
  // The failed attempt keeps its row, and the new attempt reports below it.
  EXPECT_EQ(ReportTexts(run)[1], "Creating ZEV - failed");
  EXPECT_EQ(ReportTexts(run)[2], "Creating NEWZEV - Ok");
}

}  // namespace
