#pragma once
// A one-line text editor in a field of the screen.
#include <cstdint>

#include "common/bounded_text.h"

// Edits text in a field of width cells at a 1-based column and row of the console window,
// until Enter or Esc; KeyCode is 13 or 27 on return, and on Esc the text is unchanged. A key
// already in KeyCode (other than 13) is taken as the first key.
void EditLine(std::uint8_t column, std::uint8_t row, std::uint8_t width, Text79& text);
