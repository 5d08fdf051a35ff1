#pragma once
// Pictures of the PC text screen: the colour buffer as an SVG image, for the README. Each cell
// is drawn as its background and its glyph in the foreground colour, on a grid of fixed cells,
// so the picture is exactly what the buffer holds whatever font the viewer has.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/video_memory.h"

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
