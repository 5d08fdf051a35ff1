// The colour buffer on the terminal: glyphs from the locale, PC colours on whatever the
// terminal has, only changed cells sent, and a notice while the terminal is too small.
#include <curses.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/cp866_unicode.h"
#include "platform/host/terminal_state.h"

namespace {

// PC colour numbers in ANSI order: the PC counts blue, green, red; ANSI red, green, blue.
constexpr short AnsiColour[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The notice for a terminal too small, in pieces it may be broken between: the size stays whole.
constexpr const char* SmallNotice[] = {"Please", "make",  "the",    "terminal",
                                       "at",     "least", "80 x 25"};

// Pair 0 is the terminal's own default colours, so the combinations count from 1. Eight
// colours give 64 combinations, one more than an 8-colour terminal's 63 free pairs: light
// grey on light grey, which only ever shows a blank or white text there, borrows black's pair.
short PairFor(int foreground, int background) {
  switch (Terminal.Colours) {
    case TerminalColours::Sixteen:
      return static_cast<short>(1 + background * 16 + foreground);
    case TerminalColours::EightWithBold:
      if ((foreground & 7) == 7 && background == 7) foreground = 0;
      return static_cast<short>(1 + background * 8 + (foreground & 7));
    case TerminalColours::Monochrome:
      break;
  }
  return 0;
}

attr_t StyleFor(std::uint8_t attr) {
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  attr_t style = (attr & 0x80) ? A_BLINK : A_NORMAL;
  switch (Terminal.Colours) {
    case TerminalColours::Sixteen:
      break;
    case TerminalColours::EightWithBold:
      if (foreground & 8) style |= A_BOLD;
      break;
    case TerminalColours::Monochrome:
      // Light on dark stays plain and anything on a coloured ground is reversed, so windows
      // and bars stand out.
      if (background != 0) style |= A_REVERSE;
      if (foreground & 8) style |= A_BOLD;
      break;
  }
  return style;
}

cchar_t CellFor(std::uint8_t character, std::uint8_t attr) {
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  // Text in its own background colour is invisible, as on the PC, whatever the pairs do.
  const wchar_t glyph = foreground == background ? L' ' : Terminal.Glyphs[character];
  const wchar_t text[2] = {glyph, L'\0'};
  cchar_t cell;
  setcchar(&cell, text, StyleFor(attr), PairFor(foreground, background), nullptr);
  return cell;
}

// The changed cells of one row, each run of them handed to ncurses in one call. True when
// any cell changed.
bool DrawChangedCellsOfRow(int row) {
  std::array<cchar_t, ScreenColumns> run;
  int runStart = 0;
  int runLength = 0;
  bool changed = false;
  for (int column = 0; column <= ScreenColumns; ++column) {
    bool differs = false;
    if (column < ScreenColumns) {
      const std::size_t cell = static_cast<std::size_t>(row * ScreenColumns + column);
      const std::uint8_t character = ColourBuffer.Get(cell * 2);
      const std::uint8_t attr = ColourBuffer.Get(cell * 2 + 1);
      const auto word = static_cast<std::uint16_t>(character | (attr << 8));
      differs = !Terminal.DrawnValid || Terminal.Drawn[cell] != word;
      if (differs) {
        Terminal.Drawn[cell] = word;
        if (runLength == 0) runStart = column;
        run[static_cast<std::size_t>(runLength++)] = CellFor(character, attr);
      }
    }
    if (!differs && runLength > 0) {
      mvwadd_wchnstr(stdscr, row, runStart, run.data(), runLength);
      runLength = 0;
      changed = true;
    }
  }
  return changed;
}

// True when the cursor moved or appeared or vanished.
bool PlaceCursor() {
  int column = 0;
  int row = 0;
  GetHardwareCursor(column, row);
  const bool onScreen = column >= 0 && column < ScreenColumns && row >= 0 && row < ScreenRows;
  bool changed = false;
  if (onScreen && (getcury(stdscr) != row || getcurx(stdscr) != column)) {
    wmove(stdscr, row, column);
    changed = true;
  }
  if (onScreen != Terminal.CursorShown) {
    curs_set(onScreen ? 1 : 0);
    Terminal.CursorShown = onScreen;
    changed = true;
  }
  return changed;
}

// Centred, and broken into as many lines as a narrow terminal needs, so that it reads whole.
void DrawSmallNotice() {
  curs_set(0);
  Terminal.CursorShown = false;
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
    mvwaddnstr(stdscr, top + i, (COLS - width) / 2, line.c_str(), width);
  }
  wnoutrefresh(stdscr);
  doupdate();
}

}  // namespace

