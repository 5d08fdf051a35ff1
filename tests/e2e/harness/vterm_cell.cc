#include "tests/e2e/harness/vterm_cell.h"

#include <cstdint>

#include "platform/pc/video_memory.h"

namespace {

// PC colour numbers against ANSI ones: blue and red trade places, and so do cyan and brown.
constexpr int PcFromAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

}  // namespace

int PcColour(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
    return PcFromAnsi[colour.indexed.idx];
  }
  // The PC's own colours as a 256-colour terminal is given them.
  static constexpr int PaletteEntry[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                           240, 63, 83, 87, 203, 207, 227, 231};
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    for (int pc = 0; pc < 16; ++pc) {
      if (PaletteEntry[pc] == colour.indexed.idx) return pc;
    }
  }
  // And as a terminal that takes direct colour is given them.
  if (VTERM_COLOR_IS_RGB(&colour)) {
    const std::uint32_t rgb = static_cast<std::uint32_t>(colour.rgb.red) << 16 |
                              static_cast<std::uint32_t>(colour.rgb.green) << 8 | colour.rgb.blue;
    for (int pc = 0; pc < 16; ++pc) {
      if (PcRgb[pc] == rgb) return pc;
    }
  }
  return -1;
}
