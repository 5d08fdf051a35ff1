// The colour buffer on the terminal: glyphs from the locale, PC colours on whatever the
// terminal has, only changed cells sent, and a notice while the terminal is too small. What
// is sent is composed by terminal_output.cc and goes out in one write an update.
#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/cp866_unicode.h"
#include "platform/host/terminal_state.h"

namespace {

// The notice for a terminal too small, in pieces it may be broken between: the size stays whole.
constexpr const char* SmallNotice[] = {"Please", "make",  "the",    "terminal",
                                       "at",     "least", "80 x 25"};

constexpr int MostShifted = 4;  // the running text moves one cell a step, a few when late

// A row whose cells from the first changed one on are the old ones moved left by a few (the
// running text) goes out as that many deleted characters and the new cells at the end: a
// fraction of the row. False when the row is not such a shift, or the terminal cannot.
bool ShiftRowLeft(int row, const std::array<std::uint16_t, ScreenColumns>& now) {
  if (!Terminal.DrawnValid || row == ScreenRows - 1) return false;  // the last row never
  const std::uint16_t* was = &Terminal.Drawn[static_cast<std::size_t>(row * ScreenColumns)];
  int first = 0;
  while (first < ScreenColumns && now[static_cast<std::size_t>(first)] == was[first])
    ++first;
  for (int by = 1; by <= MostShifted && ScreenColumns - first > 3 * by; ++by) {
    bool shifted = true;
    for (int column = first; shifted && column < ScreenColumns - by; ++column) {
      shifted = now[static_cast<std::size_t>(column)] == was[column + by];
    }
    if (!shifted) continue;
    OutputMoveTo(row, first);
    if (!OutputDeleteCharacters(by)) return false;
    OutputMoveTo(row, ScreenColumns - by);
    for (int column = ScreenColumns - by; column < ScreenColumns; ++column) {
      const std::uint16_t word = now[static_cast<std::size_t>(column)];
      OutputCell(static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8));
    }
    std::copy(now.begin(), now.end(),
              &Terminal.Drawn[static_cast<std::size_t>(row * ScreenColumns)]);
    return true;
  }
  return false;
}

// The changed cells of one row, each run of them after one cursor move. True when any cell
// changed.
bool DrawChangedCellsOfRow(int row) {
  std::array<std::uint16_t, ScreenColumns> now;
  for (int column = 0; column < ScreenColumns; ++column) {
    const std::size_t cell = static_cast<std::size_t>(row * ScreenColumns + column);
    now[static_cast<std::size_t>(column)] = static_cast<std::uint16_t>(
        ColourBuffer.Get(cell * 2) | (ColourBuffer.Get(cell * 2 + 1) << 8));
  }
  if (ShiftRowLeft(row, now)) return true;
  bool changed = false;
  bool inRun = false;
  for (int column = 0; column < ScreenColumns; ++column) {
    const std::size_t cell = static_cast<std::size_t>(row * ScreenColumns + column);
    const std::uint16_t word = now[static_cast<std::size_t>(column)];
    if (Terminal.DrawnValid && Terminal.Drawn[cell] == word) {
      inRun = false;
      continue;
    }
    Terminal.Drawn[cell] = word;
    if (!inRun) OutputMoveTo(row, column);
    OutputCell(static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8));
    inRun = true;
    changed = true;
  }
  return changed;
}

// The cursor where the PC has it, shown or hidden as it is there; true when that is news to
// the terminal. ncurses shows and hides it, so that it gives the cursor back whenever the
// terminal goes back to the shell.
bool PlaceCursor() {
  int column = 0;
  int row = 0;
  GetHardwareCursor(column, row);
  const bool onScreen = column >= 0 && column < ScreenColumns && row >= 0 && row < ScreenRows;
  bool changed = onScreen && OutputMoveTo(row, column);
  if (onScreen != Terminal.CursorShown) {
    Terminal.CursorShown = onScreen;
    changed = true;
  }
  return changed;
}

