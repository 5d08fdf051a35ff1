#include "tests/e2e/harness/vterm_cell.h"

#include <cstdint>

namespace {

// PC colour numbers against ANSI ones: blue and red trade places, and so do cyan and brown.
constexpr int PcFromAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

}  // namespace

void AppendUtf8(std::string& text, char32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

int PcColour(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
    return PcFromAnsi[colour.indexed.idx];
  }
  // The PC's own colours as a 256-colour terminal is given them.
  static constexpr int PcPalette[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                        240, 63, 83, 87, 203, 207, 227, 231};
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    for (int pc = 0; pc < 16; ++pc) {
      if (PcPalette[pc] == colour.indexed.idx) return pc;
    }
  }
  // And as a terminal that takes direct colour is given them.
  static constexpr std::uint32_t PcRgb[16] = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  if (VTERM_COLOR_IS_RGB(&colour)) {
    const std::uint32_t rgb = static_cast<std::uint32_t>(colour.rgb.red) << 16 |
                              static_cast<std::uint32_t>(colour.rgb.green) << 8 | colour.rgb.blue;
    for (int pc = 0; pc < 16; ++pc) {
      if (PcRgb[pc] == rgb) return pc;
    }
  }
  return -1;
}
