#pragma once
// What the terminal's keys mean on the PC: ncurses' key codes and characters decoded into the
// (character, scan code) pairs of the BIOS keyboard.
#include <cstdint>

// Key codes the terminal layer binds escape sequences to: this base plus the PC scan code of
// the extended key the sequence stands for. Above every code ncurses gives out itself.
inline constexpr int PcScanKeyBase = 0x4000;

// Decodes one key. isKeyCode: ncursesKey is a key code (KEY_UP, KEY_F(n), PcScanKeyBase + scan)
// rather than a character. altPrefix: the key came right behind an Esc, as terminals send
// Alt-letters. Characters above 7Fh are Unicode. Extended keys give character 0 and their
// scan code; printable ASCII keys get the scan code of their key on a US keyboard. False for
// what the PC keyboard has no key for (and, with altPrefix, for what has no Alt form).
bool DecodeTerminalKey(int ncursesKey, bool isKeyCode, bool altPrefix, std::uint8_t& ch,
                       std::uint8_t& scan);

// Binds the escape sequences for keys with modifiers, from terminfo's extended capabilities
// and the usual xterm and rxvt forms, to PcScanKeyBase codes. Needs an open ncurses screen.
void DefineTerminalKeys();
