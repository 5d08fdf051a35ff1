#pragma once
// The text of the running text line.
//
// MarqueeText is the constant block that MarqueeTick scrolls across screen row 10: 89 blanks
// (indexes 0 to 88), the text in code page 866 (indexes 89 to 1320, the last of them a blank),
// one NUL byte as end mark (index 1321) and 80 blanks (indexes 1322 to 1401).
#include <cstddef>

inline constexpr std::size_t MarqueeTextSize = 1402;

extern const unsigned char MarqueeText[MarqueeTextSize];
