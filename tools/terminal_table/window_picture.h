#pragma once
// A terminal's window as the X server shows it: taken, measured and kept as PNG.
#include <cstdint>
#include <string>
#include <vector>

struct WindowPicture {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;  // 0xRRGGBB, row by row
};

// The window (an X id in decimal) on display; false with why when it cannot be read.
bool TakeWindowPicture(const std::string& display, const std::string& window,
                       WindowPicture& picture, std::string& why);
bool SavePng(const WindowPicture& picture, const std::string& path);

// The colour most pixels have.
std::uint32_t CommonestColour(const WindowPicture& picture);
// The contrast ratio of two sRGB colours, from their relative luminance (1 to 21).
double ContrastRatio(std::uint32_t one, std::uint32_t other);
