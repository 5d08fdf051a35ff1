/*
 * Keeps a text cursor inside a window over video memory and reads keys one at a time. The state
 * lives in Console, in 0-based screen coordinates, while callers pass and receive 1-based window
 * positions. Text, numbers and line ends all go through WriteChar, which stores the cell, moves or
 * wraps the cursor, scrolls if needed and then updates the hardware cursor. StartConsole has to
 * run first, since it resets Console and records the start attribute that SetTextMode later brings
 * back.
 */
#include "console/text_console.h"

#include <csignal>
#include <string>

#include "platform/dos/break_flag.h"
#include "platform/dos/program_exit.h"
#include "platform/pc/host_hooks.h"
#include "platform/pc/keyboard_buffer.h"
#include "platform/pc/video_memory.h"

ConsoleState Console;

namespace {

constexpr std::uint16_t CtrlBreakWord = 0x0000;
constexpr std::uint8_t CtrlC = 0x03;

// Each cell takes two bytes, character then attribute. With 80 columns, column 5 of row 2 lies at
// (2 * 80 + 5) * 2 = 330.
std::size_t CellOffset(int column, int row) {
  return (static_cast<std::size_t>(row) * BiosVideo.Columns + static_cast<std::size_t>(column)) * 2;
}

void StoreCell(int column, int row, char c, std::uint8_t attr) {
  VideoBuffer& video = ActiveVideoBuffer();
  const std::size_t at = CellOffset(column, row);
  // A cell whose attribute byte would fall beyond the screen is dropped whole, so no half cell is
  // written.
  if (at + 1 >= ScreenBytes) return;
  video.Set(at, static_cast<std::uint8_t>(c));
  video.Set(at + 1, attr);
}

void ShowCursor() {
  SetHardwareCursor(Console.CursorColumn, Console.CursorRow);
}

void BlankRow(int row, int fromColumn) {
  for (int x = fromColumn; x <= Console.Right; ++x)
    StoreCell(x, row, ' ', Console.TextAttr);
}

// Rows are copied from the top down, so each is read before the next step overwrites it. In a
// one-row window nothing is copied and the row is just blanked.
void ScrollWindowUp() {
  VideoBuffer& video = ActiveVideoBuffer();
  for (int y = Console.Top; y < Console.Bottom; ++y) {
    for (int x = Console.Left; x <= Console.Right; ++x) {
      const std::size_t to = CellOffset(x, y);
      const std::size_t from = CellOffset(x, y + 1);
      if (from + 1 >= ScreenBytes) continue;
      video.Set(to, video.Get(from));
      video.Set(to + 1, video.Get(from + 1));
    }
  }
  BlankRow(Console.Bottom, Console.Left);
}

void LineFeed() {
  if (Console.CursorRow < Console.Bottom) {
    ++Console.CursorRow;
  } else {
    ScrollWindowUp();
  }
}

// Until the break check is off, Ctrl-Break and Ctrl-C end the program the way an interrupt
// from the keyboard ends a Linux program.
void CheckBreak() {
  if (!DosBreak.Check || KeyboardEmpty()) return;
  // Peeking leaves an ordinary key in the buffer for the read that follows.
  const std::uint16_t word = PeekKeyWord();
  if (word == CtrlBreakWord || (word & 0xFF) == CtrlC) {
    ClearKeyboard();
    // 130 is 128 plus the number of SIGINT, 2, as a shell reports such an end.
    throw ProgramExit{130, SIGINT, {}};
  }
}

// Mode 3 with 50 rows gives 0x103, so StartUp's comparison with 3 fails and the screen is set back
// to 25 rows.
std::uint16_t ModeFromBios() {
  const std::uint8_t mode = BiosVideo.VideoMode;
  if (mode <= 3 || mode == 7) {
    return BiosVideo.Rows > ScreenRows ? static_cast<std::uint16_t>(mode | ModeWithManyRows) : mode;
  }
  return mode;
}

}  // namespace

void StartConsole() {
  Console = ConsoleState{};
  const std::uint8_t mode = BiosVideo.VideoMode;
  if (!(mode <= 3 || mode == 7)) {
    // A graphics mode found at start gives way to colour text.
    BiosVideo.VideoMode = 3;
    BiosVideo.Rows = ScreenRows;
    ClearVideo(ColourBuffer, 0x07);
  }
  Console.StartMode = ModeFromBios();
  int column = 0;
  int row = 0;
  GetHardwareCursor(column, row);
  // Column and row are checked separately: a cursor at column 10 of row 40 starts at column 10 of
  // row 0.
  Console.CursorColumn = static_cast<std::uint8_t>(column < ScreenColumns ? column : 0);
  Console.CursorRow = static_cast<std::uint8_t>(row < ScreenRows ? row : 0);
  const std::size_t at = CellOffset(Console.CursorColumn, Console.CursorRow) + 1;
  Console.StartAttr = static_cast<std::uint8_t>(ActiveVideoBuffer().Get(at) & 0x7F);
  Console.TextAttr = Console.StartAttr;
  Console.SnowFlag = 0;  // no display on this host is a CGA
  ShowCursor();
}

