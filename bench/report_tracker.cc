/*
 * Infers typing events by comparing the screens before and after each chunk, with the cursor as
 * the mark of how far the typing has got. TrackChunk turns a cursor move into events through
 * AddChars and AddLineEnd, which both end in AddEvent, then hands the chunk to CountBytes, which
 * sorts its bytes by the rows that changed. Events and end times go to the last segment, so
 * EndSegment has to run before the next BeginSegment. The byte references come from the
 * xterm-256color terminfo entry.
 */
#include "bench/report_tracker.h"

#include <curses.h>
#include <term.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr double CharacterPause = 5;
// Charged on both sides of a line end, as its lead and as its trail: after a character the line
// end is due in 5 + 500 = 505 ms, and the next character 500 ms later.
constexpr double HalfLineEnd = 500;
constexpr double NoticePause = 1000;
constexpr const char* NoticeStart = "Checking packet - ";

// The pause that follows an event of this kind before the next event can show.
double TrailOf(ReportEventKind kind) {
  switch (kind) {
    case ReportEventKind::Char:
      return CharacterPause;
    case ReportEventKind::LineEnd:
      return HalfLineEnd;
    case ReportEventKind::Erase:
    case ReportEventKind::Prompt:
      return 0;
  }
  return 0;
}

// Zero for an empty segment, so the pause after the previous segment's last event is not carried
// across the operator's key.
double TrailOfLast(const ReportSegment& segment) {
  return segment.Events.empty() ? 0 : TrailOf(segment.Events.back().Kind);
}

void AddEvent(ReportTracker& tracker, double atMs, ReportEventKind kind, double leadMs,
              bool sameChunk) {
  // Without a segment the event is dropped, though the callers still count the character or line
  // end.
  if (tracker.Segments.empty()) return;
  ReportSegment& segment = tracker.Segments.back();
  segment.Events.push_back({atMs, kind, TrailOfLast(segment) + leadMs, sameChunk});
}

// One column past ReportRight counts as inside, since the cursor stands at 79 after a character
// typed in column 78.
bool InWindow(int column, int row) {
  return row >= ReportTop && row <= ReportBottom && column >= ReportLeft &&
         column <= ReportRight + 1;
}

// The window's rows moved up by one: a line end on the bottom row.
bool Scrolled(const MeterScreen& before, const MeterScreen& after) {
  // A blank window matches its own shifted copy without any movement, so at least one row must
  // also differ from what it was.
  bool changed = false;
  for (int row = ReportTop; row < ReportBottom; ++row) {
    if (after.Texts[row] != before.Texts[row + 1]) return false;
    if (after.Texts[row] != before.Texts[row]) changed = true;
  }
  // Texts has its trailing blanks cut, so a length of at most ReportLeft means that the bottom row
  // is empty inside the window.
  return changed && after.Texts[ReportBottom].size() <= static_cast<std::size_t>(ReportLeft);
}

std::string WindowText(const MeterScreen& screen, int row, int fromColumn, int toColumn) {
  const std::string& text = screen.Texts[static_cast<std::size_t>(row)];
  if (static_cast<int>(text.size()) <= fromColumn) return "";
  return text.substr(static_cast<std::size_t>(fromColumn),
                     static_cast<std::size_t>(toColumn - fromColumn));
}

// first is shared by reference among the calls for one chunk, so that only the chunk's first event
// is marked as not arriving with the one before it.
void AddChars(ReportTracker& tracker, const MeterChunk& chunk, const MeterScreen& after, int row,
              int fromColumn, int toColumn, bool& first) {
  for (int column = fromColumn; column < toColumn; ++column) {
    // Holds just for the character right after the 18 of NoticeStart: with ReportLeft at 1 that is
    // column 19, due 5 + 1000 ms after the blank before it.
    const bool notice = WindowText(after, row, ReportLeft, column) == NoticeStart;
    AddEvent(tracker, chunk.AtMs, ReportEventKind::Char, notice ? NoticePause : 0, !first);
    first = false;
    ++tracker.TypedChars;
  }
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  while (!text.empty() && text.front() == ' ')
    text.erase(0, 1);
  return text;
}

