#pragma once
// What the terminal's keys mean on the PC: the escape sequences terminals send and the
// characters they type, as the (character, scan code) words of the BIOS keyboard.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The escape sequences of one terminal and the BIOS word each stands for, sorted by sequence.
struct KeySequence {
  std::string Bytes;
  std::uint16_t Word;
};
struct KeyTable {
  std::vector<KeySequence> Sequences;
  // A letter with the eighth bit set (U+00C1 to U+00FA) is Alt and that letter.
  bool EighthBitAlt = false;
};

// A terminfo string capability by its name; null (or (char*)-1) when the terminal has none.
using CapabilityLookup = const char* (*)(const char* name);

// What a terminal's keys need, by its terminfo name and entry.
struct TerminalKind {
  // xterm sends Alt as the key's eighth bit (Alt-O as U+00EF) unless it is asked for Esc and
  // the key, as other terminals send it.
  bool AltAsEighthBit = false;
  // tmux and screen pass on what the terminal they run in sends, so there Alt may come as the
  // eighth bit (from xterm) and cannot be switched.
  bool AltMayComeAsEighthBit = false;
  // rxvt's keypad in application mode sends ESC O p to ESC O y only with Num Lock off, for its
  // cursor keys (with Num Lock on it types the digits); elsewhere they are the digits.
  bool KeypadCursorForms = false;
};
TerminalKind KindOfTerminal(const char* name, CapabilityLookup capability);

// The terminal's own key strings from terminfo, then the usual xterm, rxvt and Linux console
// forms, then the numeric keypad's application forms (ESC O p to ESC O y and the signs), which
// give the digits and signs of a PC keypad with Num Lock on, or its cursor keys for a terminal
// that sends them so. A later form of the same bytes overrides an earlier one. Only strings
// that begin with Esc are kept.
KeyTable BuildKeyTable(CapabilityLookup capability, const TerminalKind& kind = {});
// The word for exactly these bytes; false when the table has no such sequence.
bool FindKeySequence(const KeyTable& table, std::string_view bytes, std::uint16_t& word);
// The Alt form of a key word, for a sequence that came behind an extra Esc; false when the PC
// has none.
bool AltFormOfKey(std::uint16_t word, std::uint16_t& alt);

// One typed character (Unicode; control characters included), plain or right behind an Esc as
// terminals send Alt. Extended keys give character 0 and their scan code; printable ASCII keys
// get the scan code of their key on a US keyboard. False for what the PC keyboard has no key
// for (and, with alt, for what has no Alt form).
bool DecodeCharacterKey(char32_t c, bool alt, std::uint8_t& ch, std::uint8_t& scan);

// Builds the table of the terminal that is open, from its terminfo entry. Needs an open
// ncurses screen.
void DefineTerminalKeys();
const KeyTable& TerminalKeyTable();
const TerminalKind& TerminalKeyKind();
// The terminal said it is xterm, under whatever TERM: its Alt is read as the eighth bit of the
// letter until it sends Esc and the letter, which TakeKeyModes asks it for.
void TerminalKeysAreXterms();
