/*
 * Reads characters and attributes back from text-mode video memory so that tests can check the
 * screen. Rows and whole dumps are put together from single cells found through Offset, while
 * snapshots copy the raw bytes for comparison.
 */
#include "tests/support/screen_probe.h"

#include <gtest/gtest.h>

#include "platform/pc/video_memory.h"

namespace {
// A cell is two bytes, the character and then its attribute. With 80 columns, column 3 of row 2
// lies at (80 + 2) * 2 = 164. The position is not checked.
std::size_t Offset(int column, int row) {
  return static_cast<std::size_t>((row - 1) * ScreenColumns + (column - 1)) * 2;
}
}  // namespace

char ScreenChar(int column, int row) {
  return static_cast<char>(ColourBuffer.Get(Offset(column, row)));
}

std::uint8_t ScreenAttr(int column, int row) {
  return ColourBuffer.Get(Offset(column, row) + 1);
}

std::string ScreenText(int column, int row, int length) {
  std::string text;
  // The text stops at the right edge: with 80 columns, 10 characters from column 78 give only 3.
  for (int i = 0; i < length && column + i <= ScreenColumns; ++i) {
    text += ScreenChar(column + i, row);
  }
  return text;
}

std::string ScreenRowText(int row) {
  std::string text = ScreenText(1, row, ScreenColumns);
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

std::string ScreenDump() {
  std::string dump;
  for (int row = 1; row <= ScreenRows; ++row) {
    dump += ScreenRowText(row);
    dump += '\n';
  }
  return dump;
}

ScreenSnapshot TakeScreenSnapshot(const VideoBuffer& video) {
  ScreenSnapshot snapshot{};
  for (std::size_t i = 0; i < ScreenBytes; ++i)
    snapshot[i] = video.Get(i);
  return snapshot;
}

void ExpectSameScreen(const ScreenSnapshot& expected, const ScreenSnapshot& actual) {
  for (std::size_t i = 0; i < ScreenBytes; ++i) {
    if (expected[i] != actual[i]) {
      // Byte 165, for example, is the attribute at column 3, row 2. Only the first difference is
      // reported, and the calling test goes on.
      ADD_FAILURE() << "screen column " << (i / 2) % 80 + 1 << ", row " << i / 160 + 1
                    << (i % 2 ? " attribute" : " character") << ": expected " << int(expected[i])
                    << ", got " << int(actual[i]);
      return;
    }
  }
}
