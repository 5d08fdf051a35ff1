/*
 * Joins two footer files into one FOOT file on a scratch board directory and checks every outcome
 * by the report row, the bytes of the files and which sources are left. ScanFooterKeys is tried
 * alone first: it takes the two values out of the old control file's lines. Most cases then hand
 * such values straight to JoinFooters, while a few go through UpgradeControlFile, which scans,
 * writes the new control file and joins in one run. The fixture's files live in the destination
 * and outlast a table row, so the loops clear or rewrite them and call StartMachine before the
 * next join.
 */
#include "upgrade/footer_merge.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/upgrade/upgrade_fixture.h"

namespace fs = std::filesystem;

namespace {

// The line that stands between the two texts in a joined file: 4 + 74 characters and the CR LF, 80
// bytes in all. It is added even when one of the sources is empty.
const std::string Separator = std::string(FooterSeparator) + "\r\n";

// Spells both constants out once, since the other tests build their expected text from them and
// would follow a changed constant without failing. In the replacement line the value starts on
// column 13, after 4 letters and 8 blanks.
TEST(FooterSeparatorLine, IsNewFollowedBy74Asterisks) {
  EXPECT_EQ(FooterSeparator, "*NEW" + std::string(74, '*'));
  EXPECT_EQ(FootReplacementLine, "FOOT" + std::string(8, ' ') + "FOOT.ZEV");
}

// One scan: the lines going in, the two values expected, and the same lines as the scan must leave
// them, because ScanFooterKeys edits OldLines in place.
struct ScanCase {
  const char* Name;
  std::vector<std::string> Lines;
  std::string All;
  std::string New;
  std::vector<std::string> LinesAfter;
};

// A FOOTALL line is replaced as soon as its key is recognised, whatever its value, while a FOOTNEW
// line is left as it stands. The lines that are not recognised must come through unchanged, so
// each row compares the whole list and not just the values.
TEST(ScanFooterKeys, TakesTheValuesAndTurnsFootAllIntoTheFootLine) {
  const std::string foot(FootReplacementLine);
  // The value starts on column 38 here, behind 7 letters and 30 blanks: the limit of 20 columns is
  // for finding the key and must not cut the text after it.
  const std::string farValue = "FOOTALL" + std::string(30, ' ') + "Far.Zev";
  const std::string longValue(100, 'v');
  // Column 20 is tried from both sides: 13 blanks and the 7 letters of the key end exactly on it
  // and count, 14 blanks end on 21 and do not. With repeated keys the last line decides even when
  // it is blank, so "FOOTALL A.ZEV" followed by "FOOTALL    " gives the empty value, which later
  // means no join.
  const std::vector<ScanCase> cases = {
      {"the column layout",
       {"FOOTALL     FOOTALL.ZEV", "X 1", "FOOTNEW     FOOTNEW.ZEV"},
       "FOOTALL.ZEV",
       "FOOTNEW.ZEV",
       {foot, "X 1", "FOOTNEW     FOOTNEW.ZEV"}},
      {"lower case keys, value case kept, blanks around it removed",
       {"footall   a.Zev   ", "FootNew b.zev"},
       "a.Zev",
       "b.zev",
       {foot, "FootNew b.zev"}},
      {"indented keys",
       {"    FOOTALL  A.ZEV", "   footnew  B.ZEV"},
       "A.ZEV",
       "B.ZEV",
       {foot, "   footnew  B.ZEV"}},
      {"a key ending on column 20 is seen",
       {std::string(13, ' ') + "FOOTALL A.ZEV"},
       "A.ZEV",
       "",
       {foot}},
      {"a key reaching past column 20 is not",
       {std::string(14, ' ') + "FOOTALL A.ZEV", std::string(14, ' ') + "FOOTNEW B.ZEV"},
       "",
       "",
       {std::string(14, ' ') + "FOOTALL A.ZEV", std::string(14, ' ') + "FOOTNEW B.ZEV"}},
      {"the value is not limited to the first 20 characters", {farValue}, "Far.Zev", "", {foot}},
      {"a value longer than 79 characters is taken whole",
       {"FOOTNEW " + longValue},
       "",
       longValue,
       {"FOOTNEW " + longValue}},
      {"later lines win and every FOOTALL line becomes the FOOT line",
       {"FOOTALL first.zev", "FOOTNEW n1", "FOOTALL second.zev", "FOOTNEW n2"},
       "second.zev",
       "n2",
       {foot, "FOOTNEW n1", foot, "FOOTNEW n2"}},
      {"a key with nothing but blanks after it has the empty value",
       {"FOOTALL A.ZEV", "FOOTALL    "},
       "",
       "",
       {foot, foot}},
      {"a tab or more letters make another word",
       {"FOOTALL\tA.ZEV", "FOOTALLS A.ZEV", "FOOTNEWX B"},
       "",
       "",
       {"FOOTALL\tA.ZEV", "FOOTALLS A.ZEV", "FOOTNEWX B"}},
      {"only one of the keys", {"FOOTNEW B.ZEV"}, "", "B.ZEV", {"FOOTNEW B.ZEV"}},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new context for each row, so that a value found by one row can't pass for the result of
    // the next, where the expected value may be empty.
    UpgradeContext context;
    for (const std::string& line : c.Lines)
      AppendOldLine(context.OldLines, line);
    ScanFooterKeys(context);
    EXPECT_EQ(context.FootAllValue.View(), c.All);
    EXPECT_EQ(context.FootNewValue.View(), c.New);
    std::vector<std::string> after;
    for (const std::string_view line : context.OldLines)
      after.emplace_back(line);
    EXPECT_EQ(after, c.LinesAfter);
  }
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class FooterMerge : public UpgradeFixture {};

// One join of FOOTALL.ZEV and FOOTNEW.ZEV by content alone. An empty Kept means that both sources
// went whole into FOOT.ZEV and must be gone afterwards.
struct JoinCase {
  const char* Name;
  std::string All;
  std::string New;
  std::string Joined;
  std::string Kept;  // the source that stays because not all of its bytes are in the join, or
                     // "both"
};

// The two sources are read by different rules. FOOTALL is copied as bytes up to a 1Ah found among
// its last 128; FOOTNEW is read as lines that end with CR LF, hold at most 255 characters and stop
// at the first 1Ah. A source is deleted only if nothing was dropped under its rule, apart from a
// closing 1Ah or an added line end.
TEST_F(FooterMerge, JoinsTheOldTextTheSeparatorAndTheNewLines) {
  const std::string wide(300, 'w');
  // 204 bytes with the 1Ah at offset 1. The last 128 bytes start at offset 76, so the mark lies
  // outside them and is copied along as ordinary text.
  const std::string early = "A\x1A" + std::string(200, 'b') + "\r\n";
  // Each line has 5 + 2 + 53 characters and a line feed, 61 bytes, and 20 of them make 1220.
  // Counting from 10 keeps the number at two digits and so the lines at one length.
  std::string unixLines;
  for (int i = 0; i < 20; ++i)
    unixLines += "line " + std::to_string(10 + i) + std::string(53, '.') + "\n";
  // In "all\r\n", 1Ah, "tail", 1Ah the text ends at the first mark, offset 5; "tail" is lost to
  // the join, so FOOTALL.ZEV has to stay. The last row's literal is split after \x1A because the
  // digit 2 would otherwise be read as part of the hex escape.
  const std::vector<JoinCase> cases = {
      {"two ordinary files", "all 1\r\nall 2\r\n", "new 1\r\nnew 2\r\n",
       "all 1\r\nall 2\r\n" + Separator + "new 1\r\nnew 2\r\n", ""},
      {"an empty FOOTNEW file", "all\r\n", "", "all\r\n" + Separator, ""},
      {"an empty FOOTALL file", "", "new\r\n", Separator + "new\r\n", ""},
      {"a FOOTALL file without a final line end", "all", "new\r\n", "all" + Separator + "new\r\n",
       ""},
      {"a FOOTALL file ending with 1Ah", "all\r\n\x1A", "new\r\n",
       "all\r\n" + Separator + "new\r\n", ""},
      {"a FOOTNEW file ending with 1Ah", "all\r\n", "new\r\n\x1A",
       "all\r\n" + Separator + "new\r\n", ""},
      {"a FOOTALL file of LF line ends is copied byte for byte", "all 1\nall 2\n", "new\r\n",
       "all 1\nall 2\n" + Separator + "new\r\n", ""},
      {"FOOTALL text longer than one copy block", std::string(9000, 'a') + "\r\n", "n\r\n",
       std::string(9000, 'a') + "\r\n" + Separator + "n\r\n", ""},
      {"a FOOTNEW last line without a line end", "all\r\n", "new",
       "all\r\n" + Separator + "new\r\n", ""},
      {"a lone line feed in FOOTNEW is kept", "all\r\n", "a\nb\r\n",
       "all\r\n" + Separator + "a\nb\r\n", ""},
      // The text rules drop bytes of these; the join carries what they read, and the file
      // with the rest stays.
      {"a FOOTALL file with bytes after a 1Ah among its last 128", "all\r\n\x1Atail\x1A", "new\r\n",
       "all\r\n" + Separator + "new\r\n", "FOOTALL.ZEV"},
      // FOOTNEW's text lands behind the mark, where no reader finds it: both stay.
      {"a 1Ah before the last 128 bytes stays, and hides what follows", early, "new\r\n",
       early + Separator + "new\r\n", "both"},
      {"long FOOTNEW lines give their first 255 characters", "all\r\n", wide + "\r\nnext\r\n",
       "all\r\n" + Separator + wide.substr(0, 255) + "\r\nnext\r\n", "FOOTNEW.ZEV"},
      {"a FOOTNEW file of 20 lines with LF line ends is one line of 1220", "all\r\n", unixLines,
       "all\r\n" + Separator + unixLines.substr(0, 255) + "\r\n", "FOOTNEW.ZEV"},
      {"a 1Ah inside FOOTNEW ends the copy", "all\r\n",
       "new 1\r\nnew\x1A"
       "2\r\nnew 3\r\n",
       "all\r\n" + Separator + "new 1\r\nnew\r\n", "FOOTNEW.ZEV"},
  };
  // Guards the input of the row with LF line ends: its name gives the length, and the row makes
  // its point only while the text is far longer than the 255 characters kept.
  ASSERT_EQ(unixLines.size(), 1220u);
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.Name);
    StartMachine();
    Put("FOOTALL.ZEV", c.All);
    Put("FOOTNEW.ZEV", c.New);

    const std::string row = JoinFooters("FOOTALL.ZEV", "FOOTNEW.ZEV");

    // The report names the source that stays and says why, as in "Ok, FOOTALL.ZEV kept, not all
    // joined"; with nothing dropped it is a bare "Ok".
    const std::string kept = c.Kept.empty() ? "" : ", " + c.Kept + " kept, not all joined";
    EXPECT_EQ(row, "Copying FOOTALL+FOOTNEW into FOOT - Ok" + kept);
    EXPECT_EQ(Get("FOOT.ZEV"), c.Joined);
    const bool both = c.Kept == "both";
    EXPECT_EQ(Exists("FOOTALL.ZEV"), both || c.Kept == "FOOTALL.ZEV");
    EXPECT_EQ(Exists("FOOTNEW.ZEV"), both || c.Kept == "FOOTNEW.ZEV");
    // A kept source must be byte for byte what it was, including the part the join did not take,
    // as this is now the one place where that part exists.
    if (both || c.Kept == "FOOTALL.ZEV") {
      EXPECT_EQ(Get("FOOTALL.ZEV"), c.All);
    }
    if (both || c.Kept == "FOOTNEW.ZEV") {
      EXPECT_EQ(Get("FOOTNEW.ZEV"), c.New);
    }
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
    // FOOT.ZEV must go before the next row, or that join would find the name taken and put its
    // text under the FOOTALL name. The sources may already have been deleted by the join, so the
    // results of the two calls below are not checked.
    ASSERT_EQ(unlink(HostName("FOOT.ZEV").c_str()), 0);
    unlink(HostName("FOOTALL.ZEV").c_str());
    unlink(HostName("FOOTNEW.ZEV").c_str());
  }
}

