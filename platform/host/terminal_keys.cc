#include "platform/host/terminal_keys.h"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "platform/host/cp866_unicode.h"
#include "platform/pc/keyboard_buffer.h"

namespace {

// Scan codes of the letter keys, a to z.
constexpr std::uint8_t LetterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// Scan codes of the punctuation keys, from 20h on; letters and digits are computed.
std::uint8_t PunctuationScan(char c) {
  switch (c) {
    case ' ':
      return 0x39;
    case '!':
      return 0x02;
    case '@':
      return 0x03;
    case '#':
      return 0x04;
    case '$':
      return 0x05;
    case '%':
      return 0x06;
    case '^':
      return 0x07;
    case '&':
      return 0x08;
    case '*':
      return 0x09;
    case '(':
      return 0x0A;
    case ')':
      return 0x0B;
    case '-':
    case '_':
      return 0x0C;
    case '=':
    case '+':
      return 0x0D;
    case '[':
    case '{':
      return 0x1A;
    case ']':
    case '}':
      return 0x1B;
    case ';':
    case ':':
      return 0x27;
    case '\'':
    case '"':
      return 0x28;
    case '`':
    case '~':
      return 0x29;
    case '\\':
    case '|':
      return 0x2B;
    case ',':
    case '<':
      return 0x33;
    case '.':
    case '>':
      return 0x34;
    case '/':
    case '?':
      return 0x35;
    default:
      return 0;
  }
}

std::uint8_t AsciiScan(char c) {
  if (c >= 'a' && c <= 'z') return LetterScan[c - 'a'];
  if (c >= 'A' && c <= 'Z') return LetterScan[c - 'A'];
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x02 + (c - '1'));
  if (c == '0') return 0x0B;
  return PunctuationScan(c);
}

// The extended keys with their scan codes plain, with Shift, Ctrl and Alt, and how xterm
// writes them: CSI 1 ; m Final, or CSI Number ; m ~ when Final is '~'.
struct ExtendedKeyRow {
  const char* CapStem;  // terminfo's modified forms: stem + "3" (Alt), stem + "5" (Ctrl)
  int Number;
  char Final;
  bool Function;  // F1 to F4 write their plain form as SS3 Final only
  std::uint8_t Plain, Shift, Ctrl, Alt;
};

constexpr ExtendedKeyRow ExtendedKeys[] = {
    {"kUP", 1, 'A', false, 0x48, 0x48, 0x8D, 0x98},
    {"kDN", 1, 'B', false, 0x50, 0x50, 0x91, 0xA0},
    {"kRIT", 1, 'C', false, 0x4D, 0x4D, 0x74, 0x9D},
    {"kLFT", 1, 'D', false, 0x4B, 0x4B, 0x73, 0x9B},
    {"kHOM", 1, 'H', false, 0x47, 0x47, 0x77, 0x97},
    {"kEND", 1, 'F', false, 0x4F, 0x4F, 0x75, 0x9F},
    {"kIC", 2, '~', false, 0x52, 0x52, 0x92, 0xA2},
    {"kDC", 3, '~', false, 0x53, 0x53, 0x93, 0xA3},
    {"kPRV", 5, '~', false, 0x49, 0x49, 0x84, 0x99},
    {"kNXT", 6, '~', false, 0x51, 0x51, 0x76, 0xA1},
    {nullptr, 1, 'P', true, 0x3B, 0x54, 0x5E, 0x68},
    {nullptr, 1, 'Q', true, 0x3C, 0x55, 0x5F, 0x69},
    {nullptr, 1, 'R', true, 0x3D, 0x56, 0x60, 0x6A},
    {nullptr, 1, 'S', true, 0x3E, 0x57, 0x61, 0x6B},
    {nullptr, 15, '~', true, 0x3F, 0x58, 0x62, 0x6C},
    {nullptr, 17, '~', true, 0x40, 0x59, 0x63, 0x6D},
    {nullptr, 18, '~', true, 0x41, 0x5A, 0x64, 0x6E},
    {nullptr, 19, '~', true, 0x42, 0x5B, 0x65, 0x6F},
    {nullptr, 20, '~', true, 0x43, 0x5C, 0x66, 0x70},
    {nullptr, 21, '~', true, 0x44, 0x5D, 0x67, 0x71},
    {nullptr, 23, '~', true, 0x85, 0x87, 0x89, 0x8B},
    {nullptr, 24, '~', true, 0x86, 0x88, 0x8A, 0x8C},
};
constexpr int FunctionRows = 12;
constexpr int FirstFunctionRow = 10;

