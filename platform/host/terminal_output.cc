// What a screen update says to the terminal: moves, colours and glyphs from terminfo, gathered
// in one buffer and sent in one write. ncurses keeps the modes, the keys and the switch of
// screens; the picture is painted here, because ncurses sends its output at every cursor move
// and spends more on an update than the tick may (see docs/performance.md). Every sequence is
// made once, when the terminal opens: the tick runs 18 times a second, mostly on cold caches.
#include <curses.h>
#include <poll.h>
#include <term.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "platform/host/terminal_state.h"
#include "platform/pc/video_memory.h"

namespace {

// PC colour numbers in ANSI order: the PC counts blue, green, red; ANSI red, green, blue.
constexpr int AnsiColour[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The PC's colours (00h, AAh and 55h steps, brown's green at 55h) as the nearest entries of a
// 256-colour palette's colour cube and grey ramp: the same in every theme, and blue on cyan
// as readable as on the PC.
constexpr int PaletteColour[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                   240, 63, 83, 87, 203, 207, 227, 231};

// A short sequence kept inline, so that a table of them is one run of memory.
struct Sequence {
  std::uint8_t Length = 0;
  char Bytes[23] = {};
  std::string_view View() const { return {Bytes, Length}; }
};

// What the terminal shows a cell in: colours (ANSI numbers, -1 for the terminal's own), and
// attributes.
struct Pen {
  int Foreground = -1;
  int Background = -1;
  bool Bold = false;
  bool Blink = false;
  bool Reverse = false;
  bool operator==(const Pen&) const = default;
};

struct Output {
  const char* Move = nullptr;  // cup, the one capability made anew for each use
  std::string Normal;          // the terminal's own colours and no attributes: op and sgr0
  std::string Bold;
  std::string Blink;
  std::string Reverse;
  std::string Clear;
  std::string DeleteCharacter;  // dch1, empty when the terminal has none
  std::array<Sequence, 16> Foreground{};
  std::array<Sequence, 16> Background{};
  std::array<Sequence, 256> Glyph{};  // each byte's glyph in the locale's encoding
  std::array<Sequence, ScreenRows * ScreenColumns> MoveWithin{};  // cup in the picture, as met
  bool ScrollsAtLastCell = false;  // automatic margins without the newline glitch
  std::string Pending;
  // Where the terminal's cursor stands and what it paints with; Row -1 when unknown (after a
  // write into the last column, where terminals differ).
  int Row = -1;
  int Column = -1;
  Pen Current;
  bool CurrentKnown = false;
};

Output Out;

const char* Capability(const char* name) {
  const char* text = tigetstr(name);
  return text == nullptr || text == reinterpret_cast<char*>(-1) ? nullptr : text;
}

std::string* Collecting = nullptr;

int CollectByte(int byte) {
  *Collecting += static_cast<char>(byte);
  return byte;
}

// A capability as tputs sends it: its padding delays taken out, or made into pad characters
// where the terminal needs them.
std::string Expanded(const char* capability) {
  std::string bytes;
  if (capability == nullptr) return bytes;
  Collecting = &bytes;
  tputs(capability, 1, CollectByte);
  Collecting = nullptr;
  return bytes;
}

Sequence Short(std::string_view bytes) {
  Sequence sequence;
  if (bytes.size() > sizeof sequence.Bytes) return sequence;  // none that long is kept
  sequence.Length = static_cast<std::uint8_t>(bytes.size());
  bytes.copy(sequence.Bytes, bytes.size());
  return sequence;
}

// The PC's colours on what the terminal has; the same rules the cells always had.
Pen PenFor(std::uint8_t attr) {
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  Pen pen;
  pen.Blink = (attr & 0x80) != 0;
  switch (Terminal.Colours) {
    case TerminalColours::PcDirect:
    case TerminalColours::PcPalette:
      pen.Foreground = foreground;  // the tables below hold each PC colour's own sequence
      pen.Background = background;
      break;
    case TerminalColours::Sixteen:
      pen.Foreground = AnsiColour[foreground];
      pen.Background = AnsiColour[background];
      break;
    case TerminalColours::EightWithBold:
      // Light grey on light grey only ever shows a blank or white text: black stands in.
      pen.Foreground = (foreground & 7) == 7 && background == 7 ? 0 : AnsiColour[foreground & 7];
      pen.Background = AnsiColour[background];
      pen.Bold = (foreground & 8) != 0;
      break;
    case TerminalColours::EightNearest: {
      int nearest = foreground == 8 ? 7 : foreground & 7;
      // A bright colour on its own dark one would vanish: black (on black, light grey) shows.
      if (foreground >= 8 && nearest == background) nearest = background == 0 ? 7 : 0;
      pen.Foreground = AnsiColour[nearest];
      pen.Background = AnsiColour[background];
      break;
    }
    case TerminalColours::Monochrome:
      // Light on dark stays plain and anything on a coloured ground is reversed, so windows
      // and bars stand out.
      pen.Reverse = background != 0;
      pen.Bold = (foreground & 8) != 0;
      break;
  }
  return pen;
}

void UseNormal() {
  Out.Pending += Out.Normal;
  Out.Current = Pen{};
  Out.CurrentKnown = true;
}

void UsePen(const Pen& pen) {
  if (Out.CurrentKnown && pen == Out.Current) return;
  const Pen& was = Out.Current;
  // An attribute is turned off only by going back to normal, colours with it.
  if (!Out.CurrentKnown || (was.Bold && !pen.Bold) || (was.Blink && !pen.Blink) ||
      (was.Reverse && !pen.Reverse)) {
    UseNormal();
  }
  const Pen from = Out.Current;
  if (pen.Bold && !from.Bold) Out.Pending += Out.Bold;
  if (pen.Blink && !from.Blink) Out.Pending += Out.Blink;
  if (pen.Reverse && !from.Reverse) Out.Pending += Out.Reverse;
  if (pen.Foreground >= 0 && pen.Foreground != from.Foreground) {
    Out.Pending += Out.Foreground[static_cast<std::size_t>(pen.Foreground)].View();
  }
  if (pen.Background >= 0 && pen.Background != from.Background) {
    Out.Pending += Out.Background[static_cast<std::size_t>(pen.Background)].View();
  }
  Out.Current = pen;
  Out.CurrentKnown = true;
}

bool WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd writable{STDOUT_FILENO, POLLOUT, 0};
      poll(&writable, 1, 100);
    } else {
      return false;  // the terminal is gone
    }
  }
  return true;
}

}  // namespace

