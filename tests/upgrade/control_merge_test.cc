/*
 * Merges an old ZEV.CTL with an example control file and compares the new file, the rows on the
 * screen and the files left behind. The example gives the order, the comments and the set of
 * keywords; the old file gives the settings wherever a keyword matches. The LineKeyword tests
 * cover the matching on its own. The others put both files in place, call UpgradeControlFile and
 * read the results back, so all input, the footer files too, must be there before that call. The
 * expected files are built with CrLfLines.
 */
#include "upgrade/control_merge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "tests/upgrade/upgrade_fixture.h"
#include "upgrade/footer_merge.h"

namespace {

TEST(LineKeyword, EveryCharacterUpToTheFirstBlankIsOredWith20h) {
  struct Case {
    std::string Line;
    std::string Keyword;
  };
  // Letters become lower case, while digits, ";" and "." already have the bit 20h and stay. The
  // row of raw bytes shows that nothing is limited to letters: 40h gives 60h, 5Fh gives 7Fh, 09h
  // gives 29h and 80h gives A0h. That is also why the tab after FOOT turns into ")".
  const std::vector<Case> cases = {
      {"NewDays     14", "newdays"},
      {"NEWDAYS", "newdays"},
      {"LEVEL       5  guest", "level"},
      {"Level", "level"},
      {";USELIST     DIR_LST.TXT", ";uselist"},
      {"a1;.z 9", "a1;.z"},
      {std::string("\x40\x5F\x09\x80 x", 6), std::string("\x60\x7F\x29\xA0", 4)},
      {"FOOT\tX", "foot)x"},  // a tab does not end the keyword
      {" FOOT  X", ""},       // no blank is skipped
      {"   ", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line \"" + c.Line + "\"");
    EXPECT_EQ(LineKeyword(c.Line).View(), c.Keyword);
  }
}

TEST(LineKeyword, AKeywordOfAFullLineKeeps255Characters) {
  // No blank ends this keyword, so it is as long as the longest line the merge keeps.
  const std::string line(255, 'A');
  EXPECT_EQ(LineKeyword(line).View(), std::string(255, 'a'));
}

class ControlMerge : public UpgradeFixture {};

// OLDOPT and the comment have no counterpart in the example and disappear. A later test erases the
// USELIST line by its index, 6, so lines added above it would shift that.
const std::vector<std::string> WorkedOld = {
    "; my board",
    "NewDays     14",
    "LEVEL       5  guest",
    "FOOTALL     FOOTALL.ZEV",
    "LEVEL       50 staff",
    "FOOTNEW     FOOTNEW.ZEV",
    "USELIST     C:\\BBS\\AREAS.TXT",
    "OLDOPT      1",
};
// The empty line and both comments are here to show that they come through in place.
const std::vector<std::string> WorkedExample = {
    ";",
    ";USELIST     DIR_LST.TXT",
    "NEWDAYS     7",
    "FOOT        FOOT.ZEV",
    "LEVEL       1  new",
    "LEVEL       10 regular",
    "ARCS        ARJ/ZIP",
    "",
    "; end",
};

TEST_F(ControlMerge, TheWorkedUpgradeGivesItsControlFileFootersAndReport) {
  PutOld(CrLfLines(WorkedOld));
  PutExample(CrLfLines(WorkedExample));
  Put("FOOTALL.ZEV", "All files.\r\n");
  Put("FOOTNEW.ZEV", "New files.\r\n");

  UpgradeControlFile();

  // NEWDAYS 7 gives way to the old 14. Both old LEVEL lines stand where the example's first one
  // was, and its second is dropped. FOOT and ARCS stay as the example has them, since FOOTALL and
  // FOOTNEW are keywords of their own and do not match FOOT.
  EXPECT_EQ(Get("ZEV.CTL"),
            CrLfLines({";", "USELIST     C:\\BBS\\AREAS.TXT", "NewDays     14",
                       "FOOT        FOOT.ZEV", "LEVEL       5  guest", "LEVEL       50 staff",
                       "ARCS        ARJ/ZIP", "", "; end"}));
  // The old values of FOOTALL and FOOTNEW name the two files joined here, with the separator on a
  // line of its own between them. Both sources are gone afterwards.
  EXPECT_EQ(Get("FOOT.ZEV"),
            "All files.\r\n" + std::string(FooterSeparator) + "\r\nNew files.\r\n");
  EXPECT_FALSE(Exists("FOOTALL.ZEV"));
  EXPECT_FALSE(Exists("FOOTNEW.ZEV"));
  EXPECT_FALSE(Exists(std::string(OldControlScratch)));
  EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});

  // The first entry is the empty top row, so the message of screen row n is rows[n - 1]. RowAttrs
  // below counts from 1.
  const std::vector<std::string> rows = {
      "",
      "Reading old ZEV.CTL - Ok",
      "Open EXAMPLE\\QX-ZEV.CTL - Ok",
      "Updating old ZEV.CTL - Ok",
      "Copying FOOTALL+FOOTNEW into FOOT - Ok",
      "",
  };
  EXPECT_EQ(WrittenRows(), rows) << ScreenDump();
  EXPECT_EQ(CursorColumn(), 1);
  // Names in 31h, the rest in 30h.
  const auto plain = [](std::size_t n) { return std::string(n, '0'); };
  // One digit for each character cell: '1' for 31h and '0' for 30h. "Reading old ZEV.CTL - Ok" is
  // 12 plain characters, 7 of the name and 5 plain, 24 in all.
  const auto name = [](std::size_t n) { return std::string(n, '1'); };
  EXPECT_EQ(RowAttrs(2, 24), plain(12) + name(7) + plain(5));
  EXPECT_EQ(RowAttrs(3, 28), plain(5) + name(18) + plain(5));
  EXPECT_EQ(RowAttrs(4, 25), plain(13) + name(7) + plain(5));
  EXPECT_EQ(RowAttrs(5, 38),
            plain(8) + name(7) + plain(1) + name(7) + plain(6) + name(4) + plain(5));
}

