#pragma once
// What a cell of libvterm's screen holds, in the PC's terms: its colour numbers, and its
// character as UTF-8.
#include <vterm.h>

#include <string>

// The PC colour (0 to 15) the terminal was given for it, in any of the installer's ways (the
// 16 ANSI colours, the 256-colour palette's entries, direct colour); -1 for the terminal's own
// or any other.
int PcColour(const VTermColor& colour, bool foreground);
void AppendUtf8(std::string& text, char32_t code);
