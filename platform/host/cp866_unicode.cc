#include "platform/host/cp866_unicode.h"

#include <climits>
#include <cwchar>

namespace {

// Bytes 00h to 1Fh as the PC draws them (0 is blank) and 7Fh, then 80h to FFh.
constexpr char16_t LowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
constexpr char16_t House = 0x2302;  // 7F

constexpr char16_t HighGlyphs[128] = {
    // 80 to AF: capital letters, then small letters a to p.
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8
    // B0 to DF: shades, frame lines and blocks.
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    // E0 to EF: small letters r to ya; F0 to FF: the extra letters and symbols.
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8
};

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

char32_t Cp866ToUnicode(std::uint8_t ch) {
  if (ch < 0x20) return LowGlyphs[ch];
  if (ch == 0x7F) return House;
  if (ch < 0x80) return ch;
  return HighGlyphs[ch - 0x80];
}

bool UnicodeToCp866(char32_t code, std::uint8_t& ch) {
  if (code >= 0x20 && code < 0x7F) {
    ch = static_cast<std::uint8_t>(code);
    return true;
  }
  if (code < 0x80) return false;
  for (int i = 0; i < 128; ++i) {
    if (HighGlyphs[i] == code) {
      ch = static_cast<std::uint8_t>(0x80 + i);
      return true;
    }
  }
  return false;
}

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