TEST_F(ControlMerge, WithoutAnOldUseListTheCommentedLineStays) {
  std::vector<std::string> old = WorkedOld;
  // Index 6 is the USELIST line of WorkedOld.
  old.erase(old.begin() + 6);
  PutOld(CrLfLines(old));
  PutExample(CrLfLines(WorkedExample));

  UpgradeControlFile();

  EXPECT_EQ(Get("ZEV.CTL"),
            CrLfLines({";", ";USELIST     DIR_LST.TXT", "NewDays     14", "FOOT        FOOT.ZEV",
                       "LEVEL       5  guest", "LEVEL       50 staff", "ARCS        ARJ/ZIP", "",
                       "; end"}));
  // The footer files of this case do not exist: the join says so and the new file stays.
  EXPECT_EQ(WrittenRows().at(4), "Copying FOOTALL+FOOTNEW into FOOT - append error");
}

// Old and example control files as bytes, and the new control file's lines.
struct MergeCase {
  // Also the key by which RulesGiveTheNewLines finds the cases whose old file is kept, so a
  // reworded name must be changed there as well.
  const char* Name;
  std::string Old;
  std::string Example;
  std::vector<std::string> Expected;
};

std::vector<MergeCase> MergeCases() {
  // The lengths sit around the limit of 255: 5 + 295 = 300 here, 4 + 296 = 300 for the example
  // line, 5 + 250 = 255 for the one that just fits and 5 + 251 = 256 for the first that does not.
  const std::string longOld = "LONG " + std::string(295, 'o');
  const std::string longExample = "WIDE" + std::string(296, 'e');
  const std::string full = "FULL " + std::string(250, 'f');
  const std::string over = "OVER " + std::string(251, 'v');
  // Each case gives its name, the old file, the example and the lines expected. The old text with
  // 1Ah is written as two literals because the C behind it would otherwise be read as a further
  // hex digit of the escape.
  return {
      {"keywords match in any letter case",
       CrLfLines({"newdays 14", "aRcS zip", "Mixed 1"}),
       CrLfLines({"NEWDAYS     7", "ARCS        ARJ/ZIP", "mixed 2"}),
       {"newdays 14", "aRcS zip", "Mixed 1"}},
      {"Level and level lines all appear at the first LEVEL line",
       CrLfLines({"Level 5 a", "OTHER 1", "level 9 b", "LEVEL 20 c"}),
       CrLfLines({"X 1", "LEVEL 1 new", "OTHER 2", "LEVEL 10 regular", "Y 1"}),
       {"X 1", "Level 5 a", "level 9 b", "LEVEL 20 c", "OTHER 1", "Y 1"}},
      {"without old LEVEL lines the example's vanish",
       CrLfLines({"OTHER 1"}),
       CrLfLines({"LEVEL 1 new", "OTHER 2", "LEVEL 10 regular"}),
       {"OTHER 1"}},
      {"two example lines of one keyword both take the first old line",
       CrLfLines({"ARCS first", "ARCS second"}),
       CrLfLines({"ARCS        x", "; between", "ARCS        y"}),
       {"ARCS first", "; between", "ARCS first"}},
      {"a line starting with a blank has the empty keyword",
       CrLfLines({"  indented old", "K 1"}),
       CrLfLines({" example blank start", "K 2"}),
       {"  indented old", "K 1"}},
      {"an old line of blanks only also has the empty keyword",
       CrLfLines({"   "}),
       CrLfLines({" x", "   y"}),
       {"   ", "   "}},
      {"an example line starting with a blank stays without such an old line",
       CrLfLines({"K 1"}),
       CrLfLines({" example blank start"}),
       {" example blank start"}},
      {"FOOT followed by a tab is another keyword",
       CrLfLines({"FOOT\tX", "foot\tx 7"}),
       CrLfLines({"FOOT        FOOT.ZEV", "FOOT\tX 2"}),
       {"FOOT        FOOT.ZEV", "FOOT\tX"}},
      {";USELIST followed by a blank takes the old USELIST line",
       CrLfLines({"uselist C:\\LIST.TXT"}),
       CrLfLines({";USELIST     DIR_LST.TXT"}),
       {"uselist C:\\LIST.TXT"}},
      {";USELIST followed by nothing, in any letter case",
       CrLfLines({"USELIST C:\\LIST.TXT"}),
       CrLfLines({";uselist", ";UseList"}),
       {"USELIST C:\\LIST.TXT", "USELIST C:\\LIST.TXT"}},
      {";USELIST is restored when the old file has none",
       CrLfLines({"OTHER 1"}),
       CrLfLines({";USELIST     DIR_LST.TXT", ";uselist"}),
       {";USELIST     DIR_LST.TXT", ";uselist"}},
      {"; USELIST with a blank after the ; is an ordinary comment",
       CrLfLines({"USELIST C:\\LIST.TXT"}),
       CrLfLines({"; USELIST     DIR_LST.TXT", ";USELIST\tDIR_LST.TXT"}),
       {"; USELIST     DIR_LST.TXT", ";USELIST\tDIR_LST.TXT"}},
      {"an old commented USELIST is no setting",
       CrLfLines({";USELIST C:\\OLD.TXT"}),
       CrLfLines({";USELIST     DIR_LST.TXT"}),
       {";USELIST     DIR_LST.TXT"}},
      {"empty and comment lines of the old file are never written",
       CrLfLines({"", "; old note", ";", "A 1", ""}),
       CrLfLines({"", "; new note", "A 2", "", "B 2"}),
       {"", "; new note", "A 1", "", "B 2"}},
      {"an old comment never replaces an example comment of its keyword",
       CrLfLines({";x old"}),
       CrLfLines({";x new"}),
       {";x new"}},
      {"a 300-character old line is carried over as its first 255",
       CrLfLines({longOld}),
       CrLfLines({"LONG 1"}),
       {longOld.substr(0, 255)}},
      {"an old line of exactly 255 characters is whole",
       CrLfLines({full}),
       CrLfLines({"FULL 1"}),
       {full}},
      {"an old line of 256 characters is carried over as its first 255",
       CrLfLines({over}),
       CrLfLines({"OVER 1"}),
       {over.substr(0, 255)}},
      {"a 300-character example line is written as its first 255",
       CrLfLines({"A 1"}),
       CrLfLines({longExample}),
       {longExample.substr(0, 255)}},
      {"an old file ending in 1Ah is read up to it",
       "A 1\r\nB 2\r\n\x1A"
       "C 3\r\n",
       CrLfLines({"A x", "B x", "C x"}),
       {"A 1", "B 2", "C x"}},
      {"an old last line without a line end is read", "A 1\r\nB 2", CrLfLines({"B x"}), {"B 2"}},
      {"an example without a final line end still gives whole lines",
       CrLfLines({"A 1"}),
       "; top\r\nA x",
       {"; top", "A 1"}},
      {"an empty example gives an empty control file", CrLfLines({"A 1"}), "", {}},
  };
}