// Centred, and broken into as many lines as a narrow terminal needs, so that it reads whole.
void DrawSmallNotice() {
  std::vector<std::string> noticeRows(1, std::string());
  for (const char* piece : SmallNotice) {
    std::string& line = noticeRows.back();
    const std::size_t joined = line.size() + (line.empty() ? 0 : 1) + std::strlen(piece);
    if (!line.empty() && joined > static_cast<std::size_t>(COLS)) {
      noticeRows.emplace_back(piece);
    } else {
      // Appended in two steps: GCC 12 at -O3 takes a temporary string here for an overlap.
      if (!line.empty()) line += ' ';
      line += piece;
    }
  }
  const int count = static_cast<int>(noticeRows.size());
  const int top = LINES > count ? (LINES - count) / 2 : 0;
  for (int i = 0; i < count && top + i < LINES; ++i) {
    const std::string& line = noticeRows[static_cast<std::size_t>(i)];
    const int length = static_cast<int>(line.size());
    const int width = length < COLS ? length : COLS;
    OutputMoveTo(top + i, (COLS - width) / 2);
    OutputText(std::string_view(line).substr(0, static_cast<std::size_t>(width)));
  }
  Terminal.CursorShown = false;
  curs_set(0);
  FlushOutput();
}

// Hides the cursor before the cells are sent and shows it after, so that it never shows
// where it does not belong.
void SendUpdate() {
  const bool show = Terminal.CursorShown;
  if (!show) curs_set(0);
  FlushOutput();
  if (show) curs_set(1);
}

}  // namespace

bool TerminalCanDrawPicture() {
  const char* moveCursor = tigetstr("cup");
  return moveCursor != nullptr && moveCursor != reinterpret_cast<char*>(-1);
}

void SetUpDisplay() {
  Terminal.Glyphs = Cp866DisplayGlyphs();
  SetUpOutput();
}

void DrawChangedCells() {
  if (Terminal.FullRedrawDue) {
    ResizeAndRedraw();
    return;
  }
  if (Terminal.ChildScreen) {
    ShowChildScreenLocked();
    return;
  }
  if (Terminal.TooSmall) return;
  bool changed = !Terminal.DrawnValid;
  const bool wasShown = Terminal.CursorShown;
  // The tick presents 18 times a second and most of the time no cell is new: then only the
  // cursor is looked at, and otherwise only the rows that were written.
  if (ColourBuffer.TakeChanged() || !Terminal.DrawnValid) {
    for (int row = 0; row < ScreenRows; ++row) {
      if (ColourBuffer.TakeRowChanged(row) || !Terminal.DrawnValid) {
        if (DrawChangedCellsOfRow(row)) changed = true;
      }
    }
  }
  Terminal.DrawnValid = true;
  if (PlaceCursor()) changed = true;
  if (!changed) return;  // the tick presents often; most of the time nothing is new
  if (Terminal.CursorShown == wasShown) {
    FlushOutput();
  } else {
    SendUpdate();
  }
}

void RedrawEverything() {
  if (Terminal.ChildScreen) LeaveChildScreenLocked();
  Terminal.FullRedrawDue = false;
  const bool wasTooSmall = Terminal.TooSmall;
  Terminal.TooSmall = COLS < MinimumColumns || LINES < MinimumRows;
  if (wasTooSmall && !Terminal.TooSmall) {
    // What was typed at the notice is thrown away from this very moment on: what is still in
    // the terminal now, and (TypedAtNotice) what the program has read already.
    tcflush(STDIN_FILENO, TCIFLUSH);
    Terminal.TypedAtNotice = true;
  }
  Terminal.DrawnValid = false;
  OutputClear();  // the terminal's contents are unknown: every cell is sent
  if (Terminal.TooSmall) {
    DrawSmallNotice();
  } else {
    DrawChangedCells();
  }
}

void ResizeAndRedraw() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  // ncurses' own picture stays blank and up to date, so that it never paints over this one.
  wnoutrefresh(stdscr);
  doupdate();
  ForgetOutputState();
  RedrawEverything();
}

void ShowNormalCursorAndAttributes() {
  FlushOutput();
  curs_set(1);
  Terminal.CursorShown = true;
}

void ResendCursorVisibility() {
  const int shown = Terminal.CursorShown ? 1 : 0;
  curs_set(1 - shown);
  curs_set(shown);
}
