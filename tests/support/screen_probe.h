#pragma once
// Reading the colour buffer back in tests, with 1-based screen columns and rows.
#include <array>
#include <cstdint>
#include <string>

#include "platform/pc/video_memory.h"

char ScreenChar(int column, int row);
std::uint8_t ScreenAttr(int column, int row);
// length characters from (column, row) on one row.
std::string ScreenText(int column, int row, int length);
// The whole row, trailing blanks removed.
std::string ScreenRowText(int row);
// The whole screen, rows joined by '\n', trailing blanks of each row removed: handy in failure
// messages.
std::string ScreenDump();

// Every byte of a video buffer, and a comparison that names the first cell that differs.
using ScreenSnapshot = std::array<std::uint8_t, ScreenBytes>;
ScreenSnapshot TakeScreenSnapshot(const VideoBuffer& video = ColourBuffer);
void ExpectSameScreen(const ScreenSnapshot& expected, const ScreenSnapshot& actual);