enum class Modifier { None, Shift, Ctrl, Alt };

std::uint8_t ScanFor(const ExtendedKeyRow& row, Modifier modifier) {
  switch (modifier) {
    case Modifier::Shift:
      return row.Shift;
    case Modifier::Ctrl:
      return row.Ctrl;
    case Modifier::Alt:
      return row.Alt;
    case Modifier::None:
      break;
  }
  return row.Plain;
}

// Terminfo's names for keys the PC reads as an unmodified extended key: the plain ones, their
// Shift forms (a PC cursor key with Shift is the key itself) and the keypad without Num Lock.
constexpr struct {
  const char* Name;
  std::uint8_t Scan;
} TerminfoKeys[] = {
    {"kcuu1", 0x48}, {"kcud1", 0x50}, {"kcub1", 0x4B}, {"kcuf1", 0x4D}, {"khome", 0x47},
    {"kend", 0x4F},  {"kich1", 0x52}, {"kdch1", 0x53}, {"kpp", 0x49},   {"knp", 0x51},
    {"kri", 0x48},   {"kind", 0x50},  {"kLFT", 0x4B},  {"kRIT", 0x4D},  {"kHOM", 0x47},
    {"kEND", 0x4F},  {"kIC", 0x52},   {"kDC", 0x53},   {"kPRV", 0x49},  {"kNXT", 0x51},
    {"ka1", 0x47},   {"kc1", 0x4F},   {"ka3", 0x49},   {"kc3", 0x51},   {"kb2", 0x4C},
    {"kcbt", 0x0F},
};

// What a numeric keypad in application mode sends, as the PC keypad gives it with Num Lock on:
// the digit or sign with the keypad key's scan code. Keypad / and Enter read as the main keys,
// as the PC's BIOS gives them to a program that asks for the standard keys.
constexpr struct {
  char Final;
  std::uint8_t Character, Scan;
} KeypadKeys[] = {
    {'p', '0', 0x52}, {'q', '1', 0x4F},  {'r', '2', 0x50}, {'s', '3', 0x51},  {'t', '4', 0x4B},
    {'u', '5', 0x4C}, {'v', '6', 0x4D},  {'w', '7', 0x47}, {'x', '8', 0x48},  {'y', '9', 0x49},
    {'j', '*', 0x37}, {'k', '+', 0x4E},  {'l', ',', 0x33}, {'m', '-', 0x4A},  {'n', '.', 0x53},
    {'o', '/', 0x35}, {'M', 0x0D, 0x1C}, {'X', '=', 0x0D}, {'I', 0x09, 0x0F}, {' ', ' ', 0x39},
};

// rxvt's keypad in application mode with Num Lock off: the keys its digits stand on, as the
// PC keypad gives them without Num Lock.
constexpr struct {
  char Final;
  std::uint8_t Scan;
} KeypadCursorKeys[] = {
    {'p', 0x52}, {'q', 0x4F}, {'r', 0x50}, {'s', 0x51}, {'t', 0x4B}, {'u', 0x4C},
    {'v', 0x4D}, {'w', 0x47}, {'x', 0x48}, {'y', 0x49}, {'n', 0x53},
};

// Other common forms: Home and End as VT220 editing keys, F1 to F5 of older terminals and
// the Linux console, rxvt's Ctrl forms, and the keypad's middle key without Num Lock.
constexpr struct {
  const char* Sequence;
  std::uint8_t Scan;
} OtherKeys[] = {
    {"\x1b[1~", 0x47},
    {"\x1b[7~", 0x47},
    {"\x1b[4~", 0x4F},
    {"\x1b[8~", 0x4F},
    {"\x1b[11~", 0x3B},
    {"\x1b[12~", 0x3C},
    {"\x1b[13~", 0x3D},
    {"\x1b[14~", 0x3E},
    {"\x1b[[A", 0x3B},
    {"\x1b[[B", 0x3C},
    {"\x1b[[C", 0x3D},
    {"\x1b[[D", 0x3E},
    {"\x1b[[E", 0x3F},
    {"\x1bOa", 0x8D},
    {"\x1bOb", 0x91},
    {"\x1bOc", 0x74},
    {"\x1bOd", 0x73},
    {"\x1b[7^", 0x77},
    {"\x1b[8^", 0x75},
    {"\x1b[5^", 0x84},
    {"\x1b[6^", 0x76},
    {"\x1b[2^", 0x92},
    {"\x1b[3^", 0x93},
    {"\x1b[E", 0x4C},
    {"\x1bOE", 0x4C},
    {"\x1b[G", 0x4C},
    // st's, in the keypad mode the installer leaves it in: Ins, Del and Ctrl-End (its keypad's
    // Ins and Del alike), forms no other terminal sends as keys.
    {"\x1b[4h", 0x52},
    {"\x1b[P", 0x53},
    {"\x1b[J", 0x75},
};

