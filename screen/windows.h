#pragma once
// Framed windows kept on a stack of saved screen areas, their shadows, and the two dialogs
// built on them: a message box and a row of buttons.
#include <cstdint>
#include <string_view>

#include "common/shared_types.h"
#include "platform/dos/heap.h"
#include "screen/direct_video.h"

// The scheme new windows are drawn in; starts as 17h, 1Fh, 1Eh, 16h.
extern ColorScheme CurrentScheme;
extern const ColorScheme AlertScheme;
extern const ColorScheme PromptScheme;
extern const FrameChars DoubleFrame;
// A shadowed cell's new attribute, indexed by the low nibble of its old one.
extern const std::uint8_t ShadowMap[16];

struct WindowStackEntry {
  bool Padded;
  HeapBlock SavedArea;
  WindowState State;
};
// Entries[0] is window 1, the first opened; Entries[WindowCount - 1] is the top one.
struct WindowStackState {
  std::uint8_t WindowCount;
  WindowStackEntry Entries[10];
};
extern WindowStackState WindowStack;

// Column and row are the 1-based screen position of the inside's top-left cell (0 centres it),
// width and height the inside's size; the frame goes round the inside. A padded window keeps
// a blank margin of two columns and one row outside its frame. The inside becomes the console
// window until CloseWindow.
void OpenWindow(std::uint8_t column, std::uint8_t row, std::uint8_t width, std::uint8_t height,
                std::string_view title, bool padded);
void CloseWindow();
// Called with the saved rectangle as the console window: shades the two columns right of the
// outer box and the row below it, then shrinks the window to the outer box.
void DropShadow();
// Writes text centred on a row of the current window (row 1-based, window-relative).
void CenterLine(std::uint8_t row, std::string_view text);

void MessageBox(std::string_view title, std::string_view line1, std::string_view line2,
                std::string_view line3, std::string_view line4, std::uint8_t row, bool wait,
                ColorScheme scheme);
// Returns the chosen button's number from 1, or 0 for Esc.
std::uint8_t ButtonDialog(std::string_view title, std::string_view line1, std::string_view line2,
                          std::string_view buttons, std::uint8_t row, ColorScheme scheme);
