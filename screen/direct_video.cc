#include "screen/direct_video.h"

#include <algorithm>

#include "console/text_console.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/video_memory.h"

namespace {

// Titles longer than this lose their tail before they are fitted to the frame.
constexpr std::size_t MaxTitle = 63;
constexpr std::size_t MaxRun = 255;

int WindowWidth() {
  return Console.Right - Console.Left + 1;
}
int WindowHeight() {
  return Console.Bottom - Console.Top + 1;
}

// Byte offset of a 0-based screen cell in the buffer the BIOS mode byte selects, with as many
// cells a row as the BIOS column count says; both are asked anew for every run.
std::size_t CellOffset(int column, int row) {
  return (static_cast<std::size_t>(row) * BiosVideo.Columns + static_cast<std::size_t>(column)) * 2;
}

// The CGA shows snow when the buffer is written during the display's scan, so a cell goes in
// only right after retrace begins, with the timer tick held off across that one store.
void WaitForRetraceStart() {
  while ((PortIn(CgaStatusPort) & 0x01) != 0) {
  }
  DisableInterrupts();
  while ((PortIn(CgaStatusPort) & 0x01) == 0) {
  }
}

void StoreCell(VideoBuffer& video, std::size_t at, std::uint8_t character, std::uint8_t attr) {
  if (at + 1 >= ScreenBytes) return;  // past the buffer: nothing there to change
  video.Set(at, character);
  video.Set(at + 1, attr);
}

void StoreCellSlowly(VideoBuffer& video, std::size_t at, std::uint8_t character,
                     std::uint8_t attr) {
  WaitForRetraceStart();
  StoreCell(video, at, character, attr);
  EnableInterrupts();
}

// Start offset and length of a run at a window-relative position, or false when nothing of it
// lies in the window.
bool PlaceRun(std::uint8_t column, std::uint8_t row, std::size_t length, std::size_t& at,
              std::size_t& count) {
  if (column == 0 || column > WindowWidth()) return false;
  if (row == 0 || row > WindowHeight()) return false;
  if (length == 0) return false;
  const int x = Console.Left + column - 1;
  const int y = Console.Top + row - 1;
  count = std::min({length, MaxRun, static_cast<std::size_t>(Console.Right - x + 1)});
  at = CellOffset(x, y);
  return true;
}

// The row walk moves exactly width cells per row and never more than WindowBytes in all, so a
// window whose corners have wrapped can't run past its save area.
template <typename MoveCell>
void WalkWindowRows(MoveCell moveCell) {
  const std::size_t width = static_cast<std::uint8_t>(Console.Right - Console.Left + 1);
  const std::size_t height = static_cast<std::uint8_t>(Console.Bottom - Console.Top + 1);
  const std::size_t limit = WindowBytes();
  std::size_t areaAt = 0;
  for (std::size_t y = 0; y < height; ++y) {
    const std::size_t rowAt = CellOffset(Console.Left, Console.Top + static_cast<int>(y));
    for (std::size_t x = 0; x < width; ++x) {
      if (areaAt + 2 > limit) return;
      moveCell(rowAt + x * 2, areaAt);
      areaAt += 2;
    }
  }
}

}  // namespace

void FastWrite(std::uint8_t column, std::uint8_t row, std::string_view text, std::uint8_t attr) {
  std::size_t at = 0;
  std::size_t count = 0;
  if (!PlaceRun(column, row, text.size(), at, count)) return;
  VideoBuffer& video = ActiveVideoBuffer();
  const bool slow = Console.SnowFlag != 0;
  for (std::size_t i = 0; i < count; ++i, at += 2) {
    const auto character = static_cast<std::uint8_t>(text[i]);
    if (slow) {
      StoreCellSlowly(video, at, character, attr);
    } else {
      StoreCell(video, at, character, attr);
    }
  }
}

void FastFill(std::uint8_t column, std::uint8_t row, std::uint8_t count, char character,
              std::uint8_t attr) {
  std::size_t at = 0;
  std::size_t cells = 0;
  if (!PlaceRun(column, row, count, at, cells)) return;
  VideoBuffer& video = ActiveVideoBuffer();
  const bool slow = Console.SnowFlag != 0;
  const auto code = static_cast<std::uint8_t>(character);
  for (std::size_t i = 0; i < cells; ++i, at += 2) {
    if (slow) {
      StoreCellSlowly(video, at, code, attr);
    } else {
      StoreCell(video, at, code, attr);
    }
  }
}

