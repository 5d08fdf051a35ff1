#pragma once
// The PC character set (code page 866) against Unicode: what the terminal shows for each byte
// of video memory, and which byte a typed character stands for.
#include <array>
#include <cstdint>

// The glyph the PC shows for the byte: Cyrillic letters, frame lines, blocks and shades, and the
// symbols below 20h; character 0 shows as a blank.
char32_t Cp866ToUnicode(std::uint8_t ch);

// The byte of a typed character: ASCII stays itself, Cyrillic letters and the other characters
// of 80h to FFh become their byte. False for everything the code page lacks.
bool UnicodeToCp866(char32_t code, std::uint8_t& ch);

// A plain ASCII character for a terminal that cannot show the glyph: + for corners and
// crossings, - for horizontal lines, | for vertical lines, # for blocks and shades, ? otherwise.
char Cp866StandIn(std::uint8_t ch);

// Whether the current locale (LC_CTYPE) can put the character on a terminal in one cell.
bool ShowableInLocale(char32_t code);

// What to draw for every byte in the current locale: the glyph where it can be shown, the
// stand-in otherwise.
std::array<wchar_t, 256> Cp866DisplayGlyphs();
