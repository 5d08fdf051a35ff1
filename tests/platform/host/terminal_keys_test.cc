#include "platform/host/terminal_keys.h"

#include <curses.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Decoded {
  bool Known = false;
  int Character = -1;
  int Scan = -1;
};

Decoded Decode(int key, bool isKeyCode, bool altPrefix) {
  std::uint8_t ch = 0xEE;
  std::uint8_t scan = 0xEE;
  Decoded result;
  result.Known = DecodeTerminalKey(key, isKeyCode, altPrefix, ch, scan);
  if (result.Known) {
    result.Character = ch;
    result.Scan = scan;
  }
  return result;
}

struct KeyCase {
  const char* Name;
  int Key;
  int Character;  // -1: the decoder must refuse the key
  int Scan;
};

std::string Describe(const KeyCase& c) {
  char text[80];
  std::snprintf(text, sizeof text, "%s (key %d)", c.Name, c.Key);
  return text;
}

void ExpectCases(const std::vector<KeyCase>& cases, bool isKeyCode, bool altPrefix) {
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(Describe(c));
    const Decoded got = Decode(c.Key, isKeyCode, altPrefix);
    if (c.Character < 0) {
      EXPECT_FALSE(got.Known);
      continue;
    }
    ASSERT_TRUE(got.Known);
    EXPECT_EQ(got.Character, c.Character);
    EXPECT_EQ(got.Scan, c.Scan);
  }
}

TEST(TerminalKeys, NcursesKeyCodesBecomeExtendedPcKeys) {
  ExpectCases(
      {
          {"Up", KEY_UP, 0, 0x48},
          {"Down", KEY_DOWN, 0, 0x50},
          {"Left", KEY_LEFT, 0, 0x4B},
          {"Right", KEY_RIGHT, 0, 0x4D},
          {"Home", KEY_HOME, 0, 0x47},
          {"End", KEY_END, 0, 0x4F},
          {"PgUp", KEY_PPAGE, 0, 0x49},
          {"PgDn", KEY_NPAGE, 0, 0x51},
          {"Ins", KEY_IC, 0, 0x52},
          {"Del", KEY_DC, 0, 0x53},
          {"keypad Home", KEY_A1, 0, 0x47},
          {"keypad PgDn", KEY_C3, 0, 0x51},
          {"Shift-Left reads as Left", KEY_SLEFT, 0, 0x4B},
          {"Shift-Up reads as Up", KEY_SR, 0, 0x48},
          {"F1", KEY_F(1), 0, 0x3B},
          {"F5", KEY_F(5), 0, 0x3F},
          {"F9", KEY_F(9), 0, 0x43},
          {"F10", KEY_F(10), 0, 0x44},
          {"F11", KEY_F(11), 0, 0x85},
          {"F12", KEY_F(12), 0, 0x86},
          {"Shift-F1", KEY_F(13), 0, 0x54},
          {"Shift-F5", KEY_F(17), 0, 0x58},
          {"Shift-F7", KEY_F(19), 0, 0x5A},
          {"Shift-F8", KEY_F(20), 0, 0x5B},
          {"Shift-F10", KEY_F(22), 0, 0x5D},
          {"Ctrl-F1", KEY_F(25), 0, 0x5E},
          {"Ctrl-F10", KEY_F(34), 0, 0x67},
          {"Alt-F1", KEY_F(49), 0, 0x68},
          {"Alt-F3", KEY_F(51), 0, 0x6A},
          {"Alt-F7", KEY_F(55), 0, 0x6E},
          {"Alt-F10", KEY_F(58), 0, 0x71},
          {"Enter", KEY_ENTER, 0x0D, 0x1C},
          {"Backspace", KEY_BACKSPACE, 0x08, 0x0E},
          {"Shift-Tab", KEY_BTAB, 0, 0x0F},
          {"bound Ctrl-Left", PcScanKeyBase + 0x73, 0, 0x73},
          {"bound Ctrl-PgUp", PcScanKeyBase + 0x84, 0, 0x84},
          {"resize", KEY_RESIZE, -1, 0},
          {"mouse", KEY_MOUSE, -1, 0},
      },
      true, false);
}