void SaveWindowArea(std::uint8_t* area) {
  VideoBuffer& video = ActiveVideoBuffer();
  const bool slow = Console.SnowFlag != 0;
  WalkWindowRows([&](std::size_t screenAt, std::size_t areaAt) {
    // Cells past the buffer read as zero bytes.
    const bool inside = screenAt + 1 < ScreenBytes;
    const std::uint8_t character = inside ? video.Get(screenAt) : 0;
    const std::uint8_t attr = inside ? video.Get(screenAt + 1) : 0;
    if (slow) WaitForRetraceStart();
    area[areaAt] = character;
    area[areaAt + 1] = attr;
    if (slow) EnableInterrupts();
  });
}

void RestoreWindowArea(const std::uint8_t* area) {
  VideoBuffer& video = ActiveVideoBuffer();
  const bool slow = Console.SnowFlag != 0;
  WalkWindowRows([&](std::size_t screenAt, std::size_t areaAt) {
    if (slow) {
      StoreCellSlowly(video, screenAt, area[areaAt], area[areaAt + 1]);
    } else {
      StoreCell(video, screenAt, area[areaAt], area[areaAt + 1]);
    }
  });
}

std::uint16_t WindowBytes() {
  const auto width = static_cast<std::uint8_t>(Console.Right - Console.Left + 1);
  const auto height = static_cast<std::uint8_t>(Console.Bottom - Console.Top + 1);
  return static_cast<std::uint16_t>(width * height * 2);
}

void DrawFrame(std::string_view title, const FrameChars& frame, std::uint8_t titleAttr,
               std::uint8_t frameAttr) {
  const int w = WindowWidth();
  const int h = WindowHeight();
  const auto width = static_cast<std::uint8_t>(w);
  const auto height = static_cast<std::uint8_t>(h);
  const auto edge = static_cast<std::uint8_t>(std::max(w - 2, 0));
  std::string_view shown = title.substr(0, std::min(title.size(), MaxTitle));
  shown = shown.substr(0, std::min(shown.size(), static_cast<std::size_t>(edge)));
  const auto ch = [&frame](int i) { return static_cast<char>(frame.Chars[i]); };

  FastFill(1, 1, 1, ch(0), frameAttr);
  FastFill(2, 1, edge, ch(1), frameAttr);
  FastFill(width, 1, 1, ch(2), frameAttr);
  const auto titleColumn = static_cast<std::uint8_t>((w - static_cast<int>(shown.size())) / 2 + 1);
  FastWrite(titleColumn, 1, shown, titleAttr);
  for (int i = 2; i <= h - 1; ++i) {
    FastFill(1, static_cast<std::uint8_t>(i), 1, ch(3), frameAttr);
    FastFill(width, static_cast<std::uint8_t>(i), 1, ch(4), frameAttr);
  }
  FastFill(1, height, 1, ch(5), frameAttr);
  FastFill(2, height, edge, ch(6), frameAttr);
  FastFill(width, height, 1, ch(7), frameAttr);

  ++Console.Left;
  ++Console.Top;
  --Console.Right;
  --Console.Bottom;
}

void GrowWindow() {
  --Console.Left;
  --Console.Top;
  ++Console.Right;
  ++Console.Bottom;
}

void SaveWindowState(WindowState& state) {
  state.TopLeft = static_cast<std::uint16_t>(Console.Left | (Console.Top << 8));
  state.BottomRight = static_cast<std::uint16_t>(Console.Right | (Console.Bottom << 8));
  state.CursorX = static_cast<std::uint8_t>(CursorColumn());
  state.CursorY = static_cast<std::uint8_t>(CursorRow());
  state.Attr = Console.TextAttr;
}

void RestoreWindowState(const WindowState& state) {
  Console.Left = static_cast<std::uint8_t>(state.TopLeft & 0xFF);
  Console.Top = static_cast<std::uint8_t>(state.TopLeft >> 8);
  Console.Right = static_cast<std::uint8_t>(state.BottomRight & 0xFF);
  Console.Bottom = static_cast<std::uint8_t>(state.BottomRight >> 8);
  MoveCursor(state.CursorX, state.CursorY);
  SetTextAttr(state.Attr);
}

// Always the colour buffer with 80-cell rows, whatever the mode: in mode 7 this reads the
// colour buffer's bytes, not what the monochrome display shows. Positions off the buffer
// read as 0.
std::uint8_t ReadCellAttr(std::uint8_t column, std::uint8_t row) {
  const long at = static_cast<long>(Console.Top + row - 1) * static_cast<long>(RowBytes) +
                  static_cast<long>(Console.Left + column - 1) * 2 + 1;
  if (at < 0 || at >= static_cast<long>(ScreenBytes)) return 0;
  return ColourBuffer.Get(static_cast<std::size_t>(at));
}
