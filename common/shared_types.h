#pragma once
// Records shared by several subsystems.
#include <cstdint>

// Four attribute bytes of a dialog's colours.
struct ColorScheme {
  std::uint8_t Text;
  std::uint8_t Title;
  std::uint8_t Frame;
  std::uint8_t Highlight;
};

// The console's window corners (0-based, column in the low byte, row in the high byte),
// the cursor relative to that window (1-based) and the text attribute.
struct WindowState {
  std::uint16_t TopLeft;
  std::uint16_t BottomRight;
  std::uint8_t CursorX;
  std::uint8_t CursorY;
  std::uint8_t Attr;
};
