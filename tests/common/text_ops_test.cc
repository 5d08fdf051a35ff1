/*
 * Pins down the fixed-capacity texts and the helpers that upper-case, trim and split text. The
 * cases concentrate on the edges: full capacity, bytes above 7Fh, empty input and input of blanks
 * only.
 */
#include "common/text_ops.h"

#include <gtest/gtest.h>

#include <string>

#include "common/bounded_text.h"

namespace {

TEST(BoundedText, EveryAssignmentKeepsTheFirstCharactersUpToTheCapacity) {
  Text35 name = std::string(40, 'x');
  EXPECT_EQ(name.size(), 35u);
  name = "SysOp";
  EXPECT_EQ(name, "SysOp");
  // Storage past the text is zero, whatever it held before.
  for (std::size_t i = 5; i < 35; ++i)
    EXPECT_EQ(name.Chars[i], '\0') << i;
  Text79 path(std::string(70, 'a'));
  // Only 9 of the 20 characters fit after the first 70, so index 78 holds the last one kept.
  path.Append(std::string(20, 'b'));
  EXPECT_EQ(path.size(), 79u);
  EXPECT_EQ(path[78], 'b');
  const Text35 cut = path;  // a longer text into a shorter one
  EXPECT_EQ(cut.View(), std::string(35, 'a'));
}

TEST(BoundedText, KeepsCodePage866BytesAsTheyAre) {
  const Text40 text = std::string("\x80\xAF\xE0\xEF\xFF", 5);
  EXPECT_EQ(text.size(), 5u);
  // Without the cast, a signed char would turn FFh into -1 and the comparison would fail.
  EXPECT_EQ(static_cast<unsigned char>(text[4]), 0xFFu);
}

TEST(UpperCased, RaisesOnlyAtoZ) {
  // The characters { and ` are the direct neighbours of a to z, so a range one too wide would
  // change them.
  EXPECT_EQ(UpperCased("footAll z{`@"), "FOOTALL Z{`@");
  EXPECT_EQ(UpperCased("\xA0\xE0\xFFq"), "\xA0\xE0\xFFQ");  // Cyrillic bytes stay
  EXPECT_EQ(UpperCased(""), "");
}

TEST(Trimmed, RemovesBlanksButNeverGoesBelowOneCharacter) {
  struct Case {
    const char* In;
    const char* Out;
  };
  const Case cases[] = {
      {"", ""},        {" ", " "},       {"    ", " "},      {"  a  ", "a"},
      {"a", "a"},      {" a b ", "a b"}, {"\ta\t", "\ta\t"},  // only 20h is a blank
      {"ab   ", "ab"}, {"   ab", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("input \"") + c.In + "\"");
    EXPECT_EQ(Trimmed(c.In), c.Out);
  }
}

// The rest keeps its leading blanks, since the cut falls before the blank. Input of blanks only
// trims to one blank and stays that way on each call, so a loop over words must end on the empty
// word, not on an empty text.
TEST(CutFirstWord, SplitsAtTheFirstBlankOfTheTrimmedText) {
  struct Case {
    const char* In;
    const char* Word;
    const char* Rest;
  };
  const Case cases[] = {
      {"FOOTALL     FOOTALL.ZEV", "FOOTALL", "     FOOTALL.ZEV"},
      {"   Begin  Abort ", "Begin", "  Abort"},
      {"single", "single", ""},
      {"  single  ", "single", ""},
      {"", "", ""},
      {"    ", "", " "},  // blanks only: the empty word, and one blank stays
      {" ", "", " "},
      {"a\tb c", "a\tb", " c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("input \"") + c.In + "\"");
    std::string text = c.In;
    EXPECT_EQ(CutFirstWord(text), c.Word);
    EXPECT_EQ(text, c.Rest);
  }
}

TEST(CutFirstWord, WorksInPlaceOnBoundedTexts) {
  // The first call leaves "  Abort", the second trims that and leaves nothing, and the third finds
  // no word.
  Text255 buttons = " Continue  Abort ";
  EXPECT_EQ(CutFirstWord(buttons), "Continue");
  EXPECT_EQ(CutFirstWord(buttons), "Abort");
  EXPECT_EQ(CutFirstWord(buttons), "");
  EXPECT_TRUE(buttons.empty());
}

}  // namespace
