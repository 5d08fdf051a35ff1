// MessageBox and ButtonDialog, the two dialogs built on the window stack.
#include <algorithm>
#include <array>
#include <string>

#include "common/bounded_text.h"
#include "common/text_ops.h"
#include "console/key_codes.h"
#include "console/text_console.h"
#include "screen/windows.h"

namespace {

constexpr std::size_t MaxLine = 70;
constexpr std::size_t MaxLabel = 15;
constexpr std::uint8_t ButtonRow = 3;

// The result is a view into the argument's own characters, so it may be used only while that text
// lives.
std::string_view Cut(std::string_view text, std::size_t length) {
  return text.substr(0, std::min(text.size(), length));
}

}  // namespace

// A box whose four lines are all empty still gets one (blank) row inside, so that its title
// and frame show.
void MessageBox(std::string_view title, std::string_view line1, std::string_view line2,
                std::string_view line3, std::string_view line4, std::uint8_t row, bool wait,
                ColorScheme scheme) {
  const std::array<std::string_view, 4> lines = {Cut(line1, MaxLine), Cut(line2, MaxLine),
                                                 Cut(line3, MaxLine), Cut(line4, MaxLine)};
  const ColorScheme caller = CurrentScheme;
  CurrentScheme = scheme;

  // Counts the non-empty lines; a line holding a single blank counts too, which is how
  // ButtonDialog gets a third row for its buttons.
  std::uint8_t height = 0;
  std::size_t longest = 0;
  for (std::string_view line : lines) {
    if (!line.empty()) ++height;
    longest = std::max(longest, line.size());
  }
  if (height == 0) height = 1;
  const auto width = static_cast<std::uint8_t>(longest + 2);

  OpenWindow(0, row, width, height, Cut(title, MaxLine), false);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    CenterLine(static_cast<std::uint8_t>(i + 1), lines[i]);
  }
  // Without the wait the window stays open on return, and the caller has to close it, as
  // ButtonDialog does.
  if (wait) {
    // Keys typed before the box appeared must not dismiss it unread.
    DiscardTypeAhead();
    WaitForKey();
    CloseWindow();
  }
  CurrentScheme = caller;
}

// A button string longer than both lines would put the row left of the window; it then starts
// at the window's first column.
std::uint8_t ButtonDialog(std::string_view title, std::string_view line1, std::string_view line2,
                          std::string_view buttons, std::uint8_t row, ColorScheme scheme) {
  const int cursorColumn = CursorColumn();
  const int cursorRow = CursorRow();
  const ColorScheme caller = CurrentScheme;
  CurrentScheme = scheme;

  const std::size_t widest = std::max(line1.size(), line2.size());
  // Centres the button string under the wider line: 40 characters of text and 10 of buttons give
  // (40 - 10) / 2 + 3 = 18.
  const int fromColumn = std::max(
      1, (static_cast<int>(widest) - static_cast<int>(std::min<std::size_t>(buttons.size(), 255))) /
                 2 +
             3);

  MessageBox(title, line1, line2, " ", "", row, false, scheme);

  // With no button string, the words of line2 serve as the labels.
  Text255 words = buttons.empty() ? line2 : buttons;
  std::array<Text255, 3> labels;
  for (Text255& label : labels) {
    const std::string word = CutFirstWord(words);
    // "Yes No" gives " Yes ", " No " and, for the missing third word, two bare blanks. A label of
    // size 2 therefore means no button.
    label = Cut(" " + word + " ", MaxLabel);
  }
  // The first button counts even when it has no word, so selected always has a valid range.
  int count = 1;
  if (labels[1].size() > 2) ++count;
  if (labels[2].size() > 2) ++count;
  const std::string allLabels = labels[0].Str() + labels[1].Str() + labels[2].Str();

  int selected = 1;
  do {
    // Repainting the whole row in the plain colour wipes the previous highlight before the new one
    // is drawn.
    FastWrite(static_cast<std::uint8_t>(fromColumn), ButtonRow, allLabels, CurrentScheme.Text);
    int labelColumn = fromColumn;
    // With " Yes " and " No " starting at column 18, the third label begins at 18 + 5 + 4 = 27.
    for (int i = 1; i < selected; ++i)
      labelColumn += static_cast<int>(labels[i - 1].size());
    const Text255& label = labels[selected - 1];
    FastWrite(static_cast<std::uint8_t>(labelColumn), ButtonRow, label, CurrentScheme.Highlight);
    MoveCursor(labelColumn + static_cast<int>(label.size()) - 1, ButtonRow);

    // KeyCode alone decides: F3 and Ctrl-Left end the dialog as Enter and Esc do.
    ReadKeyCode();
    switch (KeyCode) {
      case CodeHome:
        selected = 1;
        break;
      case CodeEnd:
        selected = count;
        break;
      case CodeLeft:
        selected = selected == 1 ? count : selected - 1;
        break;
      case CodeRight:
        selected = selected == count ? 1 : selected + 1;
        break;
      default:
        break;
    }
  } while (KeyCode != KeyEnter && KeyCode != KeyEsc);

  const auto result = static_cast<std::uint8_t>(KeyCode == KeyEsc ? 0 : selected);
  CurrentScheme = caller;
  CloseWindow();
  // The saved position belongs to the caller's window, so the dialog's window has to be closed
  // first.
  MoveCursor(cursorColumn, cursorRow);
  return result;
}
