#pragma once
// Report lines typed out like a typewriter, with the keyboard watched between characters.
#include <cstdint>
#include <string_view>

// Line ends since the last page prompt; starts at 1, restarts at 0.
extern std::uint8_t PageLineCounter;

inline constexpr std::uint8_t ReportAttr = 0x30;     // black on cyan
inline constexpr std::uint8_t HighlightAttr = 0x31;  // blue on cyan

void PacedWrite(std::string_view text, std::uint8_t attr);
void PacedNewLine();
// From now on each report line, as it ends, is also left for the shell to show once the screen
// is gone (platform/dos/after_screen.h).
void StartReportRecord();
// Puts the line that names the destination before every line recorded so far.
void NameReportDestination(std::string_view line);
// No record, and none of an earlier run: a run starts so.
void StopReportRecord();