// Direct colour where the terminal says it takes it: COLORTERM, which most emulators set, or
// terminfo's RGB or Tc flag. GNU screen passes COLORTERM on but does not take the sequences.
bool TakesDirectColour() {
  const char* type = termname();
  if (type != nullptr && std::strncmp(type, "screen", 6) == 0) return false;
  if (tigetflag("RGB") > 0 || tigetflag("Tc") > 0) return true;
  const char* colourTerm = std::getenv("COLORTERM");
  return colourTerm != nullptr &&
         (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);
}

std::string DirectColour(int layer, std::uint32_t rgb) {
  return "\x1b[" + std::to_string(layer) + ";2;" + std::to_string(rgb >> 16) + ";" +
         std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF) + "m";
}

void SetUpOutput() {
  Out.Move = Capability("cup");
  Out.Normal = Expanded(Capability("op")) + Expanded(Capability("sgr0"));
  Out.Bold = Expanded(Capability("bold"));
  Out.Blink = Expanded(Capability("blink"));
  Out.Reverse = Expanded(Capability("rev"));
  Out.Clear = Expanded(Capability("clear"));
  Out.DeleteCharacter = Expanded(Capability("dch1"));
  Out.ScrollsAtLastCell = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  const char* foreground = Capability("setaf");
  const char* background = Capability("setab");
  const int colours = tigetnum("colors");
  Terminal.Colours = TerminalColours::Monochrome;
  if (foreground != nullptr && background != nullptr && TakesDirectColour()) {
    Terminal.Colours = TerminalColours::PcDirect;
    for (std::size_t pc = 0; pc < 16; ++pc) {
      Out.Foreground[pc] = Short(DirectColour(38, PcRgb[pc]));
      Out.Background[pc] = Short(DirectColour(48, PcRgb[pc]));
    }
  } else if (foreground != nullptr && background != nullptr && colours >= 256) {
    Terminal.Colours = TerminalColours::PcPalette;
    for (std::size_t pc = 0; pc < 16; ++pc) {
      Out.Foreground[pc] = Short(Expanded(tiparm(foreground, PaletteColour[pc])));
      Out.Background[pc] = Short(Expanded(tiparm(background, PaletteColour[pc])));
    }
  } else if (foreground != nullptr && background != nullptr && colours >= 8) {
    const char* type = termname();
    const bool boldThickens = type != nullptr && std::strncmp(type, "mlterm", 6) == 0;
    Terminal.Colours = colours >= 16  ? TerminalColours::Sixteen
                       : boldThickens ? TerminalColours::EightNearest
                                      : TerminalColours::EightWithBold;
    for (int colour = 0; colour < (colours >= 16 ? 16 : 8); ++colour) {
      const auto at = static_cast<std::size_t>(colour);
      Out.Foreground[at] = Short(Expanded(tiparm(foreground, colour)));
      Out.Background[at] = Short(Expanded(tiparm(background, colour)));
    }
  }
  for (std::size_t ch = 0; ch < Out.Glyph.size(); ++ch) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t length = std::wcrtomb(bytes, Terminal.Glyphs[ch], &state);
    Out.Glyph[ch] = length == static_cast<std::size_t>(-1) ? Short("?") : Short({bytes, length});
  }
  Out.MoveWithin.fill(Sequence{});
  Out.Pending.clear();
  ForgetOutputState();
}

