// Taking the terminal and giving it back.
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>  // program_invocation_short_name
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/after_screen.h"
#include "platform/dos/program_exit.h"
#include "platform/host/cp866_unicode.h"
#include "platform/host/terminal.h"
#include "platform/host/terminal_keys.h"
#include "platform/host/terminal_state.h"

TerminalSession Terminal;

namespace {

// Static initialisation runs on the main thread; only it may open the terminal, since a
// failure to open ends the program.
const std::thread::id StartThread = std::this_thread::get_id();

SCREEN* Screen = nullptr;

// A lone Esc is a key of its own here; ncurses' usual second is far too slow for that.
constexpr int EscapeDelayMs = 25;

// xterm's Alt as Esc and the key (its private mode 1036), its own setting saved first and put
// back whenever the terminal is given back.
constexpr char AltAsEscapeOn[] = "\x1b[?1036s\x1b[?1036h";
constexpr char AltAsEscapeBack[] = "\x1b[?1036r";

void WriteToTerminal(const char* text) {
  std::size_t done = 0;
  const std::size_t length = std::strlen(text);
  while (done < length) {
    const ssize_t written = write(STDOUT_FILENO, text + done, length - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // the terminal is gone
    done += static_cast<std::size_t>(written);
  }
}

[[noreturn]] void FailToOpen(const std::string& reason) {
  Terminal.Failed = true;
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, reason.c_str());
  std::fflush(stderr);
  throw ProgramExit{1, 0, {}};
}

// For ways out that skip RunProgram, such as exit() from somewhere deep.
void RestoreAtExit() {
  if (!Terminal.Open) return;
  if (Terminal.Lock.try_lock()) {
    Terminal.Lock.unlock();
    TerminalClose();
  } else {
    EmergencyRestore();
  }
}

// Whether the terminal takes UTF-8: one two-byte character moves its cursor by one cell.
bool TerminalSpeaksUtf8() {
  WriteToTerminal("\r\xC3\xA9");
  const unsigned question = AskTerminal("\x1b[6n\x1b[c");
  int column = -1;
  int row = -1;
  const bool answered = AwaitCursorReport(
      question, std::chrono::steady_clock::now() + std::chrono::milliseconds(500), column, row);
  WriteToTerminal("\r  \r");
  return answered && column == 1;
}

// A locale whose character set is plain ASCII (C, POSIX, or one the host has not generated,
// as often over ssh) on a terminal that speaks UTF-8: the letters typed and the frames drawn
// are UTF-8's, not dropped or drawn in ASCII.
void TakeUtf8WhereTheTerminalSpeaksIt() {
  const char* codeset = nl_langinfo(CODESET);
  if (std::strcmp(codeset, "ANSI_X3.4-1968") != 0 && std::strcmp(codeset, "ASCII") != 0) return;
  if (!TerminalSpeaksUtf8()) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) ForgetCharacterSet();
}

}  // namespace

void TerminalOpen() {
  std::lock_guard<std::mutex> lock(Terminal.Lock);
  if (Terminal.Open) return;
  if (Terminal.Failed) throw ProgramExit{1, 0, {}};
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) FailToOpen("this program needs a terminal");
  std::setlocale(LC_CTYPE, "");  // the terminal's character set is the locale's
  Terminal.HaveStartModes = tcgetattr(STDIN_FILENO, &Terminal.StartModes) == 0;
  // Ours before ncurses starts: it then leaves these signals alone, and does not, for one, set
  // Ctrl-Z aside during every screen update, which would lose a stop arriving meanwhile.
  InstallSignalHandlers();
  if (Screen == nullptr) {
    Screen = newterm(nullptr, stdout, stdin);
    if (Screen != nullptr && !TerminalCanDrawPicture()) {
      endwin();
      delscreen(Screen);
      Screen = nullptr;
    }
    if (Screen == nullptr) {
      RemoveSignalHandlers();
      const char* type = std::getenv("TERM");
      if (type == nullptr || *type == '\0') {
        FailToOpen("TERM is not set; set it to your terminal's type, e.g. xterm-256color");
      }
      FailToOpen(std::string("cannot use the terminal type \"") + type + "\"");
    }
    static bool exitHookSet = false;
    if (!exitHookSet) exitHookSet = std::atexit(RestoreAtExit) == 0;
  }
  set_term(Screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // The keypad stays in its normal mode, in which every terminal sends the digits with Num Lock
  // on and the cursor keys without: in application mode the Linux console and rxvt send both
  // as ESC O p to ESC O y. The keys are decoded by key_stream.cc, not by ncurses.
  keypad(stdscr, FALSE);
  nodelay(stdscr, TRUE);
  TakeUtf8WhereTheTerminalSpeaksIt();
  scrollok(stdscr, FALSE);
  set_escdelay(EscapeDelayMs);
  typeahead(-1);  // no look at the keyboard in every screen update: keys are read elsewhere
  Terminal.Suspended = false;
  Terminal.CursorShown = true;
  SetUpDisplay();
  DefineTerminalKeys();
  PrepareEmergencyRestore();
  Terminal.Open = true;
  TakeKeyModes();
  // Which terminal it is, whatever TERM says: xterm answers its version, and its Alt is then
  // asked for as Esc and the letter. Others answer otherwise or not at all; nothing waits.
  if (!TerminalKeyKind().AltAsEighthBit) WriteToTerminal("\x1b[>0q");
  ResizeAndRedraw();
}

