#include "platform/host/cp866_unicode.h"

#include <climits>
#include <cwchar>

namespace {

bool IsVerticalLine(std::uint8_t ch) {
  return ch == 0xB3 || ch == 0xBA;
}
bool IsHorizontalLine(std::uint8_t ch) {
  return ch == 0xC4 || ch == 0xCD;
}
bool IsBlockOrShade(std::uint8_t ch) {
  return (ch >= 0xB0 && ch <= 0xB2) || (ch >= 0xDB && ch <= 0xDF) || ch == 0xFE;
}

}  // namespace

char Cp866StandIn(std::uint8_t ch) {
  if (ch == 0 || ch == 0xFF) return ' ';
  if (ch >= 0x20 && ch < 0x7F) return static_cast<char>(ch);
  if (IsVerticalLine(ch)) return '|';
  if (IsHorizontalLine(ch)) return '-';
  if (IsBlockOrShade(ch)) return '#';
  if (ch >= 0xB3 && ch <= 0xDA) return '+';  // every other frame piece is a corner or crossing
  return '?';
}

bool ShowableInLocale(char32_t code) {
  const auto wide = static_cast<wchar_t>(code);
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  if (std::wcrtomb(bytes, wide, &state) == static_cast<std::size_t>(-1)) return false;
  // wcwidth gives -1 for unprintable characters, 0 for combining ones and 2 for wide ones; these
  // would shift the rest of a screen row.
  return wcwidth(wide) == 1;
}

std::array<wchar_t, 256> Cp866DisplayGlyphs() {
  std::array<wchar_t, 256> glyphs{};
  for (int i = 0; i < 256; ++i) {
    const auto ch = static_cast<std::uint8_t>(i);
    const char32_t code = Cp866ToUnicode(ch);
    glyphs[ch] = ShowableInLocale(code) ? static_cast<wchar_t>(code)
                                        : static_cast<wchar_t>(Cp866StandIn(ch));
  }
  return glyphs;
}
