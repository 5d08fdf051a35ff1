#pragma once
// The opening animation: the old screen scrolls away, the short name fades in inside a small
// title box, and a wipe lays out the installer's screen around the report window.
#include <cstdint>

// Length-prefixed foreground colours, each shown on the blue background.
inline constexpr std::uint8_t LetterFade[] = {6, 8, 2, 3, 7, 14, 15};
inline constexpr std::uint8_t DashFade[] = {9, 8, 3, 7, 10, 7, 6, 7, 10, 11};

// Expects the console window to be the whole screen. Leaves it at columns 2 to 79, rows 14 to
// 22, cursor at its top left, text attribute 30h. Reads no keys: type-ahead stays.
void PlayTitle();
