#include "screen/line_editor.h"

#include <algorithm>
#include <string>

#include "common/text_ops.h"
#include "console/key_codes.h"
#include "console/text_console.h"
#include "screen/direct_video.h"

namespace {

constexpr std::uint8_t FieldAttr = 0x17;
constexpr char Blank = ' ';
constexpr std::uint8_t Backspace = 8;

bool Printable(std::uint8_t code) {
  return (code >= 32 && code <= 175) || (code >= 224 && code <= 239);
}

// The working copy keeps its length: an insertion pushes its last character out, a deletion
// pulls a blank in at its end.
void InsertAt(std::string& work, std::size_t index, char c) {
  work.insert(work.begin() + static_cast<std::ptrdiff_t>(index), c);
  work.pop_back();
}

void DeleteAt(std::string& work, std::size_t index) {
  work.erase(work.begin() + static_cast<std::ptrdiff_t>(index));
  work.push_back(Blank);
}

}  // namespace

void EditLine(std::uint8_t column, std::uint8_t row, std::uint8_t width, Text79& text) {
  const std::uint8_t savedAttr = ReadCellAttr(column, row);
  const int fieldWidth = std::max<int>(width, 1);
  std::string work(text.View());
  if (work.size() < static_cast<std::size_t>(fieldWidth)) work.resize(fieldWidth, Blank);
  const std::size_t length = work.size();

  // Just after the trimmed text; a text that fills the field (or more) starts on its last
  // position, since the cursor never leaves the field.
  int p = static_cast<int>(std::max<std::size_t>(Trimmed(work).size(), 1)) + 1;
  p = std::min(p, fieldWidth);

  bool firstKey = true;
  if (KeyCode == KeyEnter) KeyCode = 0;

  do {
    FastWrite(column, row, work, FieldAttr);
    MoveCursor(column + p - 1, row);
    // A key left in KeyCode by the caller is the first key.
    if (!(firstKey && KeyCode != 0)) ReadKeyCode();

    const auto at = static_cast<std::size_t>(p - 1);
    if (ExtendedKey) {
      switch (KeyCode) {
        case CodeLeft:
          if (p > 1) --p;
          break;
        case CodeRight:
          if (p < fieldWidth) ++p;
          break;
        case CodeHome:
          p = 1;
          break;
        case CodeEnd:
          // The last position's own character is not looked at.
          p = fieldWidth;
          while (p > 1 && work[static_cast<std::size_t>(p - 2)] == Blank)
            --p;
          break;
        case CodeIns:
          InsertAt(work, at, Blank);
          break;
        case CodeDel:
          DeleteAt(work, at);
          break;
        case CodeCtrlEnd:
          std::fill(work.begin() + static_cast<std::ptrdiff_t>(at), work.begin() + fieldWidth,
                    Blank);
          break;
        default:
          // F3 and Ctrl-Left share codes with Enter and Esc but must not end the edit.
          KeyCode = 0;
          break;
      }
    } else if (Printable(KeyCode)) {
      if (firstKey) {
        std::fill(work.begin(), work.begin() + fieldWidth, Blank);
        p = 1;
      }
      InsertAt(work, static_cast<std::size_t>(p - 1), static_cast<char>(KeyCode));
      if (p < fieldWidth) ++p;
    } else if (KeyCode == Backspace) {
      if (p == fieldWidth && work[at] != Blank) {
        DeleteAt(work, at);
      } else {
        if (p > 1) --p;
        DeleteAt(work, static_cast<std::size_t>(p - 1));
      }
    }
    firstKey = false;
  } while (KeyCode != KeyEnter && KeyCode != KeyEsc);

  if (KeyCode != KeyEsc) {
    text = work;
    while (!text.empty() && text.back() == Blank && text.size() >= static_cast<std::size_t>(p)) {
      text.pop_back();
    }
  }
  FastFill(column, row, static_cast<std::uint8_t>(std::min<std::size_t>(length, 255)), Blank,
           savedAttr);
  FastWrite(column, row, text, savedAttr);
}