TEST_F(ControlMerge, RulesGiveTheNewLines) {
  // Old files with bytes the text rules leave unread: the merge carries what it read, and the
  // old file stays beside the new one.
  const std::set<std::string> oldKept = {
      "a 300-character old line is carried over as its first 255",
      "an old line of 256 characters is carried over as its first 255",
      "an old file ending in 1Ah is read up to it"};
  for (const MergeCase& c : MergeCases()) {
    SCOPED_TRACE(c.Name);
    // A fresh screen for each case, so that the report starts at the same row and at(3) below is
    // the "Updating" message.
    StartMachine();
    // A kept old file from an earlier case would otherwise still be there and fail the check that
    // none exists.
    unlink(HostName("ZEVOLD.$$$").c_str());
    PutOld(c.Old);
    PutExample(c.Example);

    UpgradeControlFile();

    EXPECT_EQ(Get("ZEV.CTL"), CrLfLines(c.Expected));
    if (oldKept.count(c.Name) != 0) {
      EXPECT_EQ(WrittenRows().at(3), "Updating old ZEV.CTL - Ok, old one kept as ZEVOLD.$$$");
      // The kept file is the old one byte for byte, including what was cut from a long line or
      // stood behind the 1Ah.
      EXPECT_EQ(Get("ZEVOLD.$$$"), c.Old);
    } else {
      EXPECT_EQ(WrittenRows().at(3), "Updating old ZEV.CTL - Ok");
      EXPECT_FALSE(Exists("ZEVOLD.$$$"));
    }
  }
}

