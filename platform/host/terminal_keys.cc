#include "platform/host/terminal_keys.h"

#include <curses.h>
#include <term.h>

#include <string>

#include "platform/host/cp866_unicode.h"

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
  int CursesCode;
  const char* CapStem;  // terminfo's modified forms: stem + "3" (Alt), stem + "5" (Ctrl)
  int Number;
  char Final;
  bool Function;  // F1 to F4 write their plain form as SS3 Final only
  std::uint8_t Plain, Shift, Ctrl, Alt;
};

constexpr ExtendedKeyRow ExtendedKeys[] = {
    {KEY_UP, "kUP", 1, 'A', false, 0x48, 0x48, 0x8D, 0x98},
    {KEY_DOWN, "kDN", 1, 'B', false, 0x50, 0x50, 0x91, 0xA0},
    {KEY_RIGHT, "kRIT", 1, 'C', false, 0x4D, 0x4D, 0x74, 0x9D},
    {KEY_LEFT, "kLFT", 1, 'D', false, 0x4B, 0x4B, 0x73, 0x9B},
    {KEY_HOME, "kHOM", 1, 'H', false, 0x47, 0x47, 0x77, 0x97},
    {KEY_END, "kEND", 1, 'F', false, 0x4F, 0x4F, 0x75, 0x9F},
    {KEY_IC, "kIC", 2, '~', false, 0x52, 0x52, 0x92, 0xA2},
    {KEY_DC, "kDC", 3, '~', false, 0x53, 0x53, 0x93, 0xA3},
    {KEY_PPAGE, "kPRV", 5, '~', false, 0x49, 0x49, 0x84, 0x99},
    {KEY_NPAGE, "kNXT", 6, '~', false, 0x51, 0x51, 0x76, 0xA1},
    {KEY_F(1), nullptr, 1, 'P', true, 0x3B, 0x54, 0x5E, 0x68},
    {KEY_F(2), nullptr, 1, 'Q', true, 0x3C, 0x55, 0x5F, 0x69},
    {KEY_F(3), nullptr, 1, 'R', true, 0x3D, 0x56, 0x60, 0x6A},
    {KEY_F(4), nullptr, 1, 'S', true, 0x3E, 0x57, 0x61, 0x6B},
    {KEY_F(5), nullptr, 15, '~', true, 0x3F, 0x58, 0x62, 0x6C},
    {KEY_F(6), nullptr, 17, '~', true, 0x40, 0x59, 0x63, 0x6D},
    {KEY_F(7), nullptr, 18, '~', true, 0x41, 0x5A, 0x64, 0x6E},
    {KEY_F(8), nullptr, 19, '~', true, 0x42, 0x5B, 0x65, 0x6F},
    {KEY_F(9), nullptr, 20, '~', true, 0x43, 0x5C, 0x66, 0x70},
    {KEY_F(10), nullptr, 21, '~', true, 0x44, 0x5D, 0x67, 0x71},
    {KEY_F(11), nullptr, 23, '~', true, 0x85, 0x87, 0x89, 0x8B},
    {KEY_F(12), nullptr, 24, '~', true, 0x86, 0x88, 0x8A, 0x8C},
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

// ncurses' own codes for shifted keys that the PC reads as the plain key.
int ShiftedToPlain(int code) {
  switch (code) {
    case KEY_SR:
      return KEY_UP;
    case KEY_SF:
      return KEY_DOWN;
    case KEY_SLEFT:
      return KEY_LEFT;
    case KEY_SRIGHT:
      return KEY_RIGHT;
    case KEY_SHOME:
    case KEY_A1:
      return KEY_HOME;
    case KEY_SEND:
    case KEY_C1:
      return KEY_END;
    case KEY_SIC:
      return KEY_IC;
    case KEY_SDC:
      return KEY_DC;
    case KEY_SPREVIOUS:
    case KEY_A3:
      return KEY_PPAGE;
    case KEY_SNEXT:
    case KEY_C3:
      return KEY_NPAGE;
    default:
      return code;
  }
}

bool DecodeKeyCode(int code, bool altPrefix, std::uint8_t& ch, std::uint8_t& scan) {
  ch = 0;
  if (code >= PcScanKeyBase && code < PcScanKeyBase + 0x100) {
    scan = static_cast<std::uint8_t>(code - PcScanKeyBase);
    if (!altPrefix) return true;
    for (const ExtendedKeyRow& row : ExtendedKeys) {
      if (row.Plain == scan) {
        scan = row.Alt;
        return true;
      }
    }
    return false;
  }
  if (!altPrefix) {
    switch (code) {
      case KEY_ENTER:
        ch = 0x0D;
        scan = 0x1C;
        return true;
      case KEY_BACKSPACE:
        ch = 0x08;
        scan = 0x0E;
        return true;
      case KEY_BTAB:
        scan = 0x0F;
        return true;
      case KEY_B2:  // the keypad's middle key without Num Lock
        scan = 0x4C;
        return true;
      default:
        break;
    }
  }
  // Terminfo numbers the modified function keys on from F13: Shift, Ctrl, Ctrl-Shift, Alt.
  if (code >= KEY_F(1) && code <= KEY_F(60)) {
    const int n = code - KEY_F(1);
    const int group = n / FunctionRows;
    const ExtendedKeyRow& row = ExtendedKeys[FirstFunctionRow + n % FunctionRows];
    static constexpr Modifier Groups[] = {Modifier::None, Modifier::Shift, Modifier::Ctrl,
                                          Modifier::Ctrl, Modifier::Alt};
    Modifier modifier = Groups[group];
    if (altPrefix) {
      if (modifier != Modifier::None) return false;
      modifier = Modifier::Alt;
    }
    scan = ScanFor(row, modifier);
    return true;
  }
  const int plain = ShiftedToPlain(code);
  for (const ExtendedKeyRow& row : ExtendedKeys) {
    if (row.CursesCode == plain) {
      scan = altPrefix ? row.Alt : row.Plain;
      return true;
    }
  }
  return false;
}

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

void Bind(const std::string& sequence, std::uint8_t scan) {
  define_key(sequence.c_str(), PcScanKeyBase + scan);
}

void BindFromTerminfo(const std::string& name, std::uint8_t scan) {
  const char* sequence = tigetstr(name.c_str());
  if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1) || sequence[0] == '\0') {
    return;
  }
  define_key(sequence, PcScanKeyBase + scan);
}

}  // namespace

