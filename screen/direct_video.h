#pragma once
// Writing straight into video memory, bypassing the console: runs of text and fills, saving
// and restoring the console window's rectangle, frames, and the console's window state.
#include <cstdint>
#include <string_view>

#include "common/shared_types.h"

// Frame characters: top-left, top, top-right, left, right, bottom-left, bottom, bottom-right.
struct FrameChars {
  std::uint8_t Chars[8];
};

// Column and row are 1-based and relative to the console window; a run starting outside the
// window writes nothing, and a run is cut at the window's right edge.
void FastWrite(std::uint8_t column, std::uint8_t row, std::string_view text, std::uint8_t attr);
void FastFill(std::uint8_t column, std::uint8_t row, std::uint8_t count, char character,
              std::uint8_t attr);

// The console window's rectangle, row by row, character and attribute per cell.
void SaveWindowArea(std::uint8_t* area);
void RestoreWindowArea(const std::uint8_t* area);
// The size of that rectangle in bytes.
std::uint16_t WindowBytes();

// Draws a frame on the console window's border, the title centred in its top edge, then
// shrinks the window to the inside of the frame.
void DrawFrame(std::string_view title, const FrameChars& frame, std::uint8_t titleAttr,
               std::uint8_t frameAttr);
// Grows the window by one cell on each side, undoing the shrink of DrawFrame.
void GrowWindow();

void SaveWindowState(WindowState& state);
void RestoreWindowState(const WindowState& state);

// The attribute of a cell of the colour buffer (80-cell rows), at a 1-based position relative
// to the console window, without clipping.
std::uint8_t ReadCellAttr(std::uint8_t column, std::uint8_t row);