TEST(TerminalKeys, EscBeforeAKeyCodeGivesItsAltForm) {
  ExpectCases(
      {
          {"Alt-F3", KEY_F(3), 0, 0x6A},
          {"Alt-F7", KEY_F(7), 0, 0x6E},
          {"Alt-Left", KEY_LEFT, 0, 0x9B},
          {"Alt-PgDn", KEY_NPAGE, 0, 0xA1},
          {"Alt on a bound Left", PcScanKeyBase + 0x4B, 0, 0x9B},
          {"Alt on Shift-F1", KEY_F(13), -1, 0},
          {"Alt on a bound Ctrl-Left", PcScanKeyBase + 0x73, -1, 0},
          {"Alt-Enter", KEY_ENTER, -1, 0},
      },
      true, true);
}

TEST(TerminalKeys, ControlCharactersAndAsciiKeepTheirCharacter) {
  ExpectCases(
      {
          {"CR", 0x0D, 0x0D, 0x1C},
          {"LF", 0x0A, 0x0D, 0x1C},
          {"BS", 0x08, 0x08, 0x0E},
          {"DEL", 0x7F, 0x08, 0x0E},
          {"Tab", 0x09, 0x09, 0x0F},
          {"Esc", 0x1B, 0x1B, 0x01},
          {"Ctrl-C", 0x03, 0x03, 0x2E},
          {"Ctrl-A", 0x01, 0x01, 0x1E},
          {"Ctrl-Z", 0x1A, 0x1A, 0x2C},
          {"Ctrl-Q", 0x11, 0x11, 0x10},
          {"Ctrl-@", 0x00, 0x00, 0x03},
          {"a", 'a', 'a', 0x1E},
          {"A", 'A', 'A', 0x1E},
          {"m", 'm', 'm', 0x32},
          {"1", '1', '1', 0x02},
          {"9", '9', '9', 0x0A},
          {"0", '0', '0', 0x0B},
          {"space", ' ', ' ', 0x39},
          {"!", '!', '!', 0x02},
          {"minus", '-', '-', 0x0C},
          {"underscore", '_', '_', 0x0C},
          {"slash", '/', '/', 0x35},
          {"question mark", '?', '?', 0x35},
          {"backslash", '\\', '\\', 0x2B},
          {"tilde", '~', '~', 0x29},
          {"Cyrillic de", 0x0434, 0xA4, 0},
          {"Cyrillic capital a", 0x0410, 0x80, 0},
          {"Cyrillic ya", 0x044F, 0xEF, 0},
          {"Cyrillic capital yo", 0x0401, 0xF0, 0},
          {"e acute", 0x00E9, -1, 0},
          {"CJK", 0x4E00, -1, 0},
      },
      false, false);
}

TEST(TerminalKeys, EscBeforeALetterOrDigitIsAnAltKey) {
  ExpectCases(
      {
          {"Alt-O", 'o', 0, 0x18},
          {"Alt-Shift-O", 'O', 0, 0x18},
          {"Alt-Z", 'z', 0, 0x2C},
          {"Alt-X", 'x', 0, 0x2D},
          {"Alt-1", '1', 0, 0x78},
          {"Alt-9", '9', 0, 0x80},
          {"Alt-0", '0', 0, 0x81},
          {"Alt-minus", '-', 0, 0x82},
          {"Alt-equals", '=', 0, 0x83},
          {"Alt-bracket", '[', -1, 0},
          {"Alt-Esc", 0x1B, -1, 0},
          {"Alt-Cyrillic", 0x0434, -1, 0},
      },
      false, true);
}

