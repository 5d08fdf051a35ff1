#pragma once
// The text console: a window over the 80 x 25 screen with a cursor and a text attribute, the
// keyboard with its two-byte extended keys, and pauses. Output goes into the colour buffer
// (the monochrome one in mode 7) and is on the display before the next pause or key wait.
#include <cstdint>
#include <string_view>

// A text mode with more than 25 rows is told apart from the plain mode by this flag.
inline constexpr std::uint16_t ModeWithManyRows = 0x100;

struct ConsoleState {
  // Window corners, 0-based screen coordinates, inclusive.
  std::uint8_t Left = 0;
  std::uint8_t Top = 0;
  std::uint8_t Right = 79;
  std::uint8_t Bottom = 24;
  // Cursor, 0-based screen coordinates.
  std::uint8_t CursorColumn = 0;
  std::uint8_t CursorRow = 0;
  std::uint8_t TextAttr = 0x07;
  std::uint8_t StartAttr = 0x07;  // found under the cursor at start, blink bit cleared
  std::uint16_t StartMode = 3;    // 3 is 80 x 25 colour text; see ModeWithManyRows
  std::uint8_t SnowFlag = 0;      // nonzero for a CGA; no display here is one
  std::uint8_t PendingScan = 0;   // second byte of a half-read extended key
  bool HasPendingScan = false;
};
extern ConsoleState Console;

// Takes the console up on the machine as found: mode, start attribute, window the whole
// screen, cursor where it stands.
void StartConsole();

// 1-based screen corners, inclusive; ignored when they do not describe a rectangle on the
// screen, otherwise the cursor goes to the window's column 1, row 1.
void SetWindow(int x1, int y1, int x2, int y2);
// 1-based, relative to the window; ignored outside it.
void MoveCursor(int x, int y);
int CursorColumn();
int CursorRow();
void ClearWindow();
void ClearToEndOfLine();
void SetTextAttr(std::uint8_t attr);
void WriteChar(char c);
void WriteText(std::string_view text);
void WriteNumber(long value);
void WriteLineEnd();  // carriage return, line feed

void Pause(unsigned ms);
bool KeyWaiting();
// A plain key's character; an extended key gives 0 and then its scan code; Ctrl-Break and
// (once the break check is off) Ctrl-C give 3.
char ReadKey();

// Sets a text mode: clears the screen, the window becomes the whole screen and the text
// attribute the start attribute.
void SetTextMode(std::uint16_t mode);
std::uint16_t ActualMode();
// Ctrl-Break (and Ctrl-C) end the program through the console until this is switched off.
void SetBreakCheck(bool on);
