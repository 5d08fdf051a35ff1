#pragma once
// Keys as key codes: a plain key keeps its character, an extended key becomes its position in
// ExtendedKeyTable (1 to 44) or 0. Alt-O and Alt-Z open the command shell from here.
#include <cstdint>

extern std::uint8_t KeyCode;
extern bool ExtendedKey;

// A length byte (44), then the scan codes; a key's code is its scan code's position.
extern const std::uint8_t ExtendedKeyTable[45];

inline constexpr std::uint8_t KeyEnter = 13;
inline constexpr std::uint8_t KeyEsc = 27;
inline constexpr std::uint8_t KeySpace = 32;
// Extended codes the installer acts on.
inline constexpr std::uint8_t CodeLeft = 3;
inline constexpr std::uint8_t CodeRight = 4;
inline constexpr std::uint8_t CodeHome = 5;
inline constexpr std::uint8_t CodeEnd = 6;
inline constexpr std::uint8_t CodeIns = 9;
inline constexpr std::uint8_t CodeDel = 10;
inline constexpr std::uint8_t CodeCtrlEnd = 22;
inline constexpr std::uint8_t CodeAltZ = 43;
inline constexpr std::uint8_t CodeAltO = 44;

// Waits for a key and sets KeyCode and ExtendedKey; may run the command shell first.
void ReadKeyCode();
// Discards type-ahead, then reads keys until KeyCode is 13, 27 or 32.
void WaitForKey();
// The flush of WaitForKey's first step on its own.
void DiscardTypeAhead();
