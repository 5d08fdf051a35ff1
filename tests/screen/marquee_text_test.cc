// Run-time checks of the running text block.

#include "screen/marquee_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace {

// The bytes of the block from `first` to `last`, both included.
std::string BlockBytes(std::size_t first, std::size_t last) {
  return std::string(reinterpret_cast<const char*>(MarqueeText) + first, last - first + 1);
}

// The text between the leading blanks and the end mark: indexes 89 to 1320.
std::string TextPart() {
  return BlockBytes(89, 1320);
}

bool IsCyrillicCp866(unsigned char byte) {
  return (byte >= 0x80 && byte <= 0xAF) || (byte >= 0xE0 && byte <= 0xEF) || byte == 0xF0 ||
         byte == 0xF1;
}

constexpr std::string_view FirstSentence =
    "Well-well! Whatta hall are you reading? You think it's something "
    "important?";
constexpr std::string_view SecondSentence =
    "Huh-huh! Then you're WRONG! This is simple sheet, just running string. "
    ";-)";
constexpr std::string_view ShellSentence = "Ayeah! Wanna fun? Then press Alt-O now :)...";

TEST(MarqueeTextTest, SizeIs1402) {
  EXPECT_EQ(MarqueeTextSize, 1402u);
  EXPECT_EQ(sizeof(MarqueeText), 1402u);
}

TEST(MarqueeTextTest, LeadingBlanksAreIndexes0To88) {
  for (std::size_t i = 0; i <= 88; ++i) {
    EXPECT_EQ(MarqueeText[i], ' ') << "at index " << i;
  }
  EXPECT_NE(MarqueeText[89], ' ');
}

TEST(MarqueeTextTest, EndMarkIsTheOnlyNulAtIndex1321) {
  EXPECT_EQ(MarqueeText[1321], 0);
  for (std::size_t i = 0; i < MarqueeTextSize; ++i) {
    if (i != 1321) {
      EXPECT_NE(MarqueeText[i], 0) << "at index " << i;
    }
  }
}

TEST(MarqueeTextTest, TrailingBlanksAreIndexes1322To1401) {
  for (std::size_t i = 1322; i <= 1401; ++i) {
    EXPECT_EQ(MarqueeText[i], ' ') << "at index " << i;
  }
}

TEST(MarqueeTextTest, TextEndsWithABlankAtIndex1320) {
  EXPECT_EQ(MarqueeText[1320], ' ');
  EXPECT_EQ(TextPart().size(), 1232u);
}

TEST(MarqueeTextTest, TextHoldsNoControlCharacters) {
  for (std::size_t i = 89; i <= 1320; ++i) {
    EXPECT_GE(MarqueeText[i], 0x20) << "at index " << i;
  }
}

TEST(MarqueeTextTest, OpensWithTheTwoSentencesSevenBlanksApart) {
  const std::string text = TextPart();
  ASSERT_EQ(text.compare(0, FirstSentence.size(), FirstSentence), 0);
  const std::size_t gap = FirstSentence.size();
  EXPECT_EQ(text.substr(gap, 7), std::string(7, ' '));
  EXPECT_EQ(text.compare(gap + 7, SecondSentence.size(), SecondSentence), 0);
  // exactly seven: the second sentence starts right after them
  EXPECT_NE(text[gap + 7], ' ');
}

TEST(MarqueeTextTest, InvitesToTheShellInTheMiddle) {
  const std::string text = TextPart();
  const std::size_t at = text.find(ShellSentence);
  ASSERT_NE(at, std::string::npos);
  EXPECT_GT(at, FirstSentence.size() + 7 + SecondSentence.size());
  EXPECT_LT(at + ShellSentence.size(), text.size() - 100);
}

TEST(MarqueeTextTest, NamesTheProductZev) {
  EXPECT_NE(TextPart().find("ZEV"), std::string::npos);
}

TEST(MarqueeTextTest, CyrillicPassageComesBeforeTheSmileys) {
  const std::string text = TextPart();
  const std::size_t smileys = text.find(";-) ;-) ;-)");
  ASSERT_NE(smileys, std::string::npos);
  std::size_t firstCyrillic = std::string::npos;
  std::size_t cyrillicCount = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      EXPECT_TRUE(IsCyrillicCp866(byte)) << "at text index " << i;
      if (firstCyrillic == std::string::npos) {
        firstCyrillic = i;
      }
      EXPECT_LT(i, smileys) << "Cyrillic after the smileys, text index " << i;
      ++cyrillicCount;
    }
  }
  EXPECT_GE(cyrillicCount, 20u);
  // English first: the Cyrillic passage starts after the shell sentence
  EXPECT_GT(firstCyrillic, text.find(ShellSentence));
}

TEST(MarqueeTextTest, SomeKnownCyrillicLettersAreInCodePage866) {
  // "ZEV маленький" is written in the closing passage: м = ACh, а = A0h,
  // л = ABh, е = A5h, н = ADh, ь = ECh, к = AAh, и = A8h, й = A9h.
  const std::string expected = "ZEV \xAC\xA0\xAB\xA5\xAD\xEC\xAA\xA8\xA9";
  EXPECT_NE(TextPart().find(expected), std::string::npos);
}

TEST(MarqueeTextTest, SmileysCloseTheText) {
  EXPECT_EQ(BlockBytes(1317, 1320), ";-) ");
  const std::string text = TextPart();
  const std::size_t smileys = text.find(";-) ;-) ;-)");
  ASSERT_NE(smileys, std::string::npos);
  // from the first smiley to the end there is nothing but smileys and blanks
  for (std::size_t i = smileys; i < text.size(); i += 4) {
    EXPECT_EQ(text.substr(i, 4), ";-) ") << "at text index " << i;
  }
}

TEST(MarqueeTextTest, BlankRunsBetweenSentencesAreAtMostAboutThirty) {
  const std::string text = TextPart();
  std::size_t run = 0;
  std::size_t longest = 0;
  for (char c : text) {
    run = (c == ' ') ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_LE(longest, 30u);
}

}  // namespace