void AddLineEnd(ReportTracker& tracker, const MeterChunk& chunk, const std::string& line,
                bool& first) {
  AddEvent(tracker, chunk.AtMs, ReportEventKind::LineEnd, HalfLineEnd, !first);
  first = false;
  ++tracker.LineEnds;
  tracker.Lines.push_back(Trimmed(line));
}

void CountBytes(ReportTracker& tracker, const MeterChunk& chunk, const MeterScreen& before,
                const MeterScreen& after, int charsTyped) {
  bool ticker = false;
  bool window = false;
  bool elsewhere = false;
  for (std::size_t row = 0; row < after.Rows.size() && row < before.Rows.size(); ++row) {
    if (after.Rows[row] == before.Rows[row]) continue;
    const int r = static_cast<int>(row);
    if (r == TickerRow) {
      ticker = true;
    } else if (r >= ReportTop && r <= ReportBottom) {
      window = true;
    } else {
      elsewhere = true;
    }
  }
  // A blank typed on a blank cell only moves the cursor; arriving with a step, it is not part of
  // the step.
  const bool cursorStayed =
      before.CursorColumn == after.CursorColumn && before.CursorRow == after.CursorRow;
  if (ticker && !window && !elsewhere && cursorStayed) {
    ++tracker.TickerOnlyChunks;
    tracker.TickerOnlyBytes += chunk.Bytes;
    const double rewrite =
        RowRewriteBytes(after.Texts[TickerRow], after.CursorColumn, after.CursorRow);
    tracker.TickerReferenceBytes += rewrite;
    const double share = static_cast<double>(chunk.Bytes) / rewrite;
    if (share > tracker.TickerWorstShare) tracker.TickerWorstShare = share;
    if (share > 1) ++tracker.TickerOverRewrite;
    const double closed = static_cast<double>(chunk.Bytes) / (rewrite + ClosingBytes());
    if (closed > tracker.TickerWorstShareClosed) tracker.TickerWorstShareClosed = closed;
    if (closed > 1) ++tracker.TickerOverClosedRewrite;
  }
  // A chunk that changes both the ticker and the window enters neither tally, as its bytes cannot
  // be split between them.
  if (charsTyped > 0 && window && !ticker && !elsewhere) {
    ++tracker.TypingChunks;
    tracker.TypingBytes += chunk.Bytes;
    tracker.TypingChunkChars += charsTyped;
  }
}

// Continuation bytes add length but no cell, and the blanks cut from the row's end are added back
// at one byte each: a lone two-byte letter in 80 cells gives 2 + 79 = 81.
std::size_t Utf8Length(const std::string& text, int cells) {
  std::size_t count = 0;
  int seen = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++seen;
    ++count;
  }
  return count + static_cast<std::size_t>(cells > seen ? cells - seen : 0);
}

// tigetstr returns null for an absent capability and -1 for a name that is not a string
// capability; both count as no bytes.
std::size_t CapabilityLength(const char* text) {
  return text == nullptr || text == reinterpret_cast<char*>(-1) ? 0 : std::strlen(text);
}

}  // namespace

// The pause after the last event is left out, as nothing in the segment waits for it. Two
// characters and a line end give 0 + 5 + 505 = 510 ms on top of FixedMs.
double ReportSegment::ExpectedMs() const {
  double sum = FixedMs;
  for (const ReportEvent& event : Events)
    sum += event.NominalMs;
  return sum;
}

void BeginSegment(ReportTracker& tracker, const std::string& name, double startMs, double fixedMs) {
  ReportSegment segment;
  segment.Name = name;
  segment.StartMs = startMs;
  segment.FixedMs = fixedMs;
  tracker.Segments.push_back(segment);
}

void NotePrompt(ReportTracker& tracker, double atMs) {
  AddEvent(tracker, atMs, ReportEventKind::Prompt, 0, false);
}

void EndSegment(ReportTracker& tracker, double endMs) {
  if (!tracker.Segments.empty()) tracker.Segments.back().EndMs = endMs;
}

bool DialogShown(const MeterScreen& screen) {
  for (const char* title : {" Let's go? ", "Install ZEV into", " Hey! ", " Oops! "}) {
    if (ScreenShows(screen, title)) return true;
  }
  return false;
}

