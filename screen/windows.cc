#include "screen/windows.h"

#include <algorithm>

#include "console/text_console.h"
#include "platform/dos/program_exit.h"
#include "platform/pc/video_memory.h"

ColorScheme CurrentScheme = {0x17, 0x1F, 0x1E, 0x16};
const ColorScheme AlertScheme = {0x4F, 0x4E, 0x47, 0x70};
const ColorScheme PromptScheme = {0x71, 0x1F, 0x70, 0x30};
const FrameChars DoubleFrame = {{0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC}};
const std::uint8_t ShadowMap[16] = {0x00, 0x01, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08,
                                    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};

WindowStackState WindowStack = {};

namespace {

constexpr int MaxWindows = 10;

// The saved rectangle (the outer box plus the shadow's two columns and one row), 1-based
// screen corners, for the inside that OpenWindow was asked for.
bool SavedRectangleFits(int column, int row, int width, int height, bool padded) {
  if (width < 1 || height < 1) return false;
  const int sideMargin = padded ? 2 : 0;
  const int topMargin = padded ? 1 : 0;
  const int x1 = column - 1 - sideMargin;
  const int y1 = row - 1 - topMargin;
  const int x2 = column + width - 1 + 1 + sideMargin + 2;
  const int y2 = row + height - 1 + 1 + topMargin + 1;
  return x1 >= 1 && y1 >= 1 && x2 <= ScreenColumns && y2 <= ScreenRows;
}

void ShadeCell(int column, int row) {
  const long at = static_cast<long>(row) * static_cast<long>(RowBytes) + column * 2L + 1;
  if (at < 0 || at >= static_cast<long>(ScreenBytes)) return;
  const auto offset = static_cast<std::size_t>(at);
  ColourBuffer.Set(offset, ShadowMap[ColourBuffer.Get(offset) & 0x0F]);
}

}  // namespace

// The stack's stops end the program at once; the installer's own clean-up (timer hook, start
// screen, start directory) does not run first, only the platform's return of the terminal.
void OpenWindow(std::uint8_t column, std::uint8_t row, std::uint8_t width, std::uint8_t height,
                std::string_view title, bool padded) {
  if (WindowStack.WindowCount >= MaxWindows) EndProgram(0);
  WindowStackEntry& entry = WindowStack.Entries[WindowStack.WindowCount];
  ++WindowStack.WindowCount;
  SaveWindowState(entry.State);
  entry.Padded = padded;
  entry.SavedArea.reset();

  int x = column;
  int y = row;
  if (x == 0) x = 40 - width / 2;
  if (y == 0) y = 12 - height / 2;
  if (padded) ++y;
  // A window whose saved rectangle would leave the screen is kept on the stack without a save
  // area and draws nothing: screen, console window, cursor and attribute stay as they are, and
  // CloseWindow only brings back the state recorded above.
  if (!SavedRectangleFits(x, y, width, height, padded)) return;

  SetWindow(x, y, x + width - 1, y + height - 1);
  SetTextAttr(CurrentScheme.Text);
  GrowWindow();
  if (padded) {
    Console.Left = static_cast<std::uint8_t>(Console.Left - 2);
    Console.Top = static_cast<std::uint8_t>(Console.Top - 1);
    Console.Right = static_cast<std::uint8_t>(Console.Right + 2);
    Console.Bottom = static_cast<std::uint8_t>(Console.Bottom + 1);
  }
  Console.Right = static_cast<std::uint8_t>(Console.Right + 2);
  Console.Bottom = static_cast<std::uint8_t>(Console.Bottom + 1);

  entry.SavedArea = GetMem(WindowBytes());
  if (entry.SavedArea) SaveWindowArea(entry.SavedArea.get());
  DropShadow();
  ClearWindow();
  if (padded) {
    Console.Left = static_cast<std::uint8_t>(Console.Left + 2);
    Console.Top = static_cast<std::uint8_t>(Console.Top + 1);
    Console.Right = static_cast<std::uint8_t>(Console.Right - 2);
    Console.Bottom = static_cast<std::uint8_t>(Console.Bottom - 1);
  }
  DrawFrame(title, DoubleFrame, CurrentScheme.Title, CurrentScheme.Frame);
  MoveCursor(1, 1);
}

void CloseWindow() {
  if (WindowStack.WindowCount == 0) EndProgram(0);
  WindowStackEntry& entry = WindowStack.Entries[WindowStack.WindowCount - 1];
  if (entry.SavedArea) {
    GrowWindow();
    Console.Right = static_cast<std::uint8_t>(Console.Right + 2);
    Console.Bottom = static_cast<std::uint8_t>(Console.Bottom + 1);
    if (entry.Padded) {
      Console.Right = static_cast<std::uint8_t>(Console.Right + 2);
      Console.Bottom = static_cast<std::uint8_t>(Console.Bottom + 1);
      Console.Left = static_cast<std::uint8_t>(Console.Left - 2);
      Console.Top = static_cast<std::uint8_t>(Console.Top - 1);
    }
    RestoreWindowArea(entry.SavedArea.get());
    entry.SavedArea.reset();
  }
  RestoreWindowState(entry.State);
  --WindowStack.WindowCount;
}

// The colour buffer is the only one shaded. On a monochrome display (mode 7) there is no
// shadow: the shaded cells would be in a buffer nobody sees and that CloseWindow doesn't
// restore. The window still shrinks to the outer box.
void DropShadow() {
  const int left = Console.Left;
  const int top = Console.Top;
  const int right = Console.Right - 2;
  const int bottom = Console.Bottom - 1;
  if (BiosVideo.VideoMode != 7) {
    for (int y = top + 1; y <= bottom + 1; ++y) {
      ShadeCell(right + 2, y);
      ShadeCell(right + 1, y);
    }
    if (right - left + 1 >= 3) {
      for (int x = right; x >= left + 2; --x)
        ShadeCell(x, bottom + 1);
    }
  }
  Console.Right = static_cast<std::uint8_t>(Console.Right - 2);
  Console.Bottom = static_cast<std::uint8_t>(Console.Bottom - 1);
}

void CenterLine(std::uint8_t row, std::string_view text) {
  const int width = Console.Right - Console.Left + 1;
  const auto length = static_cast<int>(std::min<std::size_t>(text.size(), 255));
  int column = 1;
  if (length < width) column = width / 2 + 1 - length / 2;
  FastWrite(static_cast<std::uint8_t>(column), row,
            text.substr(0, static_cast<std::size_t>(length)), CurrentScheme.Text);
}
