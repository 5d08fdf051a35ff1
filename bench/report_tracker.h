#pragma once
// Follows the typed report on the emulated screen, chunk by chunk: every character that
// appears at the report cursor, every line end and every erased "<more>" becomes an event with
// its time and the pause that the typing rules put before it. The run is cut into segments at
// the operator's keys, so time spent waiting for a key is never counted as pause time.
#include <string>
#include <vector>

#include "bench/pty_meter.h"

enum class ReportEventKind { Char, LineEnd, Erase, Prompt };

struct ReportEvent {
  double AtMs = 0;
  ReportEventKind Kind = ReportEventKind::Char;
  double NominalMs = 0;    // the pauses the rules put between the previous event and this one
  bool SameChunk = false;  // arrived in one chunk with the previous event
};

struct ReportSegment {
  std::string Name;
  double StartMs = 0;  // the program starts, or the operator's key is sent
  double EndMs = 0;    // the next prompt is on the screen (or the program has ended)
  double FixedMs = 0;  // pauses not seen as events: the title, the closing curtain
  std::vector<ReportEvent> Events;
  double ExpectedMs() const;  // FixedMs and every event's nominal pause
};

struct ReportTracker {
  std::vector<ReportSegment> Segments;
  std::vector<std::string> Lines;  // each report row as its line end left it
  int TypedChars = 0;
  int LineEnds = 0;
  int Anomalies = 0;  // cursor moves that fit no rule; the figures are void if nonzero
  // Terminal output by kind of chunk.
  std::size_t TickerOnlyChunks = 0;
  std::size_t TickerOnlyBytes = 0;
  double TickerReferenceBytes = 0;    // what rewriting the ticker row once would cost, summed
  double TickerWorstShare = 0;        // the largest step against its own row's rewrite
  std::size_t TickerOverRewrite = 0;  // steps that cost more than rewriting the row
  // The same with the return to normal attributes added, which the terminal library sends at
  // the end of every update, so that any rewrite of the row would send it too.
  double TickerWorstShareClosed = 0;
  std::size_t TickerOverClosedRewrite = 0;
  std::size_t TypingChunks = 0;
  std::size_t TypingBytes = 0;
  int TypingChunkChars = 0;

  bool HaveCursor = false;
  int Column = 0;
  int Row = 0;
};

// The report window, 0-based screen cells.
inline constexpr int ReportLeft = 1;
inline constexpr int ReportRight = 78;
inline constexpr int ReportTop = 13;
inline constexpr int ReportBottom = 21;
inline constexpr int TickerRow = 9;

void BeginSegment(ReportTracker& tracker, const std::string& name, double startMs,
                  double fixedMs = 0);
// A dialog came up: an event of its own, right after what preceded it.
void NotePrompt(ReportTracker& tracker, double atMs);
void EndSegment(ReportTracker& tracker, double endMs);
void TrackChunk(ReportTracker& tracker, const MeterChunk& chunk, const MeterScreen& before,
                const MeterScreen& after);
// The bytes of moving the cursor to the ticker row, one colour change, the row's 80 glyphs and
// the cursor move back to where it stands: one plain rewrite of that row.
double RowRewriteBytes(const std::string& rowText, int cursorColumn, int cursorRow);
// The bytes of going back to normal attributes and the terminal's default colours.
double ClosingBytes();
bool DialogShown(const MeterScreen& screen);
