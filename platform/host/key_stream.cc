#include "platform/host/key_stream.h"

#include <cwchar>
#include <string_view>

#include "platform/pc/keyboard_buffer.h"

namespace {

constexpr unsigned char Esc = 0x1B;
constexpr unsigned char Bell = 0x07;
constexpr std::uint16_t EscWord = 0x011B;  // the Esc key: character 1Bh, scan code 01h

enum class Parse { Complete, Incomplete, Broken };

bool IsParameter(unsigned char b) {
  return b >= 0x30 && b <= 0x3F;
}
bool IsIntermediate(unsigned char b) {
  return b >= 0x20 && b <= 0x2F;
}
bool IsFinal(unsigned char b) {
  return b >= 0x40 && b <= 0x7E;
}

// The length of the CSI or SS3 sequence at the front (ESC [ or ESC O and at least nothing
// more). Broken: a byte that cannot stand there, at length, ends it.
Parse ControlLength(std::string_view in, std::size_t& length) {
  const bool csi = in[1] == '[';
  std::size_t p = 2;
  if (csi && p < in.size() && in[p] == '[') {  // the Linux console's F1 to F5: ESC [ [ letter
    if (p + 1 >= in.size()) return Parse::Incomplete;
    const bool letter = IsFinal(static_cast<unsigned char>(in[p + 1]));
    length = letter ? p + 2 : p + 1;
    return letter ? Parse::Complete : Parse::Broken;
  }
  // A mouse report in the oldest form, which a program run from the shell may have left
  // switched on: ESC [ M and three bytes of any value, all of it one report and none of it keys.
  if (csi && p < in.size() && in[p] == 'M') {
    if (in.size() < p + 4) return Parse::Incomplete;
    length = p + 4;
    return Parse::Complete;
  }
  while (p < in.size() && IsParameter(static_cast<unsigned char>(in[p])))
    ++p;
  // rxvt ends its Shift forms in '$', which stands among the intermediate bytes otherwise.
  while (csi && p < in.size() && IsIntermediate(static_cast<unsigned char>(in[p])) && in[p] != '$')
    ++p;
  if (p >= in.size()) return Parse::Incomplete;
  const auto last = static_cast<unsigned char>(in[p]);
  const bool final = csi ? IsFinal(last) || last == '$' : last >= 0x20 && last <= 0x7E;
  length = final ? p + 1 : p;
  return final ? Parse::Complete : Parse::Broken;
}

// A control string (OSC, DCS, APC, PM): everything up to BEL or ESC \.
Parse StringLength(std::string_view in, std::size_t& length) {
  for (std::size_t p = 2; p < in.size(); ++p) {
    const auto b = static_cast<unsigned char>(in[p]);
    if (b == Bell) {
      length = p + 1;
      return Parse::Complete;
    }
    if (b != Esc) continue;
    if (p + 1 >= in.size()) return Parse::Incomplete;
    length = in[p + 1] == '\\' ? p + 2 : p;
    return in[p + 1] == '\\' ? Parse::Complete : Parse::Broken;
  }
  return Parse::Incomplete;
}

bool IsStringIntroducer(unsigned char b) {
  return b == ']' || b == 'P' || b == '_' || b == '^';
}

bool ReadNumber(std::string_view text, std::size_t& p, int& value) {
  const std::size_t first = p;
  value = 0;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9' && p - first < 5)
    value = value * 10 + (text[p++] - '0');
  return p > first;
}

// ESC [ row ; column R
bool IsCursorReport(std::string_view sequence, int& row, int& column) {
  std::size_t p = 2;
  if (!ReadNumber(sequence, p, row) || p >= sequence.size() || sequence[p++] != ';') return false;
  if (!ReadNumber(sequence, p, column)) return false;
  return p + 1 == sequence.size() && sequence[p] == 'R';
}

// ESC [ ? ... c, and the secondary form ESC [ > ... c
bool IsDeviceAttributes(std::string_view sequence) {
  return sequence.size() > 3 && (sequence[2] == '?' || sequence[2] == '>') &&
         sequence.back() == 'c';
}

void PushWord(std::deque<std::uint16_t>& keys, std::uint8_t ch, std::uint8_t scan) {
  keys.push_back(KeyWord(ch, scan));
}

// A complete CSI or SS3 sequence: an answer to one of our questions, a key, or nothing.
void TakeSequence(KeyStream& stream, const KeyTable& table, std::string_view sequence,
                  std::deque<std::uint16_t>& keys) {
  const bool questionOpen = stream.QuestionsAnswered < stream.QuestionsAsked;
  if (sequence[1] == '[') {
    if (IsDeviceAttributes(sequence)) {
      if (questionOpen) ++stream.QuestionsAnswered;
      return;
    }
    int row = 0;
    int column = 0;
    if (questionOpen && IsCursorReport(sequence, row, column)) {
      // Terminals answer in order: only the report after every earlier question's last answer
      // belongs to the question asked last.
      if (stream.QuestionsAnswered + 1 == stream.QuestionsAsked) {
        stream.CursorReported = true;
        stream.CursorRow = row;
        stream.CursorColumn = column;
      }
      return;
    }
  }
  std::uint16_t word = 0;
  if (FindKeySequence(table, sequence, word)) keys.push_back(word);
}

// Esc and then the byte that came with it, decided without waiting for more: Alt and that
// key when the PC has that Alt key, otherwise the Esc key alone (the byte is decoded next).
std::size_t AltOrEsc(unsigned char next, std::deque<std::uint16_t>& keys) {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  if (next < 0x80 && DecodeCharacterKey(next, true, ch, scan)) {
    PushWord(keys, ch, scan);
    return 2;
  }
  keys.push_back(EscWord);
  return 1;
}

// What begins with the Esc at the front; the bytes it takes, 0 when it must wait for more.
std::size_t DecodeEscape(KeyStream& stream, const KeyTable& table, std::string_view in, bool quiet,
                         std::deque<std::uint16_t>& keys) {
  if (in.size() == 1) {
    if (!quiet) return 0;
    keys.push_back(EscWord);
    return 1;
  }
  const auto next = static_cast<unsigned char>(in[1]);
  if (next == '[' || next == 'O' || IsStringIntroducer(next)) {
    std::size_t length = 0;
    const Parse parse =
        next == '[' || next == 'O' ? ControlLength(in, length) : StringLength(in, length);
    if (parse == Parse::Incomplete && in.size() > LongestSequence) {
      const bool control = next == '[' || next == 'O';
      stream.Dropping = control ? KeyStreamDrop::Control : KeyStreamDrop::String;
      // A string's last byte may be the Esc of its end, or of what follows it: the drop decides,
      // as it does when the bytes come in several reads.
      if (!control && static_cast<unsigned char>(in.back()) == Esc) return in.size() - 1;
      return in.size();
    }
    if (parse == Parse::Incomplete) {
      if (!quiet) return 0;
      // Esc O alone is Alt-Shift-O; the start of a sequence that never ended is dropped.
      return in.size() == 2 ? AltOrEsc(next, keys) : in.size();
    }
    if (parse == Parse::Complete && (next == '[' || next == 'O')) {
      TakeSequence(stream, table, in.substr(0, length), keys);
    } else if (parse == Parse::Complete && in.substr(0, length).starts_with("\x1bP>|XTerm(")) {
      stream.XtermAnswered = true;
    }
    return length;
  }
  if (next == Esc) {
    // Alt with a key that is itself a sequence, as some terminals send Alt.
    const std::string_view inner = in.substr(1);
    if (inner.size() == 1 && !quiet) return 0;
    if (inner.size() >= 2 && (inner[1] == '[' || inner[1] == 'O')) {
      std::size_t length = 0;
      const Parse parse = ControlLength(inner, length);
      if (parse == Parse::Incomplete && !quiet) return 0;
      std::uint16_t word = 0;
      std::uint16_t alt = 0;
      if (parse == Parse::Complete && FindKeySequence(table, inner.substr(0, length), word) &&
          AltFormOfKey(word, alt)) {
        keys.push_back(alt);
        return 1 + length;
      }
    }
    keys.push_back(EscWord);
    return 1;
  }
  std::uint16_t word = 0;
  if (FindKeySequence(table, in.substr(0, 2), word)) {
    keys.push_back(word);
    return 2;
  }
  return AltOrEsc(next, keys);
}

// Alt and a letter as xterm sends it by default: the letter with the eighth bit set.
bool IsEighthBitLetter(char32_t code) {
  const char32_t letter = code - 0x80;
  return code >= 0x80 && ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'));
}

// One character of more than one byte; 0 when it must wait for more, and the bytes it took
// otherwise (a byte that begins no character is taken alone).
std::size_t DecodeMultibyte(const KeyStream& stream, std::string_view in, bool quiet,
                            char32_t& code, bool& valid) {
  valid = false;
  if (!stream.Utf8) {
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t got = std::mbrtowc(&wide, in.data(), in.size(), &state);
    if (got == static_cast<std::size_t>(-2)) return quiet ? in.size() : 0;
    if (got == static_cast<std::size_t>(-1) || got == 0) return 1;
    code = static_cast<char32_t>(wide);
    valid = true;
    return got;
  }
  const auto lead = static_cast<unsigned char>(in[0]);
  const std::size_t need = lead >= 0xF8   ? 0
                           : lead >= 0xF0 ? 4
                           : lead >= 0xE0 ? 3
                           : lead >= 0xC0 ? 2
                                          : 0;
  if (need == 0) return 1;
  code = lead & (0x3F >> (need - 1));
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= in.size()) return quiet ? in.size() : 0;
    const auto b = static_cast<unsigned char>(in[i]);
    if ((b & 0xC0) != 0x80) return i;  // broken: what came so far is dropped
    code = (code << 6) | (b & 0x3F);
  }
  valid = true;
  return need;
}

