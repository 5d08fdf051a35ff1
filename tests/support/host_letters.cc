/*
 * Converts test texts through iconv and switches the process's character locale for the length of
 * one object's life. Locale and LOCPATH belong to the whole process, so objects that change them
 * have to end in reverse order.
 */
#include "tests/support/host_letters.h"

#include <iconv.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

std::string Converted(std::string_view text, const char* from, const char* to) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error(std::string("no converter from ") + from + " to " + to);
  }
  std::string in(text);
  // Four bytes for each input byte cover the longest UTF-8 character, so converting between
  // one-byte sets and UTF-8 can't run out of room.
  std::string out(in.size() * 4 + 4, '\0');
  char* inAt = in.data();
  char* outAt = out.data();
  std::size_t inLeft = in.size();
  std::size_t outLeft = out.size();
  const std::size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1)) {
    throw std::runtime_error("\"" + std::string(text) + "\" has no form in " + to);
  }
  out.resize(out.size() - outLeft);
  return out;
}

LocaleForTest::LocaleForTest(const char* name) {
  // A null name only asks for the current locale. The answer is copied because a later setlocale
  // call may overwrite it.
  Old = std::setlocale(LC_CTYPE, nullptr);
  Set = std::setlocale(LC_CTYPE, name) != nullptr;
}

LocaleForTest::~LocaleForTest() {
  std::setlocale(LC_CTYPE, Old.c_str());
}

Koi8Locale::Koi8Locale() {
  char directory[] = "/tmp/zev-koi8-XXXXXX";
  if (mkdtemp(directory) == nullptr) return;
  Directory = directory;
  const std::string build =
      "localedef -i ru_RU -f KOI8-R " + Directory + "/" + Name + " >/dev/null 2>&1";
  Built = std::system(build.c_str()) == 0;
  setenv("LOCPATH", directory, 1);
}

Koi8Locale::~Koi8Locale() {
  unsetenv("LOCPATH");
  std::error_code ignored;
  if (!Directory.empty()) std::filesystem::remove_all(Directory, ignored);
}