// One value without the other is not an error: the join returns no row at all and leaves the
// cursor at the top left, so nothing has been printed. The files are put there once, before the
// loop, because no round may change them.
TEST_F(FooterMerge, NothingToJoinWithoutBothValues) {
  Put("FOOTALL.ZEV", "all\r\n");
  Put("FOOTNEW.ZEV", "new\r\n");
  for (const auto& [all, fresh] : std::vector<std::pair<std::string, std::string>>{
           {"FOOTALL.ZEV", ""}, {"", "FOOTNEW.ZEV"}, {"", ""}}) {
    SCOPED_TRACE("values \"" + all + "\", \"" + fresh + "\"");
    StartMachine();
    EXPECT_EQ(JoinFooters(all, fresh), "");
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(CursorColumn(), 1);
  }
  EXPECT_EQ(Get("FOOTALL.ZEV"), "all\r\n");
  EXPECT_EQ(Get("FOOTNEW.ZEV"), "new\r\n");
  EXPECT_FALSE(Exists("FOOT.ZEV"));
}

// The control file is still upgraded when one key is missing; only the join is left out, and its
// row, the fifth, stays empty.
TEST_F(FooterMerge, OnlyOneKeyInTheOldControlFileTouchesNoFooter) {
  for (const std::string key : {"FOOTALL", "FOOTNEW"}) {
    SCOPED_TRACE(key);
    StartMachine();
    Put("FOOTALL.ZEV", "all\r\n");
    Put("FOOTNEW.ZEV", "new\r\n");
    PutOld(CrLfLines({key + "     " + key + ".ZEV"}));
    PutExample(CrLfLines({"FOOT        EXAMPLE.ZEV"}));

    UpgradeControlFile();

    // A FOOTALL line was turned into the FOOT line by the scan, and that line's value then
    // replaces the example's. A lone FOOTNEW line gives no FOOT value, so EXAMPLE.ZEV stands.
    EXPECT_EQ(Get("ZEV.CTL"), CrLfLines({key == "FOOTALL" ? std::string(FootReplacementLine)
                                                          : "FOOT        EXAMPLE.ZEV"}));
    EXPECT_EQ(Get("FOOTALL.ZEV"), "all\r\n");
    EXPECT_EQ(Get("FOOTNEW.ZEV"), "new\r\n");
    EXPECT_FALSE(Exists("FOOT.ZEV"));
    const std::vector<std::string> rows = {"", "Reading old ZEV.CTL - Ok",
                                           "Open EXAMPLE\\QX-ZEV.CTL - Ok",
                                           "Updating old ZEV.CTL - Ok", ""};
    EXPECT_EQ(WrittenRows(), rows);
  }
}

