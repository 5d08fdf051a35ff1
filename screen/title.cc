/*
 * Times itself by the pauses after each small change to the screen cells. PlayTitle runs the
 * stages in order: scroll, fade the name in on row 12, scroll seven lines more so that it stands
 * on row 5 between the words on rows 4 and 6, wipe, lay out. Each stage builds on the cells and
 * the text attribute left by the one before, so the order matters.
 */
#include "screen/title.h"

#include "console/text_console.h"
#include "screen/direct_video.h"

namespace {

constexpr std::uint8_t BlueBackground = 0x10;
constexpr std::uint8_t TitleAttr = 0x17;   // light grey on blue
constexpr std::uint8_t BlackAttr = 0x07;   // light grey on black
constexpr std::uint8_t ShadowAttr = 0x08;  // dark grey on black
constexpr std::uint8_t CyanAttr = 0x30;    // black on cyan
constexpr std::uint8_t LabelAttr = 0x31;   // blue on cyan
constexpr std::uint8_t NameRow = 12;       // where the name fades in, before it moves up
constexpr char HorizontalLine = '\xC4';
constexpr char FullBlock = '\xDB';
constexpr char LowerHalfBlock = '\xDC';
constexpr char UpperHalfBlock = '\xDF';

struct RowClear {
  int Step;
  std::uint8_t Row;
};
// The rows outside the title box and the cyan area go black one after the other.
constexpr RowClear RowClears[] = {{10, 1}, {20, 2}, {30, 8}, {40, 9}, {60, 11}, {70, 24}, {80, 25}};

}  // namespace

static void FeedLines(int count) {
  // Line ends scroll the screen only from the bottom row; higher up they would just move the
  // cursor down.
  MoveCursor(1, 25);
  for (int i = 0; i < count; ++i) {
    WriteLineEnd();
    Pause(3);
  }
}

static void FadeLetter(std::uint8_t column, std::uint8_t row, char character) {
  for (int i = 1; i <= LetterFade[0]; ++i) {
    FastFill(column, row, 1, character, static_cast<std::uint8_t>(LetterFade[i] | BlueBackground));
    Pause(80);
  }
  Pause(300);
}

static void FadeDashes() {
  for (int i = 1; i <= DashFade[0]; ++i) {
    const auto attr = static_cast<std::uint8_t>(DashFade[i] | BlueBackground);
    FastFill(36, NameRow, 1, '-', attr);
    FastFill(44, NameRow, 1, '-', attr);
    Pause(80);
  }
  Pause(300);
}

static void FillRow(std::uint8_t row, std::uint8_t attr) {
  FastFill(1, row, 80, ' ', attr);
}

static void Wipe() {
  int barColumn = 30;
  // Row 12 leads and row 23 trails it by 11 columns, so the front needs 80 + 11 = 91 steps; at the
  // last one only row 23 is still on the screen, at column 80.
  for (int step = 1; step <= 91; ++step) {
    // The slanted front: the lower rows lag behind, so part of it lies off the screen.
    for (int row = 12; row <= 23; ++row) {
      const int column = step + 12 - row;
      if (column < 1 || column > 80) continue;
      FastFill(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row), 1, ' ', CyanAttr);
    }
    for (const RowClear& clear : RowClears) {
      if (clear.Step != step) continue;
      FillRow(clear.Row, BlackAttr);
      // The box's bottom shadow must follow the fill, which would erase it. The bars below move
      // outwards from columns 30 and 51 and never touch it.
      if (clear.Row == 8) FastFill(32, 8, 19, UpperHalfBlock, ShadowAttr);
    }
    // Odd steps clear one column on each side, from 30 and 51 at step 1 to 1 and 80 at step 59,
    // which leaves columns 31 to 50 for the box and its shadow.
    if (step % 2 == 1 && barColumn > 0) {
      for (std::uint8_t row = 3; row <= 8; ++row) {
        FastFill(static_cast<std::uint8_t>(barColumn), row, 1, ' ', BlackAttr);
        FastFill(static_cast<std::uint8_t>(81 - barColumn), row, 1, ' ', BlackAttr);
      }
      if (barColumn == 30) {
        for (std::uint8_t row = 4; row <= 7; ++row)
          FastFill(50, row, 1, FullBlock, ShadowAttr);
        FastFill(50, 3, 1, LowerHalfBlock, ShadowAttr);
      }
      --barColumn;
    }
    Pause(20);
  }
}

static void DrawLayout() {
  FastFill(1, 12, 80, HorizontalLine, CyanAttr);
  FastWrite(3, 12, "[ Installation ]", LabelAttr);
  FastWrite(56, 12, "[ Zev Area Roster 2.10 ]", LabelAttr);
  FastFill(4, 13, 14, '~', LabelAttr);
  FastFill(1, 23, 80, HorizontalLine, LabelAttr);
  FastWrite(62, 23, "Alt-O - DOS shell", LabelAttr);
  // Set after the drawing, because FastWrite counts from the window's corner.
  SetWindow(2, 14, 79, 22);
  SetTextAttr(CyanAttr);
}

void PlayTitle() {
  SetTextAttr(TitleAttr);
  FeedLines(25);
  FadeLetter(38, NameRow, 'Z');
  FadeLetter(40, NameRow, 'E');
  FadeLetter(42, NameRow, 'V');
  FadeDashes();
  FeedLines(7);
  FastWrite(39, 4, "The", TitleAttr);
  FastWrite(32, 6, "b e a u t i f u l", TitleAttr);
  Wipe();
  DrawLayout();
}