void TerminalClose() {
  std::lock_guard<std::mutex> lock(Terminal.Lock);
  if (!Terminal.Open) return;
  curs_set(1);
  endwin();
  GiveKeyModesBack();
  RemoveSignalHandlers();
  Terminal.Open = false;
  Terminal.Suspended = false;
  Terminal.DrawnValid = false;
}

void TerminalWriteLeftLines() {
  const std::vector<std::string> lines = DosTakeLeftLines();
  if (lines.empty()) return;
  const std::array<wchar_t, 256> glyphs = Cp866DisplayGlyphs();
  std::string text;
  for (const std::string& line : lines) {
    for (const char c : line) {
      char bytes[MB_LEN_MAX];
      std::mbstate_t state{};
      const std::size_t length = std::wcrtomb(bytes, glyphs[static_cast<unsigned char>(c)], &state);
      if (length == static_cast<std::size_t>(-1)) {
        text += Cp866StandIn(static_cast<std::uint8_t>(c));
      } else {
        text.append(bytes, length);
      }
    }
    text += '\n';
  }
  WriteToTerminal(text.c_str());
}

bool TerminalIsOpen() {
  return Terminal.Open;
}

void TerminalPresent() {
  if (!Terminal.Open) {
    if (std::this_thread::get_id() != StartThread) return;
    TerminalOpen();
  }
  std::lock_guard<std::mutex> lock(Terminal.Lock);
  if (!Terminal.Open || Terminal.Suspended) return;
  DrawChangedCells();
}

namespace {

// A terminal smaller than the PC's screen is asked once to make room (xterm's window
// operation 8, which urxvt, mlterm, konsole, gnome-terminal and others honour, and the rest
// ignore); its size before is given back on every way out, and asked for again on return.
bool RoomAsked = false;
std::string SizeBack;  // the request for the size it had before

void AskForRoom() {
  winsize size{};
  if (!RoomAsked) {
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return;
    if (size.ws_row >= MinimumRows && size.ws_col >= MinimumColumns) return;
    RoomAsked = true;
    SizeBack = "\x1b[8;" + std::to_string(size.ws_row) + ";" + std::to_string(size.ws_col) + "t";
    PrepareEmergencyRestore();  // a crash gives the size back too
  }
  const std::string request =
      "\x1b[8;" + std::to_string(MinimumRows) + ";" + std::to_string(MinimumColumns) + "t";
  WriteToTerminal(request.c_str());
}

}  // namespace

void TakeKeyModes() {
  // Modes a program before, or one run from the shell, may have left on: mouse tracking in each
  // of its forms, bracketed paste, the keypad's and the cursor keys' application modes; and
  // autowrap, which it may have left off.
  WriteToTerminal(
      "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l\x1b[?2004l"
      "\x1b[?1l\x1b>\x1b[?7h");
  if (TerminalKeyKind().AltAsEighthBit) WriteToTerminal(AltAsEscapeOn);
  AskForRoom();
}

void TakeXtermAlt() {
  if (TerminalKeyKind().AltAsEighthBit) return;
  TerminalKeysAreXterms();
  WriteToTerminal(AltAsEscapeOn);
  PrepareEmergencyRestore();
}

void GiveKeyModesBack() {
  WriteToTerminal(KeyModesBack());
}

const char* KeyModesBack() {
  static std::string back;
  back = TerminalKeyKind().AltAsEighthBit ? AltAsEscapeBack : "";
  back += SizeBack;
  return back.c_str();
}
