#include "bench/pty_meter.h"

#include <poll.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/utf8.h"

namespace {

// The harness reads into its emulator when it waits; here the meter does, so the session's
// reading fields are used directly.
// ZEV_BENCH_DUMP names a file that gets every chunk, escaped, with its time: for reading what
// the terminal is sent.
void Dump(double atMs, const char* bytes, std::size_t count) {
  static std::FILE* file = [] {
    const char* name = std::getenv("ZEV_BENCH_DUMP");
    return name ? std::fopen(name, "w") : nullptr;
  }();
  if (file == nullptr) return;
  std::fprintf(file, "%10.3f %5zu ", atMs, count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B) {
      std::fputs("\\e", file);
    } else if (c < 0x20 || c == 0x7F) {
      std::fprintf(file, "\\x%02X", c);
    } else {
      std::fputc(c, file);
    }
  }
  std::fputc('\n', file);
  std::fflush(file);
}

constexpr std::chrono::nanoseconds MergeWindow{300000};  // 0.3 ms

void Feed(PtyMeter& meter, double atMs, const char* bytes, std::size_t count) {
  Dump(atMs, bytes, count);
  const MeterScreen before = meter.Screen;
  vterm_input_write(meter.Session.Term, bytes, count);
  meter.TotalBytes += count;
  const MeterChunk chunk{atMs, count};
  meter.Chunks.push_back(chunk);
  meter.Screen = ReadScreen(meter.Session);
  if (meter.OnChunk) meter.OnChunk(chunk, before, meter.Screen);
}

}  // namespace

bool StartMetered(PtyMeter& meter, const std::string& program, const PtyOptions& options) {
  meter.Started = MeterClock::now();
  if (!StartPty(meter.Session, program, {}, options)) return false;
  meter.Screen = ReadScreen(meter.Session);
  return true;
}

double SinceStartMs(const PtyMeter& meter) {
  return std::chrono::duration<double, std::milli>(MeterClock::now() - meter.Started).count();
}

void PumpMetered(PtyMeter& meter, int timeoutMs) {
  PtySession& s = meter.Session;
  const bool endedBefore = s.OutputEnded;
  // One update of the screen can reach the terminal in several pieces when it is read while
  // still being written; what follows within the merge window is taken as the same chunk,
  // timed by its first byte. The program's own outputs are at least 3 ms apart.
  MeterClock::time_point ready{};
  const std::string chunk = ReadPtyOutput(s, timeoutMs, MergeWindow, &ready);
  if (!endedBefore && s.OutputEnded) meter.EndedMs = SinceStartMs(meter);
  if (chunk.empty()) return;
  const double at = std::chrono::duration<double, std::milli>(ready - meter.Started).count();
  Feed(meter, at, chunk.data(), chunk.size());
}

bool WaitMetered(PtyMeter& meter, const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout) {
  const MeterClock::time_point deadline = MeterClock::now() + timeout;
  for (;;) {
    PumpMetered(meter, 0);
    if (condition()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - MeterClock::now());
    if (left.count() <= 0) return false;
    PumpMetered(meter, static_cast<int>(std::min<long long>(left.count(), 20)));
  }
}

void PumpFor(PtyMeter& meter, std::chrono::milliseconds duration) {
  const MeterClock::time_point deadline = MeterClock::now() + duration;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - MeterClock::now());
    if (left.count() <= 0) return;
    PumpMetered(meter, static_cast<int>(std::min<long long>(left.count(), 20)));
  }
}

MeterScreen ReadScreen(const PtySession& session) {
  MeterScreen screen;
  VTermScreen* emulated = vterm_obtain_screen(session.Term);
  for (int row = 0; row < session.Rows; ++row) {
    std::string cells;
    std::string text;
    for (int column = 0; column < session.Columns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(emulated, VTermPos{row, column}, &cell);
      const char32_t character = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
      // A signature of the cell: enough to tell that it changed.
      cells.append(reinterpret_cast<const char*>(&character), sizeof character);
      cells.append(reinterpret_cast<const char*>(&cell.fg), sizeof cell.fg);
      cells.append(reinterpret_cast<const char*>(&cell.bg), sizeof cell.bg);
      AppendUtf8(text, character);
    }
    const std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    screen.Rows.push_back(std::move(cells));
    screen.Texts.push_back(std::move(text));
  }
  CursorAt(session, screen.CursorColumn, screen.CursorRow);
  screen.AltScreen = session.AltScreen;
  screen.CursorVisible = session.CursorVisible;
  return screen;
}

bool ScreenShows(const MeterScreen& screen, std::string_view text) {
  for (const std::string& row : screen.Texts) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}
