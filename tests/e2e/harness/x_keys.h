#pragma once
// The keys of the README's table as X names them, with what the PC reads for each (character
// and scan code), and the keypad with Num Lock off and on. Pressed in this order.
#include <string>
#include <string_view>
#include <vector>

struct XPress {
  const char* Key;   // as xdotool names it
  const char* Pair;  // what the console demo logs, "" for a key that only changes a state
};

// The keypad's middle key without Num Lock sends nothing in rxvt-unicode; it is left out.
inline const std::vector<XPress> XPresses = {
    {"Escape", "1B 01"},    {"Return", "0D 1C"},      {"BackSpace", "08 0E"},
    {"space", "20 39"},     {"Left", "00 4B"},        {"Right", "00 4D"},
    {"Home", "00 47"},      {"End", "00 4F"},         {"Insert", "00 52"},
    {"Delete", "00 53"},    {"ctrl+End", "00 75"},    {"alt+o", "00 18"},
    {"alt+z", "00 2C"},     {"alt+shift+o", "00 18"}, {"KP_Home", "00 47"},
    {"KP_Up", "00 48"},     {"KP_Left", "00 4B"},     {"KP_End", "00 4F"},
    {"KP_Insert", "00 52"}, {"KP_Delete", "00 53"},   {"KP_Enter", "0D 1C"},
    {"KP_Divide", "2F 35"}, {"KP_Multiply", "2A 09"}, {"KP_Subtract", "2D 0C"},
    {"KP_Add", "2B 0D"},    {"Num_Lock", ""},         {"KP_Home", "37 08"},
    {"KP_Up", "38 09"},     {"KP_Left", "34 05"},     {"KP_Insert", "30 0B"},
    {"KP_Delete", "2E 34"}, {"KP_Enter", "0D 1C"},    {"Num_Lock", ""},
    {"KP_Home", "00 47"},
};

// What a terminal does not send at all, as it ships: mlterm's keypad Del with Num Lock off.
inline bool XSendsNothing(const std::string& emulator, const XPress& press) {
  return emulator == "mlterm" && std::string_view(press.Key) == "KP_Delete" &&
         std::string_view(press.Pair) == "00 53";
}
