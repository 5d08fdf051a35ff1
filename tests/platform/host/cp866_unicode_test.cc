/*
 * Checks the mapping between code page 866 bytes and Unicode in both directions, and the glyphs
 * chosen for display under different locales. The mapping is held against chosen pairs and against
 * the system's iconv, then characters are sent back to their bytes. What Cp866DisplayGlyphs
 * returns depends on the locale in force, so each display test keeps a LocaleForTest alive around
 * the call. Where the locale lacks a glyph, the ASCII character from Cp866StandIn is expected.
 */
#include "platform/host/cp866_unicode.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/host_letters.h"

namespace {

// Two digits are the least, not the most: 5 gives 05h, while the code 4E00 comes out whole as
// 4E00h.
std::string Hex(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value);
  return text;
}

TEST(Cp866Unicode, KnownBytesShowAsTheirGlyphs) {
  // Several rows sit on the edges of letter runs: capitals fill 80h to 9Fh, while the small
  // letters are split into A0h to AFh and E0h to EFh, with shades and frames between them.
  const struct {
    std::uint8_t Byte;
    char32_t Code;
  } cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x1A, U'\u2192'}, {0x41, U'A'},      {0x7F, U'\u2302'},
      {0x80, U'\u0410'}, {0x9F, U'\u042F'}, {0xA0, U'\u0430'}, {0xAF, U'\u043F'}, {0xB0, U'\u2591'},
      {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'},
      {0xDB, U'\u2588'}, {0xDF, U'\u2580'}, {0xE0, U'\u0440'}, {0xEF, U'\u044F'}, {0xF0, U'\u0401'},
      {0xF1, U'\u0451'}, {0xFC, U'\u2116'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.Byte));
    EXPECT_EQ(Cp866ToUnicode(c.Byte), c.Code);
  }
}

// The C library's own code page 866 converter is an independent witness for the printable
// range; below 20h it has control characters where the PC shows symbols.
TEST(Cp866Unicode, AgreesWithTheSystemConverterFrom20h) {
  iconv_t converter = iconv_open("UTF-32LE", "CP866");
  // iconv_open reports failure by -1 cast to its handle type, not by a null handle.
  if (converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP866 converter here";
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    // As DEL, 7Fh is a control character to the converter too, whereas the PC shows U+2302.
    if (byte == 0x7F) continue;
    SCOPED_TRACE(Hex(byte));
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4] = {};
    // iconv advances both pointers and lowers both counts, so all four are set anew for each byte.
    char* inAt = in;
    char* outAt = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    ASSERT_NE(iconv(converter, &inAt, &inLeft, &outAt, &outLeft), static_cast<std::size_t>(-1));
    // UTF-32LE fixes the byte order and writes no mark ahead, so the lowest byte comes first: 10
    // 04 00 00 joins to U+0410.
    const char32_t expected = out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24);
    EXPECT_EQ(Cp866ToUnicode(static_cast<std::uint8_t>(byte)), expected);
  }
  iconv_close(converter);
}

TEST(Cp866Unicode, TypedCharactersFindTheirByteBack) {
  // The way back works only if no two bytes of the range share a character. Byte 00h shows as a
  // blank just like 20h, and it lies outside the range.
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) continue;
    SCOPED_TRACE(Hex(byte));
    std::uint8_t back = 0;
    ASSERT_TRUE(UnicodeToCp866(Cp866ToUnicode(static_cast<std::uint8_t>(byte)), back));
    EXPECT_EQ(back, byte);
  }
}

TEST(Cp866Unicode, CharactersOutsideTheCodePageHaveNoByte) {
  // Besides letters and signs the page lacks, the list holds 0, 1Bh and 7Fh: control codes are
  // refused although bytes of those values exist.
  for (const char32_t code :
       {U'\0', U'\x1B', U'\x7F', U'\u00E9', U'\u0490', U'\u4E00', U'\u20AC'}) {
    SCOPED_TRACE(Hex(static_cast<int>(code)));
    std::uint8_t byte = 0x55;
    EXPECT_FALSE(UnicodeToCp866(code, byte));
  }
}