// The rest of a sequence that grew too long, as far as it has come: the bytes it takes, up to
// and with its end (which ends the drop), or all of them.
std::size_t DropRest(KeyStream& stream, std::string_view in, bool quiet) {
  if (stream.Dropping == KeyStreamDrop::Control) {
    std::size_t p = 0;
    while (p < in.size() && (IsParameter(static_cast<unsigned char>(in[p])) ||
                             IsIntermediate(static_cast<unsigned char>(in[p])))) {
      ++p;
    }
    if (p == in.size()) {
      if (quiet) stream.Dropping = KeyStreamDrop::Nothing;
      return p;
    }
    stream.Dropping = KeyStreamDrop::Nothing;
    return IsFinal(static_cast<unsigned char>(in[p])) ? p + 1 : p;  // another byte is decoded
  }
  // A string ends at BEL or ESC \, and an Esc before anything else begins what follows it.
  for (std::size_t p = 0; p < in.size(); ++p) {
    const auto b = static_cast<unsigned char>(in[p]);
    if (b == Bell) {
      stream.Dropping = KeyStreamDrop::Nothing;
      return p + 1;
    }
    if (b != Esc) continue;
    if (p + 1 >= in.size()) {
      if (!quiet) return p;  // held until the next byte tells
      // Nothing came after it: the string never ended, and its last Esc goes with it, as the
      // whole of a shorter one that never ended does.
      stream.Dropping = KeyStreamDrop::Nothing;
      return p + 1;
    }
    stream.Dropping = KeyStreamDrop::Nothing;
    return in[p + 1] == '\\' ? p + 2 : p;
  }
  if (quiet) stream.Dropping = KeyStreamDrop::Nothing;
  return in.size();
}

}  // namespace