bool OutputMoveTo(int row, int column) {
  if (row == Out.Row && column == Out.Column) return false;
  const bool within = row >= 0 && row < ScreenRows && column >= 0 && column < ScreenColumns;
  if (!within) {
    Out.Pending += Expanded(tiparm(Out.Move, row, column));
  } else {
    Sequence& known = Out.MoveWithin[static_cast<std::size_t>(row * ScreenColumns + column)];
    if (known.Length == 0) known = Short(Expanded(tiparm(Out.Move, row, column)));
    if (known.Length != 0) {
      Out.Pending += known.View();
    } else {
      Out.Pending += Expanded(tiparm(Out.Move, row, column));
    }
  }
  Out.Row = row;
  Out.Column = column;
  return true;
}

void OutputCell(std::uint8_t character, std::uint8_t attr) {
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  const bool lastCell = Out.Row == LINES - 1 && Out.Column == COLS - 1;
  if (lastCell && Out.ScrollsAtLastCell) {
    Out.Row = -1;  // a glyph there would scroll the whole screen up: the cell stays as it is
    return;
  }
  UsePen(PenFor(attr));
  // Text in its own background colour is invisible, as on the PC, whatever the colours do.
  if (foreground == background) {
    Out.Pending += ' ';
  } else {
    Out.Pending += Out.Glyph[character].View();
  }
  if (++Out.Column >= COLS) Out.Row = -1;
}

bool OutputDeleteCharacters(int count) {
  if (Out.DeleteCharacter.empty() || Out.Row < 0) return false;
  // The blanks that come in at the right take the pen's background: the terminal's own.
  if (!Out.CurrentKnown || !(Out.Current == Pen{})) UseNormal();
  for (int i = 0; i < count; ++i)
    Out.Pending += Out.DeleteCharacter;
  return true;
}

void OutputText(std::string_view text) {
  if (!Out.CurrentKnown || !(Out.Current == Pen{})) UseNormal();
  Out.Pending += text;
  Out.Column += static_cast<int>(text.size());
  if (Out.Column >= COLS) Out.Row = -1;
}

void OutputClear() {
  UseNormal();
  if (!Out.Clear.empty()) {
    Out.Pending += Out.Clear;
    Out.Row = 0;
    Out.Column = 0;
    return;
  }
  // Without a clear capability, every row is overwritten with blanks.
  const std::string blanks(static_cast<std::size_t>(COLS > 0 ? COLS - 1 : 0), ' ');
  for (int row = 0; row < LINES; ++row) {
    OutputMoveTo(row, 0);
    OutputText(blanks);
  }
  OutputMoveTo(0, 0);
}

void OutputTeletype(char c, std::uint8_t attr) {
  Out.Row = -1;
  if (c == '\r' || c == '\n' || c == '\b') {  // a line feed alone: the program's modes keep it so
    Out.Pending += c;
    return;
  }
  if (c == '\a') return;
  UsePen(PenFor(attr));
  const bool hidden = (attr & 0x0F) == ((attr >> 4) & 0x07);
  Out.Pending += hidden ? std::string_view(" ") : Out.Glyph[static_cast<std::uint8_t>(c)].View();
}

void OutputNormal() {
  Out.CurrentKnown = false;
  UseNormal();
}

void ForgetOutputState() {
  Out.Row = -1;
  Out.Column = -1;
  Out.CurrentKnown = false;
}

bool FlushOutput() {
  if (Out.Pending.empty()) return false;
  // Every update ends in normal attributes and the terminal's own colours, so that whatever
  // comes next, a child program or the shell after a crash, starts from them.
  if (!Out.CurrentKnown || !(Out.Current == Pen{})) UseNormal();
  if (!WriteAll(Out.Pending)) ForgetOutputState();
  Out.Pending.clear();
  return true;
}
