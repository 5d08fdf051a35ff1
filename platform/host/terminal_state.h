#pragma once
// The terminal layer's shared state, private to platform/host/terminal_*.cc. ncurses is not
// thread-safe and the tick thread presents while the main thread reads keys, so every ncurses
// call is made holding Lock; nothing waits inside ncurses while holding it except ncurses'
// own short wait for the rest of an escape sequence.
#include <termios.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "platform/pc/video_memory.h"

// PcDirect: the PC's own colours as they are, where the terminal takes direct colour;
// PcPalette: 256 colours, the PC's own picked from the fixed part of the palette, which no
// theme changes; Sixteen: the terminal's 16 theme colours; EightWithBold: 8, the bright ones
// bold where bold brightens; EightNearest: 8 where bold only thickens the font (mlterm), each
// bright colour its dark one, dark grey light grey so that a shadow on black stays visible.
enum class TerminalColours : std::uint8_t {
  PcDirect,
  PcPalette,
  Sixteen,
  EightWithBold,
  EightNearest,
  Monochrome
};

struct TerminalSession {
  std::mutex Lock;
  std::atomic<bool> Open{false};
  bool Failed = false;     // opening failed once; the message is not repeated
  bool Suspended = false;  // a child program has the terminal
  bool FullRedrawDue = false;
  bool TooSmall = false;
  // The picture has just come back after the notice: whatever was typed at the notice, still in
  // the terminal or already read, is thrown away, not acted on. Changed with Lock held.
  bool TypedAtNotice = false;
  // The terminal shows the last screen of a child program, which video memory does not hold:
  // only what the console writes at the cursor is put on it, until the picture is redrawn.
  // Changed with Lock held; read without it where the answer is almost always no.
  std::atomic<bool> ChildScreen{false};
  bool CursorShown = false;
  bool ForegroundBeforeChild = false;  // the terminal's foreground was ours when a child started
  termios StartModes{};
  bool HaveStartModes = false;
  TerminalColours Colours = TerminalColours::Monochrome;
  std::array<wchar_t, 256> Glyphs{};
  std::array<std::uint16_t, ScreenColumns * ScreenRows> Drawn{};  // character | attribute << 8
  bool DrawnValid = false;
};
extern TerminalSession Terminal;

// The smallest terminal the picture fits in.
inline constexpr int MinimumColumns = ScreenColumns;
inline constexpr int MinimumRows = ScreenRows;

// terminal_display.cc, with Lock held.
bool TerminalCanDrawPicture();         // false for a terminal without cursor addressing
void SetUpDisplay();                   // colours and glyphs for this terminal and locale
void DrawChangedCells();               // the changed cells and the cursor, then refresh
void RedrawEverything();               // screen cleared, every cell (or the too-small notice) drawn
void ResizeAndRedraw();                // the same after taking up the terminal's present size
void ShowNormalCursorAndAttributes();  // for a child program
// The cursor shown or hidden as CursorShown says, whatever a child left it: ncurses takes its own
// notion for the terminal's and would send nothing.
void ResendCursorVisibility();

// terminal_session.cc, with Lock held: the terminal's own key modes set for the program (xterm's
// Alt as Esc and the key, see TerminalKind) and put back as they were, on every way out and
// for a child; KeyModesBack is what puts them back, for the emergency restore.
void TakeKeyModes();
// The terminal answered as xterm under another TERM: its Alt is asked for Esc and the letter
// from now on, and given back on every way out.
void TakeXtermAlt();
void GiveKeyModesBack();
const char* KeyModesBack();

// terminal_input.cc, main thread.
// Writes a question to the terminal; its answers are taken out of the input however late they
// come and never reach the keyboard. 0 when it could not be written.
unsigned AskTerminal(const char* question);
// The locale's character set changed: the keys are decoded in the new one from now on.
void ForgetCharacterSet();
// Reads input until the terminal has answered the question or the deadline has passed; keys
// that came meanwhile wait in their order. True with the cursor (0-based) when it reported one.
bool AwaitCursorReport(unsigned question, std::chrono::steady_clock::time_point deadline,
                       int& column, int& row);

// terminal_child.cc, with Lock held. What the console wrote over the child's screen goes to
// the terminal at each present, like the picture otherwise; leaving gives the child's screen
// up and puts the terminal back in normal attributes.
void ShowChildScreenLocked();
void LeaveChildScreenLocked();

// terminal_output.cc, with Lock held: an update gathered and sent in one write.
void SetUpOutput();                      // capabilities and colours of this terminal, glyphs
bool OutputMoveTo(int row, int column);  // false when the cursor stands there already
void OutputCell(std::uint8_t character, std::uint8_t attr);  // at the cursor, which moves on
void OutputText(std::string_view text);                      // plain, in normal attributes
bool OutputDeleteCharacters(int count);  // at the cursor; false when the terminal cannot
void OutputClear();                      // normal attributes, screen blank, cursor home
// A character of the console's teletype at the terminal's own cursor, which is where a child
// left it: controls as they are, others in the cell's colours. The cursor is unknown after it.
void OutputTeletype(char c, std::uint8_t attr);
void OutputNormal();       // normal attributes and colours, whatever the terminal was left in
void ForgetOutputState();  // the terminal's cursor and colours are unknown
bool FlushOutput();        // what was gathered, ending in normal attributes

// terminal_signals.cc.
void InstallSignalHandlers();  // with Lock held, while opening
void RemoveSignalHandlers();
void SetChildSignals(bool childRuns);  // a child gets Ctrl-C and Ctrl-Z, the installer not
int SignalWakeDescriptor();            // readable when a signal is waiting to be served
// Main thread, without Lock: serves the signals waiting in the queue; ends the program
// (ProgramExit) for every signal whose default would end it, and for SIGINT with the break
// check on.
void ServeSignals();
// Main thread, without Lock: true when a signal waits that ServeSignals will end the program
// for. The queue is left as it is, for the next ServeSignals.
bool EndingSignalWaiting();
// Main thread, without Lock: the ending signals let through to the main thread, each noted as
// it comes, until the watch ends; every reading of the queue ends it first and finds what was
// noted there. Not while a child has the terminal.
void WatchForEndingSignals();
bool WatchingForEndingSignals();
bool EndingSignalCaught();  // async-signal-safe to look at; true once one came while watching
void EndWatchForEndingSignals();
// The child watch's thread, while the main thread waits for the child: the signals in the queue
// noted as ServeSignals would note them, and the ending one among them (0 for none).
int TakeSignalsForChildWatch();
// terminal_child_watch.cc, main thread: watches for an ending signal and the terminal's end
// while a child has the terminal (see there).
void StartChildWatch();
void EndChildWatch();
// terminal_stop.cc. The StopPending hook of the machine (platform/pc/host_hooks.h) while the
// terminal is open: an ending signal waits, or the terminal has gone.
bool TerminalStopPending();
// The restore sequence the crash handler writes, taken from terminfo while the terminal opens.
void PrepareEmergencyRestore();
// Async-signal-safe: modes, cursor, attributes and main screen back, whatever state ncurses is in.
void EmergencyRestore();
