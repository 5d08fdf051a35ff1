#include "platform/dos/host_encoding.h"

#include <langinfo.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "common/utf8.h"
#include "platform/pc/code_page.h"

namespace {

static_assert(sizeof(wchar_t) >= 4, "the locale's wide characters are Unicode code points");

// The C library names plain ASCII so; every other locale names its set as it is.
bool HostTakesUtf8() {
  const char* set = nl_langinfo(CODESET);
  return set == nullptr || std::strcmp(set, "UTF-8") == 0 ||
         std::strcmp(set, "ANSI_X3.4-1968") == 0 || std::strcmp(set, "ASCII") == 0;
}

// The code point at text[at], and how many bytes it takes; 0 bytes for anything but the
// shortest form of a code point (stray continuation bytes, overlong forms, surrogates, cut
// sequences), so that one name has only one spelling.
std::size_t TakeUtf8(std::string_view text, std::size_t at, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// The character at text[at] in the locale's own encoding, and its length; 0 when the bytes
// there are none of its characters.
std::size_t TakeLocale(std::string_view text, std::size_t at, char32_t& code) {
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
  if (length == 0) {  // the zero byte itself
    code = 0;
    return 1;
  }
  if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) return 0;
  code = static_cast<char32_t>(wide);
  return length;
}

}  // namespace

bool HostFromDos(std::string_view dos, std::string& host) {
  host.clear();
  const bool utf8 = HostTakesUtf8();
  for (const char byte : dos) {
    const char32_t code = Cp866TextChar(static_cast<std::uint8_t>(byte));
    if (utf8) {
      AppendUtf8(host, code);
      continue;
    }
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(code), &state);
    if (length == static_cast<std::size_t>(-1)) return false;
    host.append(bytes, length);
  }
  return true;
}

bool DosFromHost(std::string_view host, std::string& dos) {
  dos.clear();
  const bool utf8 = HostTakesUtf8();
  bool whole = true;
  std::size_t at = 0;
  while (at < host.size()) {
    char32_t code = 0;
    const std::size_t length = utf8 ? TakeUtf8(host, at, code) : TakeLocale(host, at, code);
    std::uint8_t byte = 0;
    if (length == 0 || !Cp866TextByte(code, byte)) {
      whole = false;
      byte = 0;
    }
    dos += static_cast<char>(byte);
    at += length == 0 ? 1 : length;
  }
  return whole;
}
