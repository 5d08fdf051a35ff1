#pragma once
// End-to-end harness: runs a program in a pseudo-terminal, as a foreground job the way a shell
// starts it, and reads its screen back through a terminal emulator (libvterm).
//
//   PtySession s;
//   ASSERT_TRUE(StartPty(s, ZEV_BUILD_DIR "/console_demo"));
//   ASSERT_TRUE(WaitForText(s, "Press keys")) << ScreenText(s);
//   SendKeys(s, PtyKeys::F1);
//   ASSERT_TRUE(WaitForText(s, "key #1: 00 3B")) << ScreenText(s);
//   EXPECT_EQ(CellAt(s, 0, 0).Background, 1);  // PC colour numbers: 1 is blue
//   SendKeys(s, "q");
//   ASSERT_TRUE(WaitForExit(s));
//   EXPECT_EQ(s.ExitCode, 0);
//   EXPECT_TRUE(TerminalRestored(s));
//
// Columns and rows are 0-based. Every wait has a timeout (PtyWait unless given) and returns
// false when it passes, so a test fails instead of hanging; the screen at that moment, from
// ScreenText, makes a good failure message. The program is killed when the session ends.
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;

inline constexpr std::chrono::milliseconds PtyWait{10000};

struct PtyOptions {
  int Columns = 80;
  int Rows = 25;
  // "NAME=value" entries over the test's own environment; "NAME" alone removes the variable.
  // TERM=xterm-256color and LC_ALL=C.UTF-8 are given unless named here; LINES and COLUMNS
  // are always removed, so the program sees the terminal's own size.
  std::vector<std::string> Environment;
  std::string Directory;  // the program's working directory; empty for the test's own
  // The terminal's answers to what the program asks it (cursor position, device attributes):
  // at once, AnswerDelay late, or not at all when Answers is false.
  bool Answers = true;
  std::chrono::milliseconds AnswerDelay{0};
  // The terminal takes UTF-8; otherwise each byte is a character of its own.
  bool Utf8 = true;
};

// One cell of the emulated screen.
struct PtyCell {
  char32_t Character = U' ';  // Unicode; an empty cell reads as a blank
  int Foreground = -1;        // PC colour number 0 to 15; -1 for the terminal's default colour
  int Background = -1;
  bool Bold = false;
  bool Blink = false;
  bool Reverse = false;
};

// The state of one run. Read the result fields after WaitForExit; use the functions below for
// everything else.
struct PtySession {
  PtySession() = default;
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Results, valid once WaitForExit returned true.
  bool Exited = false;
  int ExitCode = -1;   // the exit status, or -1 when a signal ended the program
  int ExitSignal = 0;  // the signal that ended it, or 0

  // What the emulator saw; AltScreenEntries and AltScreenExits count the switches.
  bool AltScreen = false;
  bool CursorVisible = true;
  int AltScreenEntries = 0;
  int AltScreenExits = 0;

  // Everything the program wrote to the terminal, in order; see ReplayOutput.
  std::string Output;
  int AnswersGiven = 0;  // answers the terminal sent the program (delayed ones once sent)

  // Internals.
  bool Answers = true;
  std::chrono::milliseconds AnswerDelay{0};
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> HeldAnswers;
  pid_t Keeper = -1;  // the stand-in shell that waits for the program and passes on its end
  pid_t Job = -1;     // the program, leader of the terminal's foreground process group
  int Master = -1;
  VTerm* Term = nullptr;
  int Columns = 0;
  int Rows = 0;
  termios ModesAtStart{};
  bool OutputEnded = false;
  // The screen's rows as text and where texts were looked for stand, until new output.
  struct Place {
    int Column = -1;
    int Row = -1;
  };
  mutable std::vector<std::string> RowCache;
  mutable std::map<std::string, Place, std::less<>> Found;
};

// Starts program with args (argv[0] is the program path) in a new terminal of the given size.
bool StartPty(PtySession& session, const std::string& program,
              const std::vector<std::string>& args = {}, const PtyOptions& options = {});

// Bytes typed on the terminal's keyboard; see PtyKeys for the special keys.
void SendKeys(PtySession& session, std::string_view bytes);

// Reads the program's output until condition() holds or the timeout passes.
bool WaitFor(PtySession& session, const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = PtyWait);
// Until the UTF-8 text stands somewhere on the screen, within one row; its blanks must be
// there too, trailing ones included.
bool WaitForText(PtySession& session, std::string_view text,
                 std::chrono::milliseconds timeout = PtyWait);

// The screen as UTF-8: one row without its trailing blanks, or every row, each ended by '\n'.
std::string RowText(const PtySession& session, int row);
std::string ScreenText(const PtySession& session);
// Where the UTF-8 text first stands, by cells.
bool FindText(const PtySession& session, std::string_view text, int& column, int& row);
PtyCell CellAt(const PtySession& session, int column, int row);
void CursorAt(const PtySession& session, int& column, int& row);

// The screen as it stood after the first bytes of the program's output, read back into
// replay (a session of its own that runs nothing; read it with the functions above). Shows
// what was on the terminal between two writes of the program however late the test looked.
void ReplayOutput(const PtySession& session, std::size_t bytes, PtySession& replay);
// True while answers held back by AnswerDelay are still to be sent.
bool AnswersHeld(const PtySession& session);