void SetWindow(int x1, int y1, int x2, int y2) {
  // Checked before any field changes, so a refused call leaves the old window and cursor in force.
  if (x1 > x2 || y1 > y2 || x1 < 1 || y1 < 1 || x2 > ScreenColumns || y2 > ScreenRows) return;
  Console.Left = static_cast<std::uint8_t>(x1 - 1);
  Console.Top = static_cast<std::uint8_t>(y1 - 1);
  Console.Right = static_cast<std::uint8_t>(x2 - 1);
  Console.Bottom = static_cast<std::uint8_t>(y2 - 1);
  Console.CursorColumn = Console.Left;
  Console.CursorRow = Console.Top;
  ShowCursor();
}

void MoveCursor(int x, int y) {
  // In the window set by SetWindow(2, 14, 79, 22), position 1, 1 becomes screen column 1, row 13.
  const int column = Console.Left + x - 1;
  const int row = Console.Top + y - 1;
  if (x < 1 || y < 1 || column > Console.Right || row > Console.Bottom) return;
  Console.CursorColumn = static_cast<std::uint8_t>(column);
  Console.CursorRow = static_cast<std::uint8_t>(row);
  ShowCursor();
}

int CursorColumn() {
  return Console.CursorColumn - Console.Left + 1;
}
int CursorRow() {
  return Console.CursorRow - Console.Top + 1;
}

void ClearWindow() {
  for (int y = Console.Top; y <= Console.Bottom; ++y)
    BlankRow(y, Console.Left);
  Console.CursorColumn = Console.Left;
  Console.CursorRow = Console.Top;
  ShowCursor();
}

void ClearToEndOfLine() {
  BlankRow(Console.CursorRow, Console.CursorColumn);
}

void SetTextAttr(std::uint8_t attr) {
  Console.TextAttr = attr;
}

void WriteChar(char c) {
  TeletypeOutput(c, Console.TextAttr);
  switch (c) {
    case '\r':
      // A carriage return keeps the row and a line feed keeps the column, which is why
      // WriteLineEnd sends both.
      Console.CursorColumn = Console.Left;
      break;
    case '\n':
      LineFeed();
      break;
    case '\b':
      // Stops at the window's left edge and erases nothing.
      if (Console.CursorColumn > Console.Left) --Console.CursorColumn;
      break;
    case '\a':
      break;  // the installer never rings the bell
    default:
      StoreCell(Console.CursorColumn, Console.CursorRow, c, Console.TextAttr);
      if (Console.CursorColumn < Console.Right) {
        ++Console.CursorColumn;
      } else {
        // The wrap comes as soon as the last column is filled, so a row written to its full width
        // and then ended with WriteLineEnd moves down twice. Filling the bottom right cell scrolls
        // the window.
        Console.CursorColumn = Console.Left;
        LineFeed();
      }
  }
  ShowCursor();
}

void WriteText(std::string_view text) {
  for (char c : text)
    WriteChar(c);
}

void WriteNumber(long value) {
  WriteText(std::to_string(value));
}

void WriteLineEnd() {
  WriteChar('\r');
  WriteChar('\n');
}

void Pause(unsigned ms) {
  HostPause(ms);
}

bool KeyWaiting() {
  // The second half of an extended key is no longer in the keyboard buffer, so it has to be
  // reported from here.
  if (Console.HasPendingScan) return true;
  const bool available = BiosKeyAvailable();
  CheckBreak();
  return available;
}

char ReadKey() {
  if (Console.HasPendingScan) {
    Console.HasPendingScan = false;
    return static_cast<char>(Console.PendingScan);
  }
  // CheckBreak passes over an empty buffer, so the wait comes first and the key that ends it is
  // checked too.
  if (KeyboardEmpty()) WaitForHostKey();
  CheckBreak();
  const std::uint16_t word = BiosReadKey();
  // Reached only with the break check off. Without this case the zero low byte would be taken for
  // an extended key.
  if (word == CtrlBreakWord) return CtrlC;
  const auto character = static_cast<std::uint8_t>(word & 0xFF);
  // A word of 0x4800 returns 0 now and 0x48 on the next call, which takes nothing from the buffer.
  if (character == 0) {
    Console.PendingScan = static_cast<std::uint8_t>(word >> 8);
    Console.HasPendingScan = true;
  }
  return static_cast<char>(character);
}

void SetTextMode(std::uint16_t mode) {
  BiosVideo.VideoMode = static_cast<std::uint8_t>(mode & 0xFF);
  BiosVideo.Rows = ScreenRows;
  BiosVideo.Columns = ScreenColumns;
  Console.Left = 0;
  Console.Top = 0;
  Console.Right = ScreenColumns - 1;
  Console.Bottom = ScreenRows - 1;
  // The window and attribute are set before ClearWindow, which blanks with both.
  Console.TextAttr = Console.StartAttr;
  ClearWindow();
}

std::uint16_t ActualMode() {
  return ModeFromBios();
}

void SetBreakCheck(bool on) {
  DosBreak.Check = on;
}