TEST_F(ControlMerge, NoWrittenLineIsLongerThan255Characters) {
  // Every rule that writes: comment, restored USELIST, old line, example line, LEVEL lines.
  const std::string wide(400, 'w');
  // Neither a USELIST nor an N line here, so the example's own wide lines have to be written for
  // those two.
  PutOld(CrLfLines({"LEVEL " + wide, "K " + wide}));
  // In this order the lines go out as a comment, as a restored ;USELIST, as the old K line, as the
  // old LEVEL line and as an example line without a match.
  PutExample(CrLfLines({";" + wide, ";USELIST " + wide, "K 1", "LEVEL 1", "N " + wide}));

  UpgradeControlFile();

  const std::string text = Get("ZEV.CTL");
  std::size_t start = 0;
  int lines = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    // Each line, the last included, must have its line end. This has to be an ASSERT: npos + 2
    // wraps round to 1, and the loop would start over without end.
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, 255u);
    start = end + 2;
    ++lines;
  }
  // One line out for each line in: cutting at 255 must not carry the rest over into a line of its
  // own.
  EXPECT_EQ(lines, 5);
}

// Empty lines in the middle are kept, and a line end at the very end adds no empty line:
// "a\r\n\r\nb\r\n" gives "a", "" and "b". A last line without a line end is taken too; start then
// lands beyond the size and ends the loop.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST_F(ControlMerge, TheSamplePackageControlFileTakesTheOperatorsSettings) {
  const std::string sample = ReadHostFile(std::string(ZEV_SOURCE_DIR) + "/package/ZEV.CTL");
  if (sample.empty()) GTEST_SKIP() << "no sample control file in the package";
  PutExample(sample);
  // Written in other letter cases than the sample's, so the settings are only found if case is
  // ignored. The comment and the FOOTALL line are not expected in the new file.
  PutOld(CrLfLines({"; mine", "boardname   My Own Board", "Level 3 mine", "UseList     X.TXT",
                    "FOOTALL     A.ZEV"}));

  UpgradeControlFile();

  // The sample's board name, its five LEVEL lines and its switched-off USELIST give way to the
  // operator's lines; everything else is the sample's own.
  std::vector<std::string> expected;
  // Counts the kinds of line replaced and not the lines: one board name, one group of LEVEL lines
  // and one USELIST make 3.
  int replaced = 0;
  bool levelSeen = false;
  for (const std::string& line : SplitCrLf(sample)) {
    if (line == "BOARDNAME   The Beautiful Station") {
      expected.push_back("boardname   My Own Board");
      ++replaced;
    } else if (line.rfind("LEVEL ", 0) == 0) {
      // Only the first LEVEL line of the sample brings in the old one. The rest add nothing to the
      // expected lines.
      if (!levelSeen) expected.push_back("Level 3 mine");
      replaced += levelSeen ? 0 : 1;
      levelSeen = true;
    } else if (line == ";USELIST     DIR_LST.TXT") {
      expected.push_back("UseList     X.TXT");
      ++replaced;
    } else {
      expected.push_back(line);
    }
  }
  // If the sample's wording changed, the loop would copy those lines unchanged and the comparison
  // below would fail with a misleading difference. This stops first and gives the cause.
  ASSERT_EQ(replaced, 3) << "the sample no longer has the lines this test replaces";
  EXPECT_EQ(Get("ZEV.CTL"), CrLfLines(expected));
}

}  // namespace
