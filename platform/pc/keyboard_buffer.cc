/*
 * Keys wait in a ring: PushKey writes at Tail, PopKeyWord reads at Head, and equal indices mean
 * empty.
 */
#include "platform/pc/keyboard_buffer.h"

#include "platform/pc/host_hooks.h"

KeyboardBuffer Keyboard;

namespace {
std::uint8_t Next(std::uint8_t index) {
  return static_cast<std::uint8_t>((index + 1) % Keyboard.Slots.size());
}
}  // namespace

bool PushKey(std::uint8_t character, std::uint8_t scan) {
  // One slot stays free: with Head 0 and Tail 15 a push would bring Tail to 0, and the full ring
  // would look empty.
  if (Next(Keyboard.Tail) == Keyboard.Head) return false;
  Keyboard.Slots[Keyboard.Tail] = KeyWord(character, scan);
  Keyboard.Tail = Next(Keyboard.Tail);
  return true;
}

bool KeyboardEmpty() {
  return Keyboard.Head == Keyboard.Tail;
}

std::uint16_t PeekKeyWord() {
  return KeyboardEmpty() ? 0 : Keyboard.Slots[Keyboard.Head];
}

std::uint16_t PopKeyWord() {
  if (KeyboardEmpty()) return 0;
  const std::uint16_t word = Keyboard.Slots[Keyboard.Head];
  Keyboard.Head = Next(Keyboard.Head);
  return word;
}

void ClearKeyboard() {
  Keyboard.Head = Keyboard.Tail = 0;
}

bool BiosKeyAvailable() {
  if (KeyboardEmpty()) PollHostInput();
  return !KeyboardEmpty();
}

std::uint16_t BiosReadKey() {
  // Tested again after each wait, since a hook may return without a key.
  while (KeyboardEmpty())
    WaitForHostKey();
  return PopKeyWord();
}
