#pragma once
// Every key of README's table as each terminal it names sends it, in the modes the installer
// leaves it in (the keypad in its normal mode, the cursor keys too), and the PC key pair it is
// to read as ("CC SS" in hex). xterm's and rxvt-unicode's forms are theirs as Debian ships
// them, read under Xvfb with keys pressed as X key events; xterm's Alt is its form once the
// installer has asked it for Esc and the key (by default it sends the letter with the eighth
// bit, as tmux and screen pass on from it). tmux's are what its send-keys gives a pane, screen's
// what it passes on from xterm, the Linux console's those of its default keymap.
#include <string>
#include <vector>

struct KeyForm {
  const char* Key;
  std::string Bytes;
  const char* Pair;
};

struct TerminalKeyForms {
  const char* Name;
  const char* Type;  // TERM
  std::vector<KeyForm> Keys;
};

namespace terminal_key_forms {

// What every named terminal sends alike.
inline std::vector<KeyForm> Common() {
  return {
      {"Esc", "\x1b", "1B 01"},
      {"Enter", "\r", "0D 1C"},
      {"Backspace", "\x7f", "08 0E"},
      {"Space", " ", "20 39"},
      {"a", "a", "61 1E"},
      {"Left", "\x1b[D", "00 4B"},
      {"Right", "\x1b[C", "00 4D"},
      {"Ins", "\x1b[2~", "00 52"},
      {"Del", "\x1b[3~", "00 53"},
      {"Alt-O", "\x1bo", "00 18"},
      {"Alt-Shift-O", "\x1bO", "00 18"},
      {"Alt-Z", "\x1bz", "00 2C"},
      {"Alt-Shift-Z", "\x1bZ", "00 2C"},
      // The keypad with Num Lock on types its digits and signs.
      {"keypad 7", "7", "37 08"},
      {"keypad 0", "0", "30 0B"},
      {"keypad .", ".", "2E 34"},
      {"keypad /", "/", "2F 35"},
      {"keypad *", "*", "2A 09"},
      {"keypad -", "-", "2D 0C"},
      {"keypad +", "+", "2B 0D"},
      // With Num Lock off its arrows are the cursor keys, and Ins and Del the same as the others.
      {"keypad Up, Num Lock off", "\x1b[A", "00 48"},
      {"keypad Ins, Num Lock off", "\x1b[2~", "00 52"},
      {"keypad Del, Num Lock off", "\x1b[3~", "00 53"},
  };
}

inline std::vector<KeyForm> With(std::vector<KeyForm> keys, const std::vector<KeyForm>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

// Alt and a letter as tmux and screen pass it on from an xterm that sends it as the eighth bit.
inline std::vector<KeyForm> EighthBitAlt() {
  return {
      {"Alt-O from xterm", "\xC3\xAF", "00 18"},
      {"Alt-Shift-O from xterm", "\xC3\x8F", "00 18"},
      {"Alt-Z from xterm", "\xC3\xBA", "00 2C"},
  };
}

inline std::vector<TerminalKeyForms> All() {
  return {
      {"xterm", "xterm",
       With(Common(),
            {
                {"Home", "\x1b[H", "00 47"},
                {"End", "\x1b[F", "00 4F"},
                {"Ctrl-End", "\x1b[1;5F", "00 75"},
                {"keypad Enter", "\r", "0D 1C"},
                {"keypad Home, Num Lock off", "\x1b[H", "00 47"},
                {"keypad End, Num Lock off", "\x1b[F", "00 4F"},
                {"keypad middle, Num Lock off", "\x1b[E", "00 4C"},
            })},
      {"rxvt-unicode", "rxvt-unicode-256color",
       With(Common(),
            {
                {"Home", "\x1b[7~", "00 47"},
                {"End", "\x1b[8~", "00 4F"},
                {"Ctrl-End", "\x1b[8^", "00 75"},
                {"keypad Enter", "\r", "0D 1C"},
                {"keypad Home, Num Lock off", "\x1b[7~", "00 47"},
                {"keypad End, Num Lock off", "\x1b[8~", "00 4F"},
                // Its keypad in application mode, as another program may leave it: Num Lock
                // off gives these, Num Lock on still types the digits.
                {"keypad Home, application mode", "\x1bOw", "00 47"},
                {"keypad Up, application mode", "\x1bOx", "00 48"},
                {"keypad Left, application mode", "\x1bOt", "00 4B"},
                {"keypad End, application mode", "\x1bOq", "00 4F"},
                {"keypad middle, application mode", "\x1bOu", "00 4C"},
                {"keypad Ins, application mode", "\x1bOp", "00 52"},
                {"keypad Del, application mode", "\x1bOn", "00 53"},
                {"keypad /, application mode", "\x1bOo", "2F 35"},
                {"keypad Enter, application mode", "\x1bOM", "0D 1C"},
            })},
      {"tmux", "tmux-256color",
       With(With(Common(),
                 {
                     {"Home", "\x1b[1~", "00 47"},
                     {"End", "\x1b[4~", "00 4F"},
                     {"Ctrl-End", "\x1b[1;5F", "00 75"},
                     {"keypad Enter", "\n", "0D 1C"},
                     {"keypad Home, Num Lock off", "\x1b[1~", "00 47"},
                 }),
            EighthBitAlt())},
      {"screen", "screen",
       With(With(Common(),
                 {
                     {"Home", "\x1b[1~", "00 47"},
                     {"End", "\x1b[4~", "00 4F"},
                     {"Ctrl-End", "\x1b[1;5F", "00 75"},
                     {"keypad Enter", "\r", "0D 1C"},
                     {"keypad Home, Num Lock off", "\x1b[1~", "00 47"},
                     {"keypad middle, Num Lock off", "\x1bOE", "00 4C"},
                 }),
            EighthBitAlt())},
      // st, as its own table has it for the keypad's normal mode.
      {"st", "st-256color",
       With(Common(),
            {
                {"Home", "\x1b[H", "00 47"},
                {"End", "\x1b[4~", "00 4F"},
                {"Ctrl-End", "\x1b[J", "00 75"},
                {"Ins, st", "\x1b[4h", "00 52"},
                {"Del, st", "\x1b[P", "00 53"},
                {"keypad Enter", "\r", "0D 1C"},
                {"keypad Ins, Num Lock off, st", "\x1b[4h", "00 52"},
                {"keypad Del, Num Lock off, st", "\x1b[P", "00 53"},
            })},
      // The console has no form of its own for Ctrl-End: it sends End's.
      {"the Linux console", "linux",
       With(Common(),
            {
                {"Home", "\x1b[1~", "00 47"},
                {"End", "\x1b[4~", "00 4F"},
                {"keypad Enter", "\r", "0D 1C"},
                {"keypad Home, Num Lock off", "\x1b[1~", "00 47"},
                {"keypad End, Num Lock off", "\x1b[4~", "00 4F"},
                {"keypad middle, Num Lock off", "\x1b[G", "00 4C"},
            })},
  };
}

}  // namespace terminal_key_forms