KeyStreamHold HeldInStream(const KeyStream& stream) {
  const std::size_t held = stream.Bytes.size() - stream.Start;
  if (stream.Dropping != KeyStreamDrop::Nothing) return KeyStreamHold::Sequence;
  if (held == 0) return KeyStreamHold::Nothing;
  const bool escape = static_cast<unsigned char>(stream.Bytes[stream.Start]) == Esc;
  return escape && held == 1 ? KeyStreamHold::Escape : KeyStreamHold::Sequence;
}

void DecodeKeyStream(KeyStream& stream, const KeyTable& table, bool quiet,
                     std::deque<std::uint16_t>& keys) {
  const std::string_view in = std::string_view(stream.Bytes).substr(stream.Start);
  std::size_t p = 0;
  if (stream.Dropping != KeyStreamDrop::Nothing) p = DropRest(stream, in, quiet);
  while (p < in.size() && stream.Dropping == KeyStreamDrop::Nothing) {
    const auto b = static_cast<unsigned char>(in[p]);
    std::size_t taken = 1;
    if (b == Esc) {
      taken = DecodeEscape(stream, table, in.substr(p), quiet, keys);
    } else if (b < 0x80) {
      std::uint8_t ch = 0;
      std::uint8_t scan = 0;
      if (DecodeCharacterKey(b, false, ch, scan)) PushWord(keys, ch, scan);
    } else {
      char32_t code = 0;
      bool valid = false;
      taken = DecodeMultibyte(stream, in.substr(p), quiet, code, valid);
      std::uint8_t ch = 0;
      std::uint8_t scan = 0;
      const bool alt = table.EighthBitAlt && IsEighthBitLetter(code);
      if (valid && DecodeCharacterKey(alt ? code - 0x80 : code, alt, ch, scan)) {
        PushWord(keys, ch, scan);
      }
    }
    if (taken == 0) break;  // held for the rest of it
    p += taken;
  }
  stream.Start += p;
  if (stream.Start == stream.Bytes.size()) {
    stream.Bytes.clear();
    stream.Start = 0;
  } else if (stream.Start >= 4096) {
    stream.Bytes.erase(0, stream.Start);
    stream.Start = 0;
  }
}

unsigned AskedTerminal(KeyStream& stream) {
  stream.CursorReported = false;
  return ++stream.QuestionsAsked;
}

bool QuestionAnswered(const KeyStream& stream, unsigned question) {
  return stream.QuestionsAnswered >= question;
}
