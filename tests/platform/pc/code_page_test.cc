// The code page as text: each byte one character and back, the C library's converter as the
// witness; the glyphs the PC draws for control bytes are no characters of a name.
#include "platform/pc/code_page.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/host_letters.h"

namespace {

TEST(CodePage, EveryByteIsOneCharacterOfTextAndBack) {
  std::set<char32_t> seen;
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const auto ch = static_cast<std::uint8_t>(byte);
    const char32_t code = Cp866TextChar(ch);
    std::uint8_t back = 0;
    ASSERT_TRUE(Cp866TextByte(code, back));
    EXPECT_EQ(back, ch);
    EXPECT_TRUE(seen.insert(code).second) << "two bytes for one character";
    // The C library reads the byte as the same character.
    const std::string utf32 = Converted(std::string(1, static_cast<char>(ch)), "CP866", "UTF-32LE");
    ASSERT_EQ(utf32.size(), 4u);
    char32_t witness = 0;
    for (int i = 3; i >= 0; --i)
      witness = (witness << 8) | static_cast<unsigned char>(utf32[static_cast<std::size_t>(i)]);
    EXPECT_EQ(code, witness);
    if (byte >= 0x20 && byte != 0x7F) {
      EXPECT_EQ(code, Cp866ToUnicode(ch));  // the glyph the screen shows
    }
  }
}

TEST(CodePage, CharactersOutsideTheTextOfTheCodePageHaveNoByte) {
  // The PC draws these for 01h, 1Ah and 7Fh, but in a name those bytes are control characters.
  for (const char32_t code : {U'\u263A', U'\u2192', U'\u2302', U'\u4E2D', U'\u00E9', U'\u0490',
                              U'\U0001F600', U'\uFFFD'}) {
    SCOPED_TRACE(static_cast<unsigned>(code));
    std::uint8_t byte = 0;
    EXPECT_FALSE(Cp866TextByte(code, byte));
  }
}

}  // namespace
