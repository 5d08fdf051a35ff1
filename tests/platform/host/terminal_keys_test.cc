/*
 * Checks how what a terminal sends becomes a PC key word, with the character in the low byte and
 * the scan code in the high byte. Escape sequences go through a table that BuildKeyTable makes
 * from a terminal description; single characters go to DecodeCharacterKey, with or without Alt.
 * The descriptions are a made-up one and real terminfo entries, the latter read through the
 * current terminal that curses keeps as global state. KindOfTerminal settles what differs between
 * terminals, such as how Alt arrives.
 */
#include "platform/host/terminal_keys.h"

#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard_buffer.h"
#include "tests/platform/host/key_table_fixture.h"

namespace {

// The decoder's answer widened to int, so that -1 can mean no value: a refused key leaves both
// numbers at -1, which no byte equals.
struct Decoded {
  bool Known = false;
  int Character = -1;
  int Scan = -1;
};

Decoded DecodeChar(char32_t c, bool alt) {
  // No row expects EEh, so a decoder that accepts a key without setting an output shows up as a
  // wrong value.
  std::uint8_t ch = 0xEE;
  std::uint8_t scan = 0xEE;
  Decoded result;
  result.Known = DecodeCharacterKey(c, alt, ch, scan);
  if (result.Known) {
    result.Character = ch;
    result.Scan = scan;
  }
  return result;
}

// One key and what it must give. When Character is -1 the scan code is not compared, so refused
// rows just carry 0 there.
struct KeyCase {
  const char* Name;
  char32_t Key;
  int Character;  // -1: the decoder must refuse the key
  int Scan;
};

std::string Describe(const KeyCase& c) {
  char text[80];
  std::snprintf(text, sizeof text, "%s (U+%04X)", c.Name, static_cast<unsigned>(c.Key));
  return text;
}

void ExpectCharacters(const std::vector<KeyCase>& cases, bool alt) {
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(Describe(c));
    const Decoded got = DecodeChar(c.Key, alt);
    if (c.Character < 0) {
      EXPECT_FALSE(got.Known);
      continue;
    }
    // A failed ASSERT returns from this helper alone: the remaining rows of the list are passed
    // over, but the calling test goes on.
    ASSERT_TRUE(got.Known);
    EXPECT_EQ(got.Character, c.Character);
    EXPECT_EQ(got.Scan, c.Scan);
  }
}

// A terminal description of our own, each key string different from every usual form, so
// that a hit can only come from the description.
const std::map<std::string, std::string> MadeUpTerminal = {
    {"kcuu1", "\x1b[201~"}, {"kcud1", "\x1b[202~"}, {"kcub1", "\x1b[203~"}, {"kcuf1", "\x1b[204~"},
    {"khome", "\x1b[205~"}, {"kend", "\x1b[206~"},  {"kpp", "\x1b[207~"},   {"knp", "\x1b[208~"},
    {"kich1", "\x1b[209~"}, {"kdch1", "\x1b[210~"}, {"ka1", "\x1b[211~"},   {"kc3", "\x1b[212~"},
    {"kLFT", "\x1b[213~"},  {"kri", "\x1b[214~"},   {"kf1", "\x1b[215~"},   {"kf5", "\x1b[216~"},
    {"kf9", "\x1b[217~"},   {"kf10", "\x1b[218~"},  {"kf11", "\x1b[219~"},  {"kf12", "\x1b[220~"},
    {"kf13", "\x1b[221~"},  {"kf17", "\x1b[222~"},  {"kf19", "\x1b[223~"},  {"kf20", "\x1b[224~"},
    {"kf22", "\x1b[225~"},  {"kf25", "\x1b[226~"},  {"kf34", "\x1b[227~"},  {"kf49", "\x1b[228~"},
    {"kf51", "\x1b[229~"},  {"kf55", "\x1b[230~"},  {"kf58", "\x1b[231~"},  {"kent", "\x1b[232~"},
    {"kcbt", "\x1b[233~"},  {"kLFT5", "\x1b[234~"}, {"kNXT3", "\x1b[235~"}, {"kb2", "\x1b[236~"},
    {"kbs", "\x7f"},
};

