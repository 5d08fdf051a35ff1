// The crossing between the code page and the host's encoding: UTF-8 (and the C locale, whose
// names are taken as UTF-8), another locale's own set, and what does not fit.
#include "platform/dos/host_encoding.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/dos/dos_path.h"
#include "tests/support/host_letters.h"

namespace {

using namespace std::string_literals;

std::string Shown(const std::string& bytes) {
  std::string text;
  for (const unsigned char c : bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    text += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c))
                                  : std::string("\\x") + Digits[c >> 4] + Digits[c & 15];
  }
  return text;
}

// Host names in UTF-8 and what DOS reads of them.
struct Case {
  std::string Host;
  std::string Dos;
  bool Whole;
};

std::vector<Case> Utf8Cases() {
  return {
      {"ZEV.CTL", "ZEV.CTL", true},
      {"/tmp/Борд/Зев", Cp866Of("/tmp/Борд/Зев"), true},
      {"Ёлка, ёж, Її, Ўў, №1 °", Cp866Of("Ёлка, ёж, Її, Ўў, №1 °"), true},
      {"\x01\x1A\x7F", "\x01\x1A\x7F", true},
      {"/tmp/中/ZEV", "/tmp/\0/ZEV"s, false},
      {"a☺b", "a\0b"s, false},  // the PC's glyph for 01h, but no character of a name
      {"x\xFFy", "x\0y"s, false},
      {"\xC0\xAF", "\0\0"s, false},          // an overlong "/"
      {"\xED\xA0\x80", "\0\0\0"s, false},    // a surrogate
      {"\xD0", "\0"s, false},                // a cut sequence
      {"\xF0\x9F\x98\x80!", "\0!"s, false},  // beyond the code page, whole
  };
}

TEST(HostEncoding, Utf8AndTheCLocaleReadHostNamesAlike) {
  for (const char* locale : {"C.UTF-8", "C"}) {
    LocaleForTest set(locale);
    ASSERT_TRUE(set.Set) << locale;
    for (const Case& c : Utf8Cases()) {
      SCOPED_TRACE(std::string(locale) + ": " + Shown(c.Host));
      std::string dos;
      EXPECT_EQ(DosFromHost(c.Host, dos), c.Whole);
      EXPECT_EQ(Shown(dos), Shown(c.Dos));
      EXPECT_EQ(DosNameFits(dos), c.Whole);
      std::string host;
      if (c.Whole) {
        ASSERT_TRUE(HostFromDos(dos, host));
        EXPECT_EQ(Shown(host), Shown(c.Host)) << "given back byte for byte";
      }
    }
  }
}

// Every byte of a DOS name has one spelling on the host, and reads back as itself.
void ExpectEveryByteRoundTrips(const char* locale) {
  std::set<std::string> spellings;
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(std::string(locale) + ": byte " + std::to_string(byte));
    const std::string dos(1, static_cast<char>(byte));
    std::string host;
    if (!HostFromDos(dos, host)) {
      EXPECT_FALSE(DosNameFits(dos));
      continue;
    }
    EXPECT_TRUE(spellings.insert(host).second) << "two bytes spelled alike";
    std::string back;
    EXPECT_TRUE(DosFromHost(host, back));
    EXPECT_EQ(back, dos);
  }
}

TEST(HostEncoding, EveryByteRoundTripsInUtf8) {
  for (const char* locale : {"C.UTF-8", "C"}) {
    LocaleForTest set(locale);
    ASSERT_TRUE(set.Set) << locale;
    ExpectEveryByteRoundTrips(locale);
    std::string host;
    ASSERT_TRUE(HostFromDos(Cp866Of("Борд"), host));
    EXPECT_EQ(host, "Борд");
  }
}

// A locale of another set: names are in its bytes, and a letter it lacks names nothing.
TEST(HostEncoding, AnotherLocaleSpellsNamesInItsOwnSet) {
  Koi8Locale koi8;
  if (!koi8.Built) GTEST_SKIP() << "localedef cannot build a KOI8-R locale here";
  LocaleForTest set(Koi8Locale::Name);
  ASSERT_TRUE(set.Set);
  std::string host;
  ASSERT_TRUE(HostFromDos(Cp866Of("Борд/Зев"), host));
  EXPECT_EQ(Shown(host), Shown(Converted("Борд/Зев", "UTF-8", "KOI8-R")));
  std::string dos;
  EXPECT_TRUE(DosFromHost(host, dos));
  EXPECT_EQ(dos, Cp866Of("Борд/Зев"));
  // KOI8-R has no Ukrainian letters; the code page has no "≈" that KOI8-R has.
  EXPECT_FALSE(HostFromDos(Cp866Of("Єва"), host));
  EXPECT_FALSE(DosNameFits(Cp866Of("Єва")));
  EXPECT_FALSE(DosFromHost(Converted("a≈b", "UTF-8", "KOI8-R"), dos));
  EXPECT_EQ(dos, "a\0b"s);
  ExpectEveryByteRoundTrips(Koi8Locale::Name);
}

}  // namespace