// The one read loop of the program's output, for the harness and the benchmarks' meter: waits up
// to timeoutMs for output, then takes all there is; with a merge window, what follows within it
// is taken too (one update read while still being written). readyAt, when given, gets the
// moment the first bytes were there. Sets OutputEnded once the other side has gone.
std::string ReadPtyOutput(PtySession& session, int timeoutMs,
                          std::chrono::nanoseconds mergeWindow = std::chrono::nanoseconds(0),
                          std::chrono::steady_clock::time_point* readyAt = nullptr);

// Changes the terminal's size; the program gets SIGWINCH.
void ResizePty(PtySession& session, int columns, int rows);
// Sends a signal to the program's process group, as the terminal's own keys would.
void SignalPty(PtySession& session, int signal);
// The terminal goes away, as when its window is closed: the screen can no longer be read.
void HangUpPty(PtySession& session);
// True while the program is stopped (after SIGTSTP, before SIGCONT).
bool PtyProgramStopped(const PtySession& session);
// True while the program's main thread sleeps waiting for input with no deadline: it waits for
// a key. A program that throws away what was typed before its wait takes the keys sent from now.
bool PtyProgramWaitsForKey(const PtySession& session);

// Waits for the program to end, reading all its output, and fills in the results.
bool WaitForExit(PtySession& session, std::chrono::milliseconds timeout = PtyWait);

// The terminal's modes (termios) are those it had before the program started.
bool ModesAsAtStart(const PtySession& session);
// Main screen back, cursor visible, modes as at start.
bool TerminalRestored(const PtySession& session);
// Puts the modes back as they were before the program started, as a shell does when its job
// stops.
void SetStartModes(PtySession& session);

// Ends the program (SIGKILL) if it still runs and frees everything; the destructor calls it.
void StopPty(PtySession& session);

// A program run with no terminal at all: standard input from /dev/null, output captured.
struct PlainRun {
  int ExitCode = -1;
  int ExitSignal = 0;
  bool Finished = false;  // false when it was still running at the timeout (and was killed)
  std::string StandardOutput;
  std::string StandardError;
};
PlainRun RunWithoutTerminal(const std::string& program, const std::vector<std::string>& args = {},
                            const PtyOptions& options = {},
                            std::chrono::milliseconds timeout = PtyWait);

// What an xterm sends for the keys, cursor keys in application mode as a full-screen program
// sets them. A letter or digit right behind Esc reads as Alt and that key, as it does from a
// real terminal: after Esc, wait for the program to answer it before sending a letter.
namespace PtyKeys {
inline constexpr std::string_view Enter = "\r";
inline constexpr std::string_view Esc = "\x1b";
inline constexpr std::string_view Tab = "\t";
inline constexpr std::string_view Backspace = "\x7f";
inline constexpr std::string_view CtrlC = "\x03";
inline constexpr std::string_view Up = "\x1bOA";
inline constexpr std::string_view Down = "\x1bOB";
inline constexpr std::string_view Right = "\x1bOC";
inline constexpr std::string_view Left = "\x1bOD";
inline constexpr std::string_view Home = "\x1bOH";
inline constexpr std::string_view End = "\x1bOF";
inline constexpr std::string_view Insert = "\x1b[2~";
inline constexpr std::string_view Delete = "\x1b[3~";
inline constexpr std::string_view PageUp = "\x1b[5~";
inline constexpr std::string_view PageDown = "\x1b[6~";
inline constexpr std::string_view CtrlLeft = "\x1b[1;5D";
inline constexpr std::string_view CtrlRight = "\x1b[1;5C";
inline constexpr std::string_view CtrlHome = "\x1b[1;5H";
inline constexpr std::string_view CtrlEnd = "\x1b[1;5F";
inline constexpr std::string_view CtrlPageUp = "\x1b[5;5~";
inline constexpr std::string_view CtrlPageDown = "\x1b[6;5~";
inline constexpr std::string_view F1 = "\x1bOP";
inline constexpr std::string_view F2 = "\x1bOQ";
inline constexpr std::string_view F3 = "\x1bOR";
inline constexpr std::string_view F4 = "\x1bOS";
inline constexpr std::string_view F5 = "\x1b[15~";
inline constexpr std::string_view F6 = "\x1b[17~";
inline constexpr std::string_view F7 = "\x1b[18~";
inline constexpr std::string_view F8 = "\x1b[19~";
inline constexpr std::string_view F9 = "\x1b[20~";
inline constexpr std::string_view F10 = "\x1b[21~";
inline constexpr std::string_view ShiftF5 = "\x1b[15;2~";
inline constexpr std::string_view ShiftF7 = "\x1b[18;2~";
inline constexpr std::string_view ShiftF8 = "\x1b[19;2~";
inline constexpr std::string_view AltF1 = "\x1b[1;3P";
inline constexpr std::string_view AltF3 = "\x1b[1;3R";
inline constexpr std::string_view AltF7 = "\x1b[18;3~";
// Alt with a letter or digit: Esc and the character, as terminals send it.
inline std::string Alt(char c) {
  return std::string("\x1b") + c;
}
}  // namespace PtyKeys
