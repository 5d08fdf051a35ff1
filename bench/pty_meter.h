#pragma once
// A metered pseudo-terminal: the end-to-end harness runs the program, and this reads the
// program's output itself, so that every chunk is counted and timed before the emulator sees
// it. The screen is then read back with the harness's own functions.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/harness/pty_session.h"

using MeterClock = std::chrono::steady_clock;

// One cell as the emulator shows it, for telling which rows a chunk changed.
struct MeterScreen {
  std::vector<std::string> Rows;   // per row: character and colours of every cell
  std::vector<std::string> Texts;  // per row: the text, trailing blanks cut
  int CursorColumn = 0;
  int CursorRow = 0;
  bool AltScreen = false;
  bool CursorVisible = false;
};

struct MeterChunk {
  double AtMs = 0;  // since the program was started
  std::size_t Bytes = 0;
};

struct PtyMeter {
  PtySession Session;
  MeterClock::time_point Started;
  std::size_t TotalBytes = 0;
  double EndedMs = -1;  // when the terminal's other side was closed: the program has ended
  std::vector<MeterChunk> Chunks;
  MeterScreen Screen;  // after the last chunk
  // Called after each chunk has reached the emulator, with the screen before and after it.
  std::function<void(const MeterChunk&, const MeterScreen& before, const MeterScreen& after)>
      OnChunk;
};

bool StartMetered(PtyMeter& meter, const std::string& program, const PtyOptions& options);
// Reads what output there is within the timeout (milliseconds).
void PumpMetered(PtyMeter& meter, int timeoutMs);
// Pumps until the condition holds or the timeout passes.
bool WaitMetered(PtyMeter& meter, const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout);
// Pumps for the whole duration.
void PumpFor(PtyMeter& meter, std::chrono::milliseconds duration);
double SinceStartMs(const PtyMeter& meter);
// The whole screen as the emulator holds it now.
MeterScreen ReadScreen(const PtySession& session);
bool ScreenShows(const MeterScreen& screen, std::string_view text);
