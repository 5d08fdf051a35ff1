#pragma once
// The BIOS keyboard buffer: a ring of (character, scan code) words, character in the low byte.
// Like the PC's it holds 15 keys; a key typed into a full buffer is lost.
#include <array>
#include <cstdint>

struct KeyboardBuffer {
  std::array<std::uint16_t, 16> Slots{};
  std::uint8_t Head = 0;  // next key to read
  std::uint8_t Tail = 0;  // next free slot
};
extern KeyboardBuffer Keyboard;

inline std::uint16_t KeyWord(std::uint8_t character, std::uint8_t scan) {
  return static_cast<std::uint16_t>(character | (scan << 8));
}

// Main-thread only. False when the buffer was full.
bool PushKey(std::uint8_t character, std::uint8_t scan);
bool KeyboardEmpty();
std::uint16_t PeekKeyWord();  // the next key without removing it; 0 when empty
std::uint16_t PopKeyWord();   // removes and returns the next key; 0 when empty
void ClearKeyboard();

// BIOS services over the host: the key-available test takes up pending host input first and
// never waits; the read waits for a key.
bool BiosKeyAvailable();
std::uint16_t BiosReadKey();
