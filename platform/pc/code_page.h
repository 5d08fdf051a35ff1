#pragma once
// The PC's character set, code page 866, against Unicode: the one table for what the screen
// shows, what a typed character stands for, and how names and values cross to the host.
#include <cstdint>

// The glyph the PC shows for the byte: Cyrillic letters, frame lines, blocks and shades, and the
// symbols below 20h; character 0 shows as a blank.
char32_t Cp866ToUnicode(std::uint8_t ch);

// The byte of a typed character: ASCII stays itself, Cyrillic letters and the other characters
// of 80h to FFh become their byte. False for everything the code page lacks.
bool UnicodeToCp866(char32_t code, std::uint8_t& ch);

// The same pair for text rather than glyphs: the bytes below 80h are the ASCII characters they
// are in a name or a value, control characters included, so that each byte has exactly one
// character and back.
char32_t Cp866TextChar(std::uint8_t ch);
bool Cp866TextByte(char32_t code, std::uint8_t& ch);