bool DecodeTerminalKey(int ncursesKey, bool isKeyCode, bool altPrefix, std::uint8_t& ch,
                       std::uint8_t& scan) {
  if (isKeyCode) return DecodeKeyCode(ncursesKey, altPrefix, ch, scan);
  if (altPrefix) return DecodeAltCharacter(ncursesKey, ch, scan);
  return DecodeCharacter(ncursesKey, ch, scan);
}

void DefineTerminalKeys() {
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
      Bind(csi + number + "~", row.Plain);
    } else {
      Bind(ss3 + row.Final, row.Plain);
      if (!row.Function) Bind(csi + row.Final, row.Plain);
    }
    for (const auto& modifier : XtermModifiers) {
      const std::uint8_t scan = ScanFor(row, modifier.Which);
      if (tilde) {
        Bind(csi + number + ";" + modifier.Digit + "~", scan);
      } else {
        Bind(csi + "1;" + modifier.Digit + row.Final, scan);
        if (row.Function) Bind(ss3 + modifier.Digit + row.Final, scan);
      }
    }
    if (row.CapStem != nullptr) {
      BindFromTerminfo(std::string(row.CapStem) + "3", row.Alt);
      BindFromTerminfo(std::string(row.CapStem) + "5", row.Ctrl);
    }
  }
  // Other common forms: Home and End as VT220 editing keys, F1 to F5 of older terminals and
  // the Linux console, and rxvt's Ctrl forms.
  static constexpr struct {
    const char* Sequence;
    std::uint8_t Scan;
  } Others[] = {
      {"\x1b[1~", 0x47},  {"\x1b[7~", 0x47},  {"\x1b[4~", 0x4F},  {"\x1b[8~", 0x4F},
      {"\x1b[11~", 0x3B}, {"\x1b[12~", 0x3C}, {"\x1b[13~", 0x3D}, {"\x1b[14~", 0x3E},
      {"\x1b[[A", 0x3B},  {"\x1b[[B", 0x3C},  {"\x1b[[C", 0x3D},  {"\x1b[[D", 0x3E},
      {"\x1b[[E", 0x3F},  {"\x1bOa", 0x8D},   {"\x1bOb", 0x91},   {"\x1bOc", 0x74},
      {"\x1bOd", 0x73},   {"\x1b[7^", 0x77},  {"\x1b[8^", 0x75},  {"\x1b[5^", 0x84},
      {"\x1b[6^", 0x76},  {"\x1b[2^", 0x92},  {"\x1b[3^", 0x93},
  };
  for (const auto& other : Others)
    Bind(other.Sequence, other.Scan);
}
