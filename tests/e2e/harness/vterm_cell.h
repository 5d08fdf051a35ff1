#pragma once
// What a cell of libvterm's screen holds, in the PC's terms: its colour numbers.
#include <vterm.h>

// The PC colour (0 to 15) the terminal was given for it, in any of the installer's ways (the
// 16 ANSI colours, the 256-colour palette's entries, direct colour); -1 for the terminal's own
// or any other.
int PcColour(const VTermColor& colour, bool foreground);