TEST(Cp866Unicode, StandInsFollowTheShapeOfTheGlyph) {
  const struct {
    std::uint8_t Byte;
    char StandIn;
  } cases[] = {
      {0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'}, {0xCD, '-'}, {0xC9, '+'}, {0xBB, '+'},
      {0xC8, '+'}, {0xBC, '+'}, {0xDA, '+'}, {0xBF, '+'}, {0xC0, '+'}, {0xD9, '+'},
      {0xC5, '+'}, {0xCE, '+'}, {0xB4, '+'}, {0xC3, '+'}, {0xB0, '#'}, {0xB1, '#'},
      {0xB2, '#'}, {0xDB, '#'}, {0xDC, '#'}, {0xDF, '#'}, {0xFE, '#'}, {0x80, '?'},
      {0xE0, '?'}, {0x01, '?'}, {0x00, ' '}, {'A', 'A'},  {'~', '~'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.Byte));
    EXPECT_EQ(Cp866StandIn(c.Byte), c.StandIn);
  }
  // The rows above are samples; this holds all 256 bytes to one rule, that the result is printable
  // ASCII.
  for (int byte = 0; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(Hex(byte));
    const char standIn = Cp866StandIn(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(standIn >= 0x20 && standIn < 0x7F);
  }
}

TEST(Cp866Unicode, AUtf8LocaleShowsEveryGlyphInOneCell) {
  LocaleForTest locale("C.UTF-8");
  if (!locale.Set) GTEST_SKIP() << "no C.UTF-8 locale here";
  const std::array<wchar_t, 256> glyphs = Cp866DisplayGlyphs();
  for (int byte = 0; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(Hex(byte));
    EXPECT_EQ(static_cast<char32_t>(glyphs[byte]), Cp866ToUnicode(static_cast<std::uint8_t>(byte)));
  }
}

TEST(Cp866Unicode, AnAsciiLocaleGetsStandInsAboveAscii) {
  LocaleForTest locale("C");
  // The C locale is present on any system, so failing to set it is an error here and not a reason
  // to skip.
  ASSERT_TRUE(locale.Set);
  const std::array<wchar_t, 256> glyphs = Cp866DisplayGlyphs();
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    EXPECT_EQ(glyphs[byte], static_cast<wchar_t>(byte)) << Hex(byte);
  }
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    EXPECT_EQ(glyphs[byte], static_cast<wchar_t>(Cp866StandIn(static_cast<std::uint8_t>(byte))))
        << Hex(byte);
  }
  EXPECT_FALSE(ShowableInLocale(U'\u2554'));
  EXPECT_TRUE(ShowableInLocale(U'Z'));
}

// A locale of another character set, built for the test: what it has is shown, the rest stood in.
TEST(Cp866Unicode, AKoi8LocaleShowsItsOwnCharactersAndStandsInForTheRest) {
  bool built = false;
  {
    // Declared before the locale that uses it, so it is destroyed after that one: the built files
    // outlast their use.
    Koi8Locale koi8;
    built = koi8.Built;
    LocaleForTest locale(Koi8Locale::Name);
    // Not being able to build the locale leads to a skip, but one that was built and does not load
    // is a failure.
    EXPECT_TRUE(locale.Set || !built) << "the built locale does not load";
    if (built && locale.Set) {
      const std::array<wchar_t, 256> glyphs = Cp866DisplayGlyphs();
      // C9h keeps its frame glyph here, where the C locale shows a plus. FCh is U+2116, which
      // KOI8-R does not have, so it becomes a question mark.
      const struct {
        std::uint8_t Byte;
        char32_t Shown;
      } cases[] = {
          {0x80, U'\u0410'}, {0xEF, U'\u044F'}, {0xF0, U'\u0401'}, {0xC9, U'\u2554'},
          {0xB5, U'\u2561'}, {0xB0, U'\u2591'}, {0xDB, U'\u2588'}, {'A', U'A'},
          {0xF2, U'?'},      {0xFC, U'?'},      {0x01, U'?'},      {0x7F, U'?'},
      };
      for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.Byte));
        EXPECT_EQ(static_cast<char32_t>(glyphs[c.Byte]), c.Shown);
      }
    }
  }
  if (!built) GTEST_SKIP() << "localedef cannot build a KOI8-R locale here";
}

}  // namespace