// The keyboard's letter rows, as a PC numbers them; each letter is the same key with Ctrl
// (as its control character) and with Alt.
TEST(TerminalKeys, LetterKeysCarryTheirKeyboardRowScanCodes) {
  const struct {
    const char* Letters;
    int FirstScan;
  } rows[] = {{"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}};
  for (const auto& row : rows) {
    for (int i = 0; row.Letters[i] != '\0'; ++i) {
      const char letter = row.Letters[i];
      SCOPED_TRACE(std::string(1, letter));
      const int scan = row.FirstScan + i;
      const Decoded plain = Decode(letter, false, false);
      EXPECT_EQ(plain.Scan, scan);
      // Ctrl-H, -I, -J and -M are Backspace, Tab and Enter on every terminal.
      if (std::string_view("hijm").find(letter) == std::string_view::npos) {
        const Decoded ctrl = Decode(letter - 'a' + 1, false, false);
        EXPECT_EQ(ctrl.Character, letter - 'a' + 1);
        EXPECT_EQ(ctrl.Scan, scan);
      }
      const Decoded alt = Decode(letter, false, true);
      EXPECT_EQ(alt.Character, 0);
      EXPECT_EQ(alt.Scan, scan);
    }
  }
}

// The bindings on a real ncurses screen over a pseudo-terminal: what terminals send arrives
// as the key the decoder expects.
TEST(TerminalKeys, BoundSequencesArriveAsTheirPcKeys) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  FILE* out = fdopen(dup(slave), "w");
  FILE* in = fdopen(dup(slave), "r");
  ASSERT_TRUE(out != nullptr && in != nullptr);
  char type[] = "xterm-256color";
  SCREEN* screen = newterm(type, out, in);
  ASSERT_NE(screen, nullptr) << "no terminfo entry for " << type;
  SCREEN* previous = set_term(screen);
  raw();
  noecho();
  keypad(stdscr, TRUE);
  wtimeout(stdscr, 2000);  // only a wait for input already written
  DefineTerminalKeys();
  const struct {
    const char* Name;
    const char* Sequence;
    int Character;
    int Scan;
  } cases[] = {
      {"xterm Ctrl-Left", "\x1b[1;5D", 0, 0x73},
      {"xterm Ctrl-Right", "\x1b[1;5C", 0, 0x74},
      {"xterm Ctrl-Home", "\x1b[1;5H", 0, 0x77},
      {"xterm Ctrl-End", "\x1b[1;5F", 0, 0x75},
      {"xterm Ctrl-PgUp", "\x1b[5;5~", 0, 0x84},
      {"xterm Ctrl-PgDn", "\x1b[6;5~", 0, 0x76},
      {"xterm Shift-F1", "\x1b[1;2P", 0, 0x54},
      {"xterm Shift-F5", "\x1b[15;2~", 0, 0x58},
      {"xterm Shift-F8", "\x1b[19;2~", 0, 0x5B},
      {"xterm Alt-F1", "\x1b[1;3P", 0, 0x68},
      {"xterm Alt-F3", "\x1b[1;3R", 0, 0x6A},
      {"xterm Alt-F7", "\x1b[18;3~", 0, 0x6E},
      {"xterm Ctrl-F2", "\x1b[1;5Q", 0, 0x5F},
      {"old xterm Shift-F3", "\x1bO2R", 0, 0x56},
      {"F1", "\x1bOP", 0, 0x3B},
      {"F10", "\x1b[21~", 0, 0x44},
      {"F11", "\x1b[23~", 0, 0x85},
      {"Up in either cursor mode", "\x1b[A", 0, 0x48},
      {"application Up", "\x1bOA", 0, 0x48},
      {"VT220 Home", "\x1b[1~", 0, 0x47},
      {"rxvt End", "\x1b[8~", 0, 0x4F},
      {"Linux console F1", "\x1b[[A", 0, 0x3B},
      {"rxvt Ctrl-Left", "\x1bOd", 0, 0x73},
      {"rxvt Ctrl-PgDn", "\x1b[6^", 0, 0x76},
      {"Del", "\x1b[3~", 0, 0x53},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string sequence = c.Sequence;
    ASSERT_EQ(write(master, sequence.data(), sequence.size()),
              static_cast<ssize_t>(sequence.size()));
    wint_t key = 0;
    const int kind = wget_wch(stdscr, &key);
    ASSERT_EQ(kind, KEY_CODE_YES);
    const Decoded got = Decode(static_cast<int>(key), true, false);
    ASSERT_TRUE(got.Known) << "key code " << key;
    EXPECT_EQ(got.Character, c.Character);
    EXPECT_EQ(got.Scan, c.Scan);
  }
  endwin();
  set_term(previous);
  delscreen(screen);
  std::fclose(out);
  std::fclose(in);
  close(slave);
  close(master);
}

}  // namespace