bool DecodeAltCharacter(int c, std::uint8_t& ch, std::uint8_t& scan) {
  ch = 0;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    scan = AsciiScan(static_cast<char>(c));
    return true;
  }
  if (c >= '1' && c <= '9') {
    scan = static_cast<std::uint8_t>(0x78 + (c - '1'));
    return true;
  }
  switch (c) {
    case '0':
      scan = 0x81;
      return true;
    case '-':
      scan = 0x82;
      return true;
    case '=':
      scan = 0x83;
      return true;
    default:
      return false;
  }
}

bool DecodeCharacter(int c, std::uint8_t& ch, std::uint8_t& scan) {
  switch (c) {
    case 0x00:  // Ctrl-@, which the PC reads as an extended key
      ch = 0;
      scan = 0x03;
      return true;
    case 0x08:
    case 0x7F:
      ch = 0x08;
      scan = 0x0E;
      return true;
    case 0x09:
      ch = 0x09;
      scan = 0x0F;
      return true;
    case 0x0A:
    case 0x0D:
      ch = 0x0D;
      scan = 0x1C;
      return true;
    case 0x1B:
      ch = 0x1B;
      scan = 0x01;
      return true;
    case 0x1C:
      ch = 0x1C;
      scan = 0x2B;
      return true;
    case 0x1D:
      ch = 0x1D;
      scan = 0x1B;
      return true;
    case 0x1E:
      ch = 0x1E;
      scan = 0x07;
      return true;
    case 0x1F:
      ch = 0x1F;
      scan = 0x0C;
      return true;
    default:
      break;
  }
  if (c > 0 && c <= 0x1A) {  // Ctrl-letters
    ch = static_cast<std::uint8_t>(c);
    scan = LetterScan[c - 1];
    return true;
  }
  if (c >= 0x20 && c < 0x7F) {
    ch = static_cast<std::uint8_t>(c);
    scan = AsciiScan(static_cast<char>(c));
    return true;
  }
  if (c >= 0x80 && UnicodeToCp866(static_cast<char32_t>(c), ch)) {
    scan = 0;
    return true;
  }
  return false;
}

using SequenceMap = std::map<std::string, std::uint16_t>;

void AddFromTerminfo(SequenceMap& sequences, CapabilityLookup capability, const std::string& name,
                     std::uint16_t word) {
  const char* text = capability(name.c_str());
  if (text == nullptr || text == reinterpret_cast<const char*>(-1) || text[0] != '\x1b') return;
  sequences[text] = word;
}

void AddTerminfoKeys(SequenceMap& sequences, CapabilityLookup capability) {
  for (const auto& key : TerminfoKeys)
    AddFromTerminfo(sequences, capability, key.Name, KeyWord(0, key.Scan));
  AddFromTerminfo(sequences, capability, "kent", KeyWord(0x0D, 0x1C));
  // Terminfo numbers the modified function keys on from F13: Shift, Ctrl, Ctrl-Shift, Alt.
  static constexpr Modifier Groups[] = {Modifier::None, Modifier::Shift, Modifier::Ctrl,
                                        Modifier::Ctrl, Modifier::Alt};
  for (int n = 0; n < 5 * FunctionRows; ++n) {
    const ExtendedKeyRow& row = ExtendedKeys[FirstFunctionRow + n % FunctionRows];
    AddFromTerminfo(sequences, capability, "kf" + std::to_string(n + 1),
                    KeyWord(0, ScanFor(row, Groups[n / FunctionRows])));
  }
  for (const ExtendedKeyRow& row : ExtendedKeys) {
    if (row.CapStem == nullptr) continue;
    AddFromTerminfo(sequences, capability, std::string(row.CapStem) + "3", KeyWord(0, row.Alt));
    AddFromTerminfo(sequences, capability, std::string(row.CapStem) + "5", KeyWord(0, row.Ctrl));
  }
}