TEST_F(FooterMerge, ValuesWithADirectoryUseItAndTheFilesThereStay) {
  ASSERT_EQ(mkdir(HostName("SUB").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(HostName("OTHER").c_str(), 0777), 0);
  const std::string dos = Scratch.Path + "\\";

  // FOOTNEW is looked for in the FOOTALL file's directory; FOOT.ZEV is made in the destination,
  // where the new control file names it, and files elsewhere are joined but not deleted.
  Put("SUB/FA.ZEV", "all\r\n");
  Put("SUB/FN.ZEV", "new\r\n");
  // The same bare name in the destination, with another text: if FOOTNEW were looked for there and
  // not beside the FOOTALL file, these words would show up in the join.
  Put("FN.ZEV", "not this one\r\n");
  EXPECT_EQ(JoinFooters(dos + "SUB\\FA.ZEV", "FN.ZEV"),
            "Copying FOOTALL+FOOTNEW into FOOT - Ok, both kept");
  EXPECT_EQ(Get("FOOT.ZEV"), "all\r\n" + Separator + "new\r\n");
  EXPECT_EQ(Get("SUB/FA.ZEV"), "all\r\n");
  EXPECT_EQ(Get("SUB/FN.ZEV"), "new\r\n");
  EXPECT_EQ(Get("FN.ZEV"), "not this one\r\n");
  EXPECT_FALSE(Exists("SUB/FOOT.ZEV"));

  // A FOOTNEW value with its own directory is taken as it stands; "/" separates too.
  for (const char* separator : {"\\", "/"}) {
    SCOPED_TRACE(std::string("separator ") + separator);
    StartMachine();
    unlink(HostName("FOOT.ZEV").c_str());
    Put("FA.ZEV", "all 2\r\n");
    Put("OTHER/FN2.ZEV", "new 2\r\n");
    // The value is used as written for opening the file and again in the report, so the row shows
    // the same separator the control file had.
    const std::string value = std::string("OTHER") + separator + "FN2.ZEV";
    // Relative to the current directory, which is the destination here.
    EXPECT_EQ(JoinFooters("FA.ZEV", value),
              "Copying FOOTALL+FOOTNEW into FOOT - Ok, " + value + " kept");
    EXPECT_EQ(Get("FOOT.ZEV"), "all 2\r\n" + Separator + "new 2\r\n");
    EXPECT_EQ(Get("OTHER/FN2.ZEV"), "new 2\r\n");
    EXPECT_FALSE(Exists("FA.ZEV"));  // in the destination itself: it goes
  }

  // A value naming a directory is no file to join.
  StartMachine();
  Put("FN.ZEV", "new 3\r\n");
  EXPECT_EQ(JoinFooters(dos + "SUB\\", "FN.ZEV"),
            "Copying FOOTALL+FOOTNEW into FOOT - append error");
  EXPECT_EQ(Get("FN.ZEV"), "new 3\r\n");
  StartMachine();
  Put("FA.ZEV", "all 4\r\n");
  EXPECT_EQ(JoinFooters("FA.ZEV", "SUB"), "Copying FOOTALL+FOOTNEW into FOOT - read error");
  EXPECT_EQ(Get("FA.ZEV"), "all 4\r\n");
}

// Never a shorter name: a destination of 79 characters keeps its backslash, and a value of more
// than 79 characters is taken whole, not as the file its first 79 characters name.
TEST_F(FooterMerge, LongNamesAreJoinedWholeOrNotAtAll) {
  const std::string dir = MakeDirOfLength(Scratch.Path, 79, "");
  // The same text as dir, with no slash at its end. Adding "FA.ZEV" to it names a file beside the
  // directory, not in it, which is what a lost separator would open.
  const std::string decoy = dir.substr(0, dir.rfind('/') + 1) + fs::path(dir).filename().string();
  TargetDir = dir;
  // The directory must have been stored whole, all 79 characters; if it were cut, the join would
  // be tried on another directory and the test would prove nothing.
  ASSERT_EQ(TargetDir.View(), dir);
  // Holding the directory comes after each change of TargetDir and before the join, and the test
  // stops here if it fails.
  ASSERT_EQ(HoldTargetDir(), DosError::None);
  WriteHostFile(dir + "/FA.ZEV", "all\r\n");
  WriteHostFile(dir + "/FN.ZEV", "new\r\n");
  WriteHostFile(decoy + "FA.ZEV", "decoy all\r\n");  // TargetDir and FA.ZEV, run together
  WriteHostFile(decoy + "FN.ZEV", "decoy new\r\n");
  EXPECT_EQ(JoinFooters("FA.ZEV", "FN.ZEV"), "Copying FOOTALL+FOOTNEW into FOOT - Ok");
  EXPECT_EQ(ReadHostFile(dir + "/FOOT.ZEV"), "all\r\n" + Separator + "new\r\n");
  EXPECT_EQ(ReadHostFile(decoy + "FA.ZEV"), "decoy all\r\n");
  EXPECT_EQ(ReadHostFile(decoy + "FN.ZEV"), "decoy new\r\n");

  StartMachine();
  TargetDir = Scratch.Path;
  ASSERT_EQ(HoldTargetDir(), DosError::None);
  // The value is these 79 letters and "X.ZEV", 84 characters, and no such file exists. A file
  // named by the first 79 does exist, so cutting the value would find it and join the wrong text.
  const std::string cut(79, 'L');
  Put(cut, "decoy\r\n");
  Put("FN.ZEV", "new 2\r\n");
  EXPECT_EQ(JoinFooters(cut + "X.ZEV", "FN.ZEV"),
            "Copying FOOTALL+FOOTNEW into FOOT - append error");
  EXPECT_EQ(Get(cut), "decoy\r\n");
  EXPECT_EQ(Get("FN.ZEV"), "new 2\r\n");
}

TEST_F(FooterMerge, BothValuesNamingOneFileJoinNothing) {
  const std::string dos = Scratch.Path + "\\";
  for (const auto& [all, fresh] :
       std::vector<std::pair<std::string, std::string>>{{"FOOTS.ZEV", "FOOTS.ZEV"},
                                                        {"FOOTS.ZEV", "foots.zev"},
                                                        {dos + "FOOTS.ZEV", "FOOTS.ZEV"},
                                                        {"FOOTS.ZEV", dos + "Foots.Zev"}}) {
    SCOPED_TRACE("values \"" + all + "\", \"" + fresh + "\"");
    StartMachine();
    // The closing 1Ah is there to be missed: a join that had begun its work on FOOTALL before
    // comparing the two files could have cut it off.
    Put("FOOTS.ZEV", "one text\r\n\x1A");
    EXPECT_EQ(JoinFooters(all, fresh),
              "Copying FOOTALL+FOOTNEW into FOOT - same file! leaving all as is.");
    EXPECT_EQ(Get("FOOTS.ZEV"), "one text\r\n\x1A");
    EXPECT_FALSE(Exists("FOOT.ZEV"));
  }
}

// A FOOT.ZEV that is neither of the two sources is never overwritten. The joined text takes the
// place of the FOOTALL file instead, and FOOTNEW, now contained in it, is deleted as usual.
TEST_F(FooterMerge, AFootFileAlreadyThereKeepsTheJoinedTextUnderTheFootAllName) {
  Put("FOOTALL.ZEV", "all\r\n");
  Put("FOOTNEW.ZEV", "new\r\n");
  Put("FOOT.ZEV", "the operator's own\r\n");

  EXPECT_EQ(JoinFooters("FOOTALL.ZEV", "FOOTNEW.ZEV"),
            "Copying FOOTALL+FOOTNEW into FOOT - FOOT.ZEV exists! joined into FOOTALL.ZEV");
  EXPECT_EQ(Get("FOOTALL.ZEV"), "all\r\n" + Separator + "new\r\n");
  EXPECT_EQ(Get("FOOT.ZEV"), "the operator's own\r\n");
  EXPECT_FALSE(Exists("FOOTNEW.ZEV"));
  EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
}

// The new control file reads the footer from where the join put it, not from the FOOT.ZEV
// that is someone else's.
TEST_F(FooterMerge, TheNewControlFileNamesTheFileTheJoinWentInto) {
  PutExample(CrLfLines({"; example", "FOOT        FOOT.ZEV"}));
  PutOld(CrLfLines({"FOOTALL     ALLFOOT.TXT", "FOOTNEW     NEWFOOT.TXT"}));
  Put("ALLFOOT.TXT", "all\r\n");
  Put("NEWFOOT.TXT", "new\r\n");
  Put("FOOT.ZEV", "the operator's own\r\n");

  UpgradeControlFile();

  EXPECT_EQ(WrittenRows().at(4),
            "Copying FOOTALL+FOOTNEW into FOOT - FOOT.ZEV exists! joined into ALLFOOT.TXT");
  // The scan had put FOOT.ZEV into this line, so the value has to be corrected to the place the
  // join really used; otherwise the board would show the other file as its footer.
  EXPECT_EQ(Get("ZEV.CTL"), CrLfLines({"; example", "FOOT        ALLFOOT.TXT"}));
  EXPECT_EQ(Get("ALLFOOT.TXT"), "all\r\n" + Separator + "new\r\n");
  EXPECT_EQ(Get("FOOT.ZEV"), "the operator's own\r\n");
}

// When FOOT.ZEV is itself one of the sources, the name does not count as taken: its text is in the
// join, so the joined file may replace it. The lower case value must lead to the same file for
// this to work.
TEST_F(FooterMerge, AFootAllFileCalledFootZevBecomesTheJoinedOne) {
  Put("FOOT.ZEV", "all\r\n");
  Put("FOOTNEW.ZEV", "new\r\n");
  EXPECT_EQ(JoinFooters("foot.zev", "FOOTNEW.ZEV"), "Copying FOOTALL+FOOTNEW into FOOT - Ok");
  EXPECT_EQ(Get("FOOT.ZEV"), "all\r\n" + Separator + "new\r\n");
  EXPECT_FALSE(Exists("FOOTNEW.ZEV"));

  // And a FOOTNEW file of that name makes room for it.
  StartMachine();
  Put("FOOTALL.ZEV", "all 2\r\n");
  Put("FOOT.ZEV", "new 2\r\n");
  EXPECT_EQ(JoinFooters("FOOTALL.ZEV", "FOOT.ZEV"), "Copying FOOTALL+FOOTNEW into FOOT - Ok");
  EXPECT_EQ(Get("FOOT.ZEV"), "all 2\r\n" + Separator + "new 2\r\n");
  EXPECT_FALSE(Exists("FOOTALL.ZEV"));
}

TEST_F(FooterMerge, FilesThatWillNotOpenAreLeftAsTheyAre) {
  // Which files exist and the error expected. PutAll and ReadOnlyAll together give a FOOTALL that
  // is there but may not be written, which counts as failing to open just like a missing one.
  struct Case {
    const char* Name;
    bool PutAll;
    bool ReadOnlyAll;
    bool PutNew;
    std::string Outcome;
  };
  const std::vector<Case> cases = {
      {"no FOOTALL file", false, false, true, "append error"},
      {"a read-only FOOTALL file", true, true, true, "append error"},
      {"no FOOTNEW file", true, false, false, "read error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StartMachine();
    unlink(HostName("FOOTALL.ZEV").c_str());
    unlink(HostName("FOOTNEW.ZEV").c_str());
    if (c.PutAll) Put("FOOTALL.ZEV", "all\r\n\x1A");
    if (c.ReadOnlyAll) chmod(HostName("FOOTALL.ZEV").c_str(), 0444);
    if (c.PutNew) Put("FOOTNEW.ZEV", "new\r\n");

    EXPECT_EQ(JoinFooters("FOOTALL.ZEV", "FOOTNEW.ZEV"),
              "Copying FOOTALL+FOOTNEW into FOOT - " + c.Outcome);
    // The outcome text alone is in 31h.
    EXPECT_EQ(RowAttrs(1, 36 + c.Outcome.size()).substr(36), std::string(c.Outcome.size(), '1'));
    if (c.PutAll) {
      EXPECT_EQ(Get("FOOTALL.ZEV"), "all\r\n\x1A");  // not even the mark is cut
    }
    if (c.PutNew) {
      EXPECT_EQ(Get("FOOTNEW.ZEV"), "new\r\n");
    }
    EXPECT_FALSE(Exists("FOOT.ZEV"));
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
    chmod(HostName("FOOTALL.ZEV").c_str(), 0644);
  }
}

// Values an old control file may hold that name the installation's own files, files elsewhere,
// links, FIFOs and devices: what is not a regular file is not read, and nothing is deleted or
// replaced but a regular footer directly in the destination, whose bytes all went into the join.
TEST_F(FooterMerge, FootersThatAreNotPlainFilesOfTheDestinationStay) {
  // Make runs after the plain FOOTALL.ZEV and FOOTNEW.ZEV have been written and may add files or
  // links beside them. Check looks at the files after the join, since what must survive differs
  // from row to row.
  struct Case {
    const char* Name;
    std::function<void()> Make;
    std::string All;
    std::string New;
    std::string Outcome;
    std::function<void()> Check;
  };
  const std::string joined = "all\r\n" + Separator + "new\r\n";
  // Making a device node needs a privilege the test may not have, so it is tried once here; the
  // probe is made in the current directory and removed at once.
  const bool devices = [] {
    const bool made = mknod("probe", S_IFCHR | 0666, makedev(1, 5)) == 0;
    unlink("probe");
    return made;
  }();
  // Two questions are asked of each source: may it be read, and may it be deleted. Control file,
  // program, links and files in other directories can be joined but are reported as kept; FIFOs
  // and devices are not even read. The closing rows are those where no place is left for the
  // joined text, so everything stays.
  const std::vector<Case> cases = {
      {"FOOTNEW names the control file", [this] { Put("ZEV.CTL", "new\r\n"); }, "FOOTALL.ZEV",
       "ZEV.CTL", "Ok, ZEV.CTL kept",
       [&] {
         EXPECT_EQ(Get("FOOT.ZEV"), joined);
         EXPECT_EQ(Get("ZEV.CTL"), "new\r\n");
         EXPECT_FALSE(Exists("FOOTALL.ZEV"));
       }},
      {"FOOTALL names the program", [this] { Put("zev.exe", "all\r\n"); }, "ZEV.EXE", "FOOTNEW.ZEV",
       "Ok, ZEV.EXE kept",
       [&] {
         EXPECT_EQ(Get("FOOT.ZEV"), joined);
         // The file is zev.exe on the host while the value says ZEV.EXE: the program must be
         // recognised whatever the letter case, and the report repeats the value's spelling.
         EXPECT_EQ(Get("zev.exe"), "all\r\n");
         EXPECT_FALSE(Exists("FOOTNEW.ZEV"));
       }},
      {"FOOTNEW in a directory below", [this] { Put("OUT/NEW.TXT", "new\r\n"); }, "FOOTALL.ZEV",
       "OUT/NEW.TXT", "Ok, OUT/NEW.TXT kept",
       [&] {
         EXPECT_EQ(Get("FOOT.ZEV"), joined);
         EXPECT_EQ(Get("OUT/NEW.TXT"), "new\r\n");
       }},
      {"FOOTNEW a link to a file elsewhere, which only its owner may read",
       [this] {
         Put("OUT/secret.txt", "new\r\n");
         chmod(HostName("OUT/secret.txt").c_str(), 0600);
         symlink(HostName("OUT/secret.txt").c_str(), HostName("FN.ZEV").c_str());
       },
       "FOOTALL.ZEV", "FN.ZEV", "Ok, FN.ZEV kept",
       [&] {
         EXPECT_EQ(Get("FOOT.ZEV"), joined);
         EXPECT_EQ(Get("OUT/secret.txt"), "new\r\n");
         // lstat looks at the link itself, to show that neither it nor its target was removed. The
         // stat further down asks for the mode of the joined file, which must not open to group or
         // others a text that was 0600 at its source.
         struct stat st {};
         EXPECT_EQ(lstat(HostName("FN.ZEV").c_str(), &st), 0);
         EXPECT_TRUE(S_ISLNK(st.st_mode));
         ASSERT_EQ(stat(HostName("FOOT.ZEV").c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 0077, 0u) << "the join shows the text to no one else";
       }},
      {"FOOTNEW a FIFO", [this] { mkfifo(HostName("FN.ZEV").c_str(), 0666); }, "FOOTALL.ZEV",
       "FN.ZEV", "read error",
       [this] {
         // Opening a FIFO for reading normally waits until someone writes to it, and nobody does
         // here, so a join that opened it like a plain file would hang instead of reporting an
         // error.
         EXPECT_FALSE(Exists("FOOT.ZEV"));
         EXPECT_EQ(Get("FOOTALL.ZEV"), "all\r\n");
       }},
      {"FOOTALL a FIFO", [this] { mkfifo(HostName("FA.ZEV").c_str(), 0666); }, "FA.ZEV",
       "FOOTNEW.ZEV", "append error", [this] { EXPECT_EQ(Get("FOOTNEW.ZEV"), "new\r\n"); }},
      {"FOOTNEW a device without end",
       [this, devices] {
         if (devices) {
           mknod(HostName("FN.ZEV").c_str(), S_IFCHR | 0666, makedev(1, 5));
         } else {
           mkfifo(HostName("FN.ZEV").c_str(), 0666);  // the stand-in where no device can be made
         }
       },
       "FOOTALL.ZEV", "FN.ZEV", "read error",
       [this] {
         struct stat st {};
         EXPECT_EQ(lstat(HostName("FN.ZEV").c_str(), &st), 0) << "the device stays";
         EXPECT_FALSE(Exists("FOOT.ZEV"));
       }},
      {"FOOT.ZEV a link to a file elsewhere",
       [this] {
         Put("OUT/foot.txt", "elsewhere\r\n");
         symlink(HostName("OUT/foot.txt").c_str(), HostName("FOOT.ZEV").c_str());
       },
       "FOOTALL.ZEV", "FOOTNEW.ZEV", "FOOT.ZEV a link! joined into FOOTALL.ZEV",
       [&] {
         // The text goes to the FOOTALL name as it does when a plain FOOT.ZEV is in the way;
         // writing through the link would have changed a file outside the destination.
         EXPECT_EQ(Get("FOOTALL.ZEV"), joined);
         EXPECT_EQ(Get("OUT/foot.txt"), "elsewhere\r\n");
         EXPECT_FALSE(Exists("FOOTNEW.ZEV"));
       }},
      {"FOOT.ZEV a link, and FOOTALL elsewhere",
       [this] {
         Put("OUT/foot.txt", "elsewhere\r\n");
         Put("OUT/FA.ZEV", "all\r\n");
         // FOOTNEW has no directory of its own and is therefore looked for beside OUT\FA.ZEV, not
         // in the destination. With FOOT.ZEV a link and FOOTALL outside the destination, neither
         // name can take the joined text.
         Put("OUT/FOOTNEW.ZEV", "new\r\n");
         symlink(HostName("OUT/foot.txt").c_str(), HostName("FOOT.ZEV").c_str());
       },
       "OUT\\FA.ZEV", "FOOTNEW.ZEV", "FOOT.ZEV a link! leaving all as is.",
       [this] {
         EXPECT_EQ(Get("OUT/foot.txt"), "elsewhere\r\n");
         EXPECT_EQ(Get("OUT/FA.ZEV"), "all\r\n");
         EXPECT_EQ(Get("OUT/FOOTNEW.ZEV"), "new\r\n");
       }},
      {"FOOT.ZEV there, and FOOTALL the program",
       [this] {
         Put("FOOT.ZEV", "the operator's own\r\n");
         Put("ZEV.EXE", "all\r\n");
       },
       "ZEV.EXE", "FOOTNEW.ZEV", "FOOT.ZEV exists! leaving all as is.",
       [this] {
         // The way out used elsewhere, joining into the FOOTALL file, is closed here, because that
         // would replace the program with a footer.
         EXPECT_EQ(Get("FOOT.ZEV"), "the operator's own\r\n");
         EXPECT_EQ(Get("ZEV.EXE"), "all\r\n");
         EXPECT_EQ(Get("FOOTNEW.ZEV"), "new\r\n");
       }},
      {"a FOOTALL called FOOT.ZEV that is not read whole",
       [this] { Put("FOOT.ZEV", "all\r\n\x1Amore\r\n"); }, "foot.zev", "FOOTNEW.ZEV",
       "not all read! leaving all as is.",
       [this] {
         // The joined text would have to replace this very file, and "more" behind the 1Ah would
         // be lost. Under another name FOOTALL could simply have been kept beside the new
         // FOOT.ZEV.
         EXPECT_EQ(Get("FOOT.ZEV"), "all\r\n\x1Amore\r\n");
         EXPECT_EQ(Get("FOOTNEW.ZEV"), "new\r\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StartMachine();
    // Both spellings of the program are listed because they are two different names on the host.
    // Removing FN.ZEV or FOOT.ZEV removes just the link where a row had made one; the targets go
    // with OUT below.
    for (const char* name : {"FOOT.ZEV", "FOOTALL.ZEV", "FOOTNEW.ZEV", "FN.ZEV", "FA.ZEV",
                             "ZEV.CTL", "ZEV.EXE", "zev.exe"}) {
      unlink(HostName(name).c_str());
    }
    std::filesystem::remove_all(HostName("OUT"));
    ASSERT_EQ(mkdir(HostName("OUT").c_str(), 0777), 0);
    Put("FOOTALL.ZEV", "all\r\n");
    Put("FOOTNEW.ZEV", "new\r\n");
    c.Make();

    EXPECT_EQ(JoinFooters(c.All, c.New), "Copying FOOTALL+FOOTNEW into FOOT - " + c.Outcome);
    c.Check();
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
  }
}

// The joined file is made for the board's user, whose control file it is, in the FOOTALL
// file's group and mode: the board's program, running as that user, still reads it after an
// upgrade run by root.
TEST_F(FooterMerge, TheJoinedFileIsTheBoardUsersInTheFootAllFilesGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "only root works for another user";
  constexpr uid_t BoardUser = 1;  // daemon, in its own group 1, on every Debian system
  ASSERT_EQ(chown(Scratch.Path.c_str(), BoardUser, BoardUser), 0);
  ASSERT_EQ(chmod(Scratch.Path.c_str(), 0755), 0);
  // NewMode is given to FOOTNEW while FOOTALL always has 0640. Joined holds the bits that both
  // have: 0640 and 0644 give 0640, 0640 and 0600 give 0600, so nobody can read in the join what
  // one of the sources kept from them.
  struct Case {
    const char* Name;
    mode_t NewMode;
    mode_t Joined;
  };
  for (const Case& c : {Case{"FOOTNEW as open as FOOTALL", 0644, 0640},
                        Case{"FOOTNEW for its owner alone", 0600, 0600}}) {
    SCOPED_TRACE(c.Name);
    StartMachine();
    unlink(HostName("FOOT.ZEV").c_str());
    PutExample(CrLfLines({"FOOT        FOOT.ZEV"}));
    PutOld(CrLfLines({"FOOTALL     FOOTALL.ZEV", "FOOTNEW     FOOTNEW.ZEV"}));
    Put("FOOTALL.ZEV", "all\r\n");
    Put("FOOTNEW.ZEV", "new\r\n");
    // The files are created by root, so they are handed over before the upgrade runs; an unchanged
    // owner would make the checks below pass or fail for the wrong user.
    for (const char* name : {"ZEV.CTL", "FOOTALL.ZEV", "FOOTNEW.ZEV"})
      ASSERT_EQ(chown(HostName(name).c_str(), BoardUser, BoardUser), 0);
    chmod(HostName("FOOTALL.ZEV").c_str(), 0640);
    chmod(HostName("FOOTNEW.ZEV").c_str(), c.NewMode);

    UpgradeControlFile();

    // Row 4 is the fifth: an empty one and the three about reading, opening and updating control
    // files come before the join's.
    EXPECT_EQ(WrittenRows().at(4), "Copying FOOTALL+FOOTNEW into FOOT - Ok");
    struct stat st {};
    ASSERT_EQ(stat(HostName("FOOT.ZEV").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, BoardUser);
    EXPECT_EQ(st.st_gid, BoardUser);
    EXPECT_EQ(st.st_mode & 0777, c.Joined);
    ASSERT_EQ(stat(HostName("ZEV.CTL").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, BoardUser) << "the new control file is the board user's too";
  }
}

}  // namespace
