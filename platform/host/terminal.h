#pragma once
// The real terminal behind the emulated display and keyboard. It opens the moment the program
// first needs it (the first picture or key), so what draws nothing runs without one; started
// without a terminal, that moment prints one line on standard error and ends with status 1.
#include <chrono>
#include <cstdint>

// Takes the terminal: alternate screen, raw keys, signal handlers. Idempotent.
void TerminalOpen();
// Gives everything back: modes, cursor, main screen. Idempotent; safe on every way out.
void TerminalClose();
// Once the terminal is given back: the lines the program left for the shell
// (platform/dos/after_screen.h), on its normal screen, in the locale's encoding.
void TerminalWriteLeftLines();
bool TerminalIsOpen();

// Draws the cells of the colour buffer that changed since the last picture, and the cursor.
// Thread-safe: the tick thread calls it after each tick.
void TerminalPresent();

// Waits until the deadline, taking up input and serving signals (resize, suspend, end).
void TerminalWaitUntil(std::chrono::steady_clock::time_point deadline);
// Takes up input that is already there; never waits.
void TerminalPollInput();
// Waits until at least one key has been decoded into the keyboard buffer.
void TerminalWaitForKey();

// A child program gets the terminal in its normal modes, on the same screen, and every key;
// nothing of the installer is drawn until it has ended. Resuming takes the terminal back and
// asks it where the child left the cursor (0-based screen cell, -1 when it does not answer;
// an answer that comes later never reaches the keyboard). The child's last screen then stays:
// only what the console writes at the cursor (TerminalTeletype) is put on it, from where the
// child left the cursor, until TerminalEndChildScreen redraws the whole picture.
void TerminalSuspendForChild();
void TerminalResumeAfterChild(int& cursorColumn, int& cursorRow);
void TerminalTeletype(char c, std::uint8_t attr);
void TerminalEndChildScreen();

// The machine's hooks served by this terminal (platform/pc/host_hooks.h).
struct HostHooks;
HostHooks TerminalHostHooks();
