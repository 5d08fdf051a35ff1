#pragma once
// The PC character set (code page 866) on the terminal: what it shows for each byte of video
// memory, and which byte a typed character stands for (the table itself is the PC's).
#include <array>
#include <cstdint>

#include "platform/pc/code_page.h"

// A plain ASCII character for a terminal that cannot show the glyph: + for corners and
// crossings, - for horizontal lines, | for vertical lines, # for blocks and shades, ? otherwise.
char Cp866StandIn(std::uint8_t ch);

// Whether the current locale (LC_CTYPE) can put the character on a terminal in one cell.
bool ShowableInLocale(char32_t code);

// What to draw for every byte in the current locale: the glyph where it can be shown, the
// stand-in otherwise.
std::array<wchar_t, 256> Cp866DisplayGlyphs();
