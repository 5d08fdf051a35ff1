#pragma once
// A one-line text editor in a field of the screen.
#include <cstdint>

#include "common/bounded_text.h"

// Edits text in a field of width cells at the 1-based screen column and row; returns when a
// key ends the edit, leaving that key in KeyCode and ExtendedKey.
void EditLine(std::uint8_t column, std::uint8_t row, std::uint8_t width, Text79& text);