// Answers like a capability lookup, with null for a name the description lacks. The pointer leads
// into the constant map, so it stays valid while the tests run.
const char* MadeUpCapability(const char* name) {
  const auto at = MadeUpTerminal.find(name);
  return at == MadeUpTerminal.end() ? nullptr : at->second.c_str();
}

TEST(TerminalKeys, TheTerminalsOwnKeyStringsBecomeExtendedPcKeys) {
  const KeyTable table = BuildKeyTable(MadeUpCapability);
  // Function key capabilities are numbered in groups of twelve: from kf13 with Shift, from kf25
  // with Ctrl, from kf49 with Alt. The scan codes of F1 to F10 run on within a group. So kf19 is
  // Shift-F7, as 19 - 12 = 7, with scan 54h + 6 = 5Ah, and kf34 is Ctrl-F10, with 5Eh + 9 = 67h.
  // F11 and F12 stand apart at 85h and 86h.
  const struct {
    const char* Name;
    const char* Capability;
    int Character;
    int Scan;
  } cases[] = {
      {"Up", "kcuu1", 0, 0x48},
      {"Down", "kcud1", 0, 0x50},
      {"Left", "kcub1", 0, 0x4B},
      {"Right", "kcuf1", 0, 0x4D},
      {"Home", "khome", 0, 0x47},
      {"End", "kend", 0, 0x4F},
      {"PgUp", "kpp", 0, 0x49},
      {"PgDn", "knp", 0, 0x51},
      {"Ins", "kich1", 0, 0x52},
      {"Del", "kdch1", 0, 0x53},
      {"keypad Home", "ka1", 0, 0x47},
      {"keypad PgDn", "kc3", 0, 0x51},
      {"keypad middle without Num Lock", "kb2", 0, 0x4C},
      {"Shift-Left reads as Left", "kLFT", 0, 0x4B},
      {"Shift-Up reads as Up", "kri", 0, 0x48},
      {"F1", "kf1", 0, 0x3B},
      {"F5", "kf5", 0, 0x3F},
      {"F9", "kf9", 0, 0x43},
      {"F10", "kf10", 0, 0x44},
      {"F11", "kf11", 0, 0x85},
      {"F12", "kf12", 0, 0x86},
      {"Shift-F1", "kf13", 0, 0x54},
      {"Shift-F5", "kf17", 0, 0x58},
      {"Shift-F7", "kf19", 0, 0x5A},
      {"Shift-F8", "kf20", 0, 0x5B},
      {"Shift-F10", "kf22", 0, 0x5D},
      {"Ctrl-F1", "kf25", 0, 0x5E},
      {"Ctrl-F10", "kf34", 0, 0x67},
      {"Alt-F1", "kf49", 0, 0x68},
      {"Alt-F3", "kf51", 0, 0x6A},
      {"Alt-F7", "kf55", 0, 0x6E},
      {"Alt-F10", "kf58", 0, 0x71},
      {"keypad Enter", "kent", 0x0D, 0x1C},
      {"Shift-Tab", "kcbt", 0, 0x0F},
      {"Ctrl-Left", "kLFT5", 0, 0x73},
      {"Alt-PgDn", "kNXT3", 0, 0xA1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::uint16_t word = 0;
    // The map's at throws on a name it lacks, so a mistyped capability cannot slip by.
    ASSERT_TRUE(FindKeySequence(table, MadeUpTerminal.at(c.Capability), word));
    EXPECT_EQ(word & 0xFF, c.Character);
    EXPECT_EQ(word >> 8, c.Scan);
  }
  std::uint16_t word = 0;
  // The description does hold 7Fh, as kbs. A lone byte like this is read by DecodeCharacterKey,
  // which gives Backspace for it.
  EXPECT_FALSE(FindKeySequence(table, "\x7f", word)) << "only escape sequences are looked up";
  EXPECT_FALSE(FindKeySequence(table, "\x1b[299~", word));
}

TEST(TerminalKeys, AnExtraEscGivesTheAltFormOfExtendedKeysThatHaveOne) {
  // Function keys keep their distance from F1: F3 is 3Bh + 2 and gives 68h + 2 = 6Ah. The cursor
  // keys listed add 50h, so Left goes from 4Bh to 9Bh. Keys that already carry Shift or Ctrl have
  // no Alt form, nor do words with a character in the low byte: keypad 0 is 5230h, the character
  // 30h with the scan code of Ins.
  const struct {
    const char* Name;
    std::uint16_t Word;
    int AltScan;  // -1: no Alt form
  } cases[] = {
      {"F3", 0x3D00, 0x6A},   {"F7", 0x4100, 0x6E},     {"Left", 0x4B00, 0x9B},
      {"PgDn", 0x5100, 0xA1}, {"Shift-F1", 0x5400, -1}, {"Ctrl-Left", 0x7300, -1},
      {"Enter", 0x1C0D, -1},  {"keypad 0", 0x5230, -1}, {"keypad middle", 0x4C00, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::uint16_t alt = 0;
    const bool has = AltFormOfKey(c.Word, alt);
    EXPECT_EQ(has, c.AltScan >= 0);
    if (has) {
      // An Alt form has character 0, so the scan code alone tells the key.
      EXPECT_EQ(alt, KeyWord(0, static_cast<std::uint8_t>(c.AltScan)));
    }
  }
}

TEST(TerminalKeys, ControlCharactersAndAsciiKeepTheirCharacter) {
  // Different characters may be one key: CR and LF both read as Enter, BS and DEL both as
  // Backspace with character 08h. Shift leaves the scan code alone, so 1 and the exclamation mark
  // share 02h. Cyrillic letters come out as their code page 866 byte with scan code 0, U+0434 as
  // A4h; characters the page lacks are refused.
  ExpectCharacters(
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
      false);
}

TEST(TerminalKeys, EscBeforeALetterOrDigitIsAnAltKey) {
  // With Alt the character is 0, so o and O cannot be told apart. Letters keep their plain scan
  // code, but the digit row has its own: 1 gives 78h here and 02h without Alt. The bracket is
  // refused because Esc and a bracket also begin a sequence, and a Cyrillic letter is refused
  // although it is accepted without Alt.
  ExpectCharacters(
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
      true);
}

// The keyboard's letter rows, as a PC numbers them; each letter is the same key with Ctrl
// (as its control character) and with Alt.
TEST(TerminalKeys, LetterKeysCarryTheirKeyboardRowScanCodes) {
  // Scan codes run on along a row, so the first one and the place give the rest: e stands at place
  // 2 of the top row, 10h + 2 = 12h. The rows have 10, 9 and 7 letters, which covers all 26.
  const struct {
    const char* Letters;
    int FirstScan;
  } rows[] = {{"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}};
  for (const auto& row : rows) {
    for (int i = 0; row.Letters[i] != '\0'; ++i) {
      const char letter = row.Letters[i];
      SCOPED_TRACE(std::string(1, letter));
      const int scan = row.FirstScan + i;
      const Decoded plain = DecodeChar(static_cast<char32_t>(letter), false);
      // Known needs no test of its own, since a refused key leaves -1 here and fails the
      // comparison.
      EXPECT_EQ(plain.Scan, scan);
      // Ctrl-H, -I, -J and -M are Backspace, Tab and Enter on every terminal.
      if (std::string_view("hijm").find(letter) == std::string_view::npos) {
        // A control character is the letter's place in the alphabet: c gives 3, and its key is
        // place 2 of the bottom row, 2Ch + 2 = 2Eh.
        const Decoded ctrl = DecodeChar(static_cast<char32_t>(letter - 'a' + 1), false);
        EXPECT_EQ(ctrl.Character, letter - 'a' + 1);
        EXPECT_EQ(ctrl.Scan, scan);
      }
      const Decoded alt = DecodeChar(static_cast<char32_t>(letter), true);
      EXPECT_EQ(alt.Character, 0);
      EXPECT_EQ(alt.Scan, scan);
    }
  }
}

// The table of a real terminal description: what xterm sends arrives as the key the PC has.
TEST(TerminalKeys, XtermSequencesAreTheirPcKeys) {
  const KeyTable table = KeyTableFor("xterm-256color");
  // KeyTableFor returns an empty table when terminfo has no such entry; stopping here keeps that
  // cause from being buried under a failed lookup.
  ASSERT_FALSE(table.Sequences.empty());
  // The number after the semicolon is the modifier: 2 is Shift, 3 Alt and 5 Ctrl, so 1;5 before D
  // is Ctrl-Left. The rows named after rxvt, VT220 and the Linux console are looked up in the same
  // xterm table, so it must hold common forms beyond those of its own entry.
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
      {"keypad middle without Num Lock", "\x1bOE", 0, 0x4C},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::uint16_t word = 0;
    ASSERT_TRUE(FindKeySequence(table, c.Sequence, word));
    EXPECT_EQ(word & 0xFF, c.Character);
    EXPECT_EQ(word >> 8, c.Scan);
  }
}

// What a terminal's name and entry say of its keys: xterm sends Alt as the eighth bit unless
// asked, tmux and screen may pass that on, and rxvt's keypad in application mode sends ESC O p to
// ESC O y for its cursor keys. Each table reads them so.
TEST(TerminalKeys, EachTerminalsKindGivesItsAltAndKeypadForms) {
  const struct {
    const char* Type;
    bool AltAsEighthBit;
    bool AltMayComeAsEighthBit;
    // The pair is character, then scan code: 37 47 is the digit 7 on the keypad key, 00 47 is Home
    // itself.
    const char* KeypadSeven;  // ESC O w
    // Whether the built table reads a letter with the eighth bit set as Alt. In these rows it
    // follows AltMayComeAsEighthBit and not AltAsEighthBit: xterm has the latter, yet its table
    // does not read letters so.
    bool EighthBitLetterIsAlt;
  } cases[] = {
      {"xterm", true, false, "37 47", false},
      {"xterm-256color", true, false, "37 47", false},
      {"rxvt-unicode-256color", false, false, "00 47", false},
      {"tmux-256color", false, true, "37 47", true},
      {"screen", false, true, "37 47", true},
      {"linux", false, false, "37 47", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    // setupterm wants a descriptor for its terminal; /dev/null serves, so the test runs without a
    // real one.
    const int nowhere = open("/dev/null", O_WRONLY);
    int error = 0;
    // With a place given for the error, setupterm returns a status; with a null pointer there it
    // would print a message and end the process.
    ASSERT_EQ(setupterm(c.Type, nowhere, &error), OK);
    close(nowhere);
    const TerminalKind kind =
        KindOfTerminal(c.Type, [](const char* name) -> const char* { return tigetstr(name); });
    // Setting no current terminal hands back the one just loaded, which is then freed. This has to
    // follow KindOfTerminal, whose lookup calls tigetstr on the current terminal, and it leaves
    // none set when KeyTableFor loads the entry again for itself.
    del_curterm(set_curterm(nullptr));
    EXPECT_EQ(kind.AltAsEighthBit, c.AltAsEighthBit);
    EXPECT_EQ(kind.AltMayComeAsEighthBit, c.AltMayComeAsEighthBit);
    const KeyTable table = KeyTableFor(c.Type);
    EXPECT_EQ(table.EighthBitAlt, c.EighthBitLetterIsAlt);
    std::uint16_t word = 0;
    ASSERT_TRUE(FindKeySequence(table, "\x1bOw", word));
    char pair[8];
    std::snprintf(pair, sizeof pair, "%02X %02X", word & 0xFF, word >> 8);
    EXPECT_STREQ(pair, c.KeypadSeven);
  }
}

}  // namespace