void AddUsualForms(SequenceMap& sequences, const TerminalKind& kind) {
  const std::string csi = "\x1b[";
  const std::string ss3 = "\x1bO";
  static constexpr struct {
    char Digit;
    Modifier Which;
  } XtermModifiers[] = {{'2', Modifier::Shift}, {'3', Modifier::Alt}, {'5', Modifier::Ctrl}};
  for (const ExtendedKeyRow& row : ExtendedKeys) {
    const bool tilde = row.Final == '~';
    const std::string number = std::to_string(row.Number);
    // Plain forms in both cursor-key modes, so keys work whatever mode the terminal is in.
    if (tilde) {
      sequences[csi + number + "~"] = KeyWord(0, row.Plain);
    } else {
      sequences[ss3 + row.Final] = KeyWord(0, row.Plain);
      if (!row.Function) sequences[csi + row.Final] = KeyWord(0, row.Plain);
    }
    for (const auto& modifier : XtermModifiers) {
      const std::uint16_t word = KeyWord(0, ScanFor(row, modifier.Which));
      if (tilde) {
        sequences[csi + number + ";" + modifier.Digit + "~"] = word;
      } else {
        sequences[csi + "1;" + modifier.Digit + row.Final] = word;
        if (row.Function) sequences[ss3 + modifier.Digit + row.Final] = word;
      }
    }
  }
  for (const auto& other : OtherKeys)
    sequences[other.Sequence] = KeyWord(0, other.Scan);
  for (const auto& key : KeypadKeys)
    sequences[ss3 + key.Final] = KeyWord(key.Character, key.Scan);
  if (kind.KeypadCursorForms) {
    for (const auto& key : KeypadCursorKeys)
      sequences[ss3 + key.Final] = KeyWord(0, key.Scan);
  }
}

const char* TerminfoString(const char* name) {
  return tigetstr(name);
}

KeyTable OpenTerminalKeys;
TerminalKind OpenTerminalKind;

bool StartsWith(const char* text, std::string_view start) {
  return text != nullptr && std::string_view(text).substr(0, start.size()) == start;
}

}  // namespace

TerminalKind KindOfTerminal(const char* name, CapabilityLookup capability) {
  TerminalKind kind;
  // xterm's meta mode, eightBitInput, is what its entry switches on for meta: its own.
  const char* metaOn = capability != nullptr ? capability("smm") : nullptr;
  kind.AltAsEighthBit = StartsWith(name, "xterm") ||
                        (metaOn != nullptr && metaOn != reinterpret_cast<const char*>(-1) &&
                         std::string_view(metaOn) == "\x1b[?1034h");
  kind.KeypadCursorForms = StartsWith(name, "rxvt");
  kind.AltMayComeAsEighthBit = StartsWith(name, "screen") || StartsWith(name, "tmux");
  return kind;
}

KeyTable BuildKeyTable(CapabilityLookup capability, const TerminalKind& kind) {
  SequenceMap sequences;
  if (capability != nullptr) AddTerminfoKeys(sequences, capability);
  AddUsualForms(sequences, kind);
  KeyTable table;
  table.EighthBitAlt = kind.AltMayComeAsEighthBit;
  table.Sequences.reserve(sequences.size());
  for (const auto& [bytes, word] : sequences)
    table.Sequences.push_back({bytes, word});
  return table;
}

bool FindKeySequence(const KeyTable& table, std::string_view bytes, std::uint16_t& word) {
  const auto at = std::lower_bound(
      table.Sequences.begin(), table.Sequences.end(), bytes,
      [](const KeySequence& entry, std::string_view key) { return entry.Bytes < key; });
  if (at == table.Sequences.end() || at->Bytes != bytes) return false;
  word = at->Word;
  return true;
}

bool AltFormOfKey(std::uint16_t word, std::uint16_t& alt) {
  if ((word & 0xFF) != 0) return false;
  const auto scan = static_cast<std::uint8_t>(word >> 8);
  for (const ExtendedKeyRow& row : ExtendedKeys) {
    if (row.Plain == scan) {
      alt = KeyWord(0, row.Alt);
      return true;
    }
  }
  return false;
}

bool DecodeCharacterKey(char32_t c, bool alt, std::uint8_t& ch, std::uint8_t& scan) {
  if (c > 0x10FFFF) return false;
  const int code = static_cast<int>(c);
  return alt ? DecodeAltCharacter(code, ch, scan) : DecodeCharacter(code, ch, scan);
}

void DefineTerminalKeys() {
  OpenTerminalKind = KindOfTerminal(termname(), TerminfoString);
  OpenTerminalKeys = BuildKeyTable(TerminfoString, OpenTerminalKind);
}

const KeyTable& TerminalKeyTable() {
  return OpenTerminalKeys;
}

void TerminalKeysAreXterms() {
  OpenTerminalKind.AltAsEighthBit = true;
  OpenTerminalKeys.EighthBitAlt = true;
}

const TerminalKind& TerminalKeyKind() {
  return OpenTerminalKind;
}
