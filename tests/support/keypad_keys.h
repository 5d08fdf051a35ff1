#pragma once
// The numeric keypad as terminals in application keypad mode send it, and what a PC keypad
// gives for each key with Num Lock on: the digit or sign, and the keypad key's scan code, as
// "CC SS" in hex.
struct KeypadKey {
  const char* Name;
  const char* Bytes;
  const char* Pair;
};

inline constexpr KeypadKey KeypadKeys[] = {
    {"0", "\x1bOp", "30 52"},     {"1", "\x1bOq", "31 4F"}, {"2", "\x1bOr", "32 50"},
    {"3", "\x1bOs", "33 51"},     {"4", "\x1bOt", "34 4B"}, {"5", "\x1bOu", "35 4C"},
    {"6", "\x1bOv", "36 4D"},     {"7", "\x1bOw", "37 47"}, {"8", "\x1bOx", "38 48"},
    {"9", "\x1bOy", "39 49"},     {".", "\x1bOn", "2E 53"}, {"/", "\x1bOo", "2F 35"},
    {"*", "\x1bOj", "2A 37"},     {"-", "\x1bOm", "2D 4A"}, {"+", "\x1bOk", "2B 4E"},
    {"Enter", "\x1bOM", "0D 1C"},
};

// The terminal types whose descriptions the keypad is tried under.
inline constexpr const char* KeypadTerminalTypes[] = {"xterm-256color", "tmux-256color", "screen",
                                                      "linux"};