// ncurses sends what it holds at every cursor move until its screen has once been through
// endwin() and back; from then on a screen update reaches the terminal in one write. The
// round trip is made as the terminal opens, before anything is drawn, with endwin()'s output
// (the way back to the main screen, among other things) sent nowhere: the terminal sees the
// switch to the alternate screen only. Without /dev/null nothing is settled, and an update
// takes a few writes.
void SettleScreenOutput() {
  const int terminal = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (terminal >= 0 && nowhere >= 0 && dup2(nowhere, STDOUT_FILENO) >= 0) {
    endwin();
    dup2(terminal, STDOUT_FILENO);
    doupdate();
  }
  if (nowhere >= 0) close(nowhere);
  if (terminal >= 0) close(terminal);
}

bool TerminalCanDrawPicture() {
  const char* moveCursor = tigetstr("cup");
  return moveCursor != nullptr && moveCursor != reinterpret_cast<char*>(-1);
}

void SetUpDisplay() {
  Terminal.Glyphs = Cp866DisplayGlyphs();
  Terminal.Colours = TerminalColours::Monochrome;
  if (!has_colors() || start_color() == ERR) return;
  // The terminal's own colours for "normal": every update ends by going back to normal, which
  // takes 14 bytes to the terminal's defaults and took 24 to white on black.
  use_default_colors();
  if (COLORS >= 16 && COLOR_PAIRS > 8 * 16) {
    Terminal.Colours = TerminalColours::Sixteen;
    for (int background = 0; background < 8; ++background) {
      for (int foreground = 0; foreground < 16; ++foreground) {
        init_pair(PairFor(foreground, background), AnsiColour[foreground], AnsiColour[background]);
      }
    }
  } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
    Terminal.Colours = TerminalColours::EightWithBold;
    for (int background = 0; background < 8; ++background) {
      for (int foreground = 0; foreground < 8; ++foreground) {
        if (foreground == 7 && background == 7) continue;
        init_pair(PairFor(foreground, background), AnsiColour[foreground], AnsiColour[background]);
      }
    }
  }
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
  // Drawing moves ncurses' cursor, so the cursor is placed after the cells.
  if (PlaceCursor()) changed = true;
  if (!changed) return;  // the tick presents often; most of the time nothing is new
  wnoutrefresh(stdscr);
  doupdate();
}

void RedrawEverything() {
  if (Terminal.ChildScreen) LeaveChildScreenLocked();
  Terminal.FullRedrawDue = false;
  Terminal.TooSmall = COLS < MinimumColumns || LINES < MinimumRows;
  Terminal.DrawnValid = false;
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  clearok(curscr, TRUE);  // the terminal's contents are unknown: send every cell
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
  RedrawEverything();
}

void ShowNormalCursorAndAttributes() {
  curs_set(1);
  Terminal.CursorShown = true;
  vid_attr(A_NORMAL, 0, nullptr);
  doupdate();
}

void PutCellAttributes(std::uint8_t attr, int (*out)(int)) {
  vid_puts(StyleFor(attr), PairFor(attr & 0x0F, (attr >> 4) & 0x07), nullptr, out);
}
