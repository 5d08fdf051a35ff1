#pragma once
// Pictures of the PC text screen: the colour buffer as an SVG image, for the README. Each cell
// is drawn as its background and its glyph in the foreground colour, on a grid of fixed cells,
// so the picture is exactly what the buffer holds whatever font the viewer has.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/video_memory.h"

// The 16 colours of the PC's text modes as 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> PcPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

inline constexpr int SvgCellWidth = 9;
inline constexpr int SvgCellHeight = 16;

// 80 x 25 cells as the colour buffer lays them out: character byte, then attribute byte.
using ScreenCells = std::array<std::uint8_t, ScreenBytes>;

// A copy of the colour buffer as it stands now.
ScreenCells CopyColourScreen();

// The SVG document of the cells; title becomes the picture's accessible name. The blink bit
// shows as a steady character, as the screen looks half of the time.
std::string ScreenSvg(const ScreenCells& cells, std::string_view title);

// "#RRGGBB" of a PC colour number 0 to 15.
std::string PcColourHex(int colour);
