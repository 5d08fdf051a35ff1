#pragma once
// Names in the operator's letters for tests: a UTF-8 text in the code page and back, by the C
// library's own converters (a witness independent of the installer's table), and locales set
// for one test.
#include <string>
#include <string_view>

// The text converted between two of the C library's character sets; throws when a character
// has no place in the other set.
std::string Converted(std::string_view text, const char* from, const char* to);
inline std::string Cp866Of(std::string_view utf8) {
  return Converted(utf8, "UTF-8", "CP866");
}
inline std::string Utf8Of(std::string_view cp866) {
  return Converted(cp866, "CP866", "UTF-8");
}

// Sets LC_CTYPE while it lives and puts the old one back.
struct LocaleForTest {
  explicit LocaleForTest(const char* name);
  ~LocaleForTest();
  LocaleForTest(const LocaleForTest&) = delete;
  LocaleForTest& operator=(const LocaleForTest&) = delete;
  std::string Old;
  bool Set = false;
};

// A ru_RU.KOI8-R locale built with localedef into a temporary directory, with LOCPATH there
// while it lives; Built is false where the machine cannot build it.
struct Koi8Locale {
  Koi8Locale();
  ~Koi8Locale();
  Koi8Locale(const Koi8Locale&) = delete;
  Koi8Locale& operator=(const Koi8Locale&) = delete;
  static constexpr const char* Name = "ru_RU.KOI8-R";
  std::string Directory;
  bool Built = false;
};