void TrackChunk(ReportTracker& tracker, const MeterChunk& chunk, const MeterScreen& before,
                const MeterScreen& after) {
  const int typedBefore = tracker.TypedChars;
  const int nc = after.CursorColumn;
  const int nr = after.CursorRow;
  // Dialogs move the cursor and cover the window; the report cursor is the one from before.
  if (after.CursorVisible && !DialogShown(after) && InWindow(nc, nr) &&
      after.Texts.size() > ReportBottom) {
    if (tracker.HaveCursor && !DialogShown(before)) {
      const int pc = tracker.Column;
      const int pr = tracker.Row;
      bool first = true;
      // When "<more>" vanishes, typing restarts at the left edge of the same row, so the old
      // column cannot tell which characters are new.
      const bool erased = before.Texts[pr].find("<more>") != std::string::npos &&
                          after.Texts[pr].find("<more>") == std::string::npos;
      if (nr == pr && nc > pc && !erased) {
        AddChars(tracker, chunk, after, nr, pc, nc, first);
      } else if (nr == pr && erased) {
        AddEvent(tracker, chunk.AtMs, ReportEventKind::Erase, 0, false);
        first = false;
        AddChars(tracker, chunk, after, nr, ReportLeft, nc, first);
      } else if (nr == pr && nc == ReportLeft && Scrolled(before, after)) {
        // The finished line has already moved up, so its text is read from the row above the
        // cursor.
        AddLineEnd(tracker, chunk, after.Texts[nr - 1], first);
      } else if (nr == pr + 1 && nc >= ReportLeft) {
        AddLineEnd(tracker, chunk, after.Texts[pr], first);
        AddChars(tracker, chunk, after, nr, ReportLeft, nc, first);
      } else if (nr != pr || nc != pc) {
        // A cursor that stayed where it was, as in a ticker step, does not get here.
        ++tracker.Anomalies;
        std::fprintf(stderr, "unexpected cursor move at %.1f ms: %d,%d -> %d,%d\n", chunk.AtMs, pc,
                     pr, nc, nr);
      }
    } else {
      // Back from a dialog, only typing can have moved the report cursor meanwhile; on first
      // sight (the title's last frame and the first character arrive together) the line began
      // at the window's left edge.
      bool first = true;
      const int from = tracker.HaveCursor ? tracker.Column : ReportLeft;
      if ((!tracker.HaveCursor || nr == tracker.Row) && nc > from) {
        AddChars(tracker, chunk, after, nr, from, nc, first);
      }
    }
    // Taken over after an unexpected move too, so that the next chunk is measured from where the
    // cursor now stands.
    tracker.HaveCursor = true;
    tracker.Column = nc;
    tracker.Row = nr;
  }
  CountBytes(tracker, chunk, before, after, tracker.TypedChars - typedBefore);
}

double RowRewriteBytes(const std::string& rowText, int cursorColumn, int cursorRow) {
  int error = 0;
  // tigetstr and tiparm work on the entry that setupterm loads, so this has to come before them;
  // once is enough.
  static const bool ready = setupterm("xterm-256color", -1, &error) == OK;
  if (!ready) return 0;
  char cup[] = "cup";
  char setaf[] = "setaf";
  char setab[] = "setab";
  static const std::size_t colours =
      CapabilityLength(tiparm(tigetstr(setaf), 11)) + CapabilityLength(tiparm(tigetstr(setab), 4));
  static const std::size_t there = CapabilityLength(tiparm(tigetstr(cup), TickerRow, 0));
  // And back to where the cursor stands.
  const std::size_t back = CapabilityLength(tiparm(tigetstr(cup), cursorRow, cursorColumn));
  // With the cursor at row 13, column 1, the sequences take 7 + 10 + 7 bytes, and a row of 80
  // ASCII characters brings the sum to 104.
  return static_cast<double>(there + colours + back + Utf8Length(rowText, 80));
}

double ClosingBytes() {
  static const double bytes = [] {
    int error = 0;
    if (setupterm("xterm-256color", -1, &error) != OK) return 0.0;
    char sgr0[] = "sgr0";
    char op[] = "op";
    return static_cast<double>(CapabilityLength(tigetstr(sgr0)) + CapabilityLength(tigetstr(op)));
  }();
  return bytes;
}
