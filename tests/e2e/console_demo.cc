// A small program on the real terminal for the end-to-end tests: coloured text, frame and
// Cyrillic characters from the colour buffer, then every key read shown as its codes.
//   x  lends the terminal to a shell command and shows where it left the cursor
//   q  ends the program
// The timer tick counts in the bottom-left corner, so the tick thread draws too.
// Options: --break-off switches the break check off first; --crash-keys makes k a memory
// fault and j an abort; --pairs shows each key as the BIOS gives it, character and scan code;
// --log FILE also writes each key's codes to FILE, a line a key, for a terminal whose screen a
// test cannot read; --card fills the screen with one colour of the card below, n showing the
// next, for a screenshot to measure (tools/terminal_table).
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/text_console.h"
#include "platform/dos/program_exit.h"
#include "platform/host/run_program.h"
#include "platform/host/terminal.h"
#include "platform/pc/keyboard_buffer.h"
#include "platform/pc/timer_tick.h"
#include "platform/pc/video_memory.h"

extern char** environ;

namespace {

bool BreakOff = false;
bool CrashKeys = false;
bool Pairs = false;
bool Card = false;
std::FILE* KeyLog = nullptr;

// A real memory fault: a store into a page that allows no access.
void FaultOnPurpose() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) raise(SIGSEGV);
  *static_cast<volatile int*>(page) = 1;
}

constexpr int TickDigits = 6;
constexpr std::size_t TickCounterAt = 24 * RowBytes;

// Runs on the tick thread: the count in decimal, straight into video memory.
void CountTick() {
  static unsigned long ticks = 0;
  unsigned long n = ++ticks;
  for (int i = TickDigits - 1; i >= 0; --i) {
    ColourBuffer.Set(TickCounterAt + 2 * static_cast<std::size_t>(i),
                     static_cast<std::uint8_t>('0' + n % 10));
    ColourBuffer.Set(TickCounterAt + 2 * static_cast<std::size_t>(i) + 1, 0x0B);
    n /= 10;
  }
}

void WriteAt(int x, int y, std::uint8_t attr, std::string_view text) {
  MoveCursor(x, y);
  SetTextAttr(attr);
  WriteText(text);
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

void DrawDemo() {
  SetTextAttr(0x07);
  ClearWindow();
  WriteAt(1, 1, 0x1E, "Yellow on blue");
  WriteAt(1, 2, 0x30, "Black on cyan");
  WriteAt(1, 3, 0x4F, "White on red");
  WriteAt(1, 4, 0x8A, "Blinking green");
  // A frame corner, lines, shades and "Da" in code page 866.
  WriteAt(1, 5, 0x07, "\xC9\xCD\xBB\xB3\xB0\xB1\xB2\xDB \x84\xA0");
  WriteAt(1, 7, 0x07, "Press keys; q ends.");
}

// The colours whose contrast matters: the report's names (blue on cyan) and the title's shadow
// (dark grey on black), each as a screen of its background and then of its foreground.
struct CardFace {
  std::uint8_t Attr;
  std::uint8_t Character;
};
constexpr CardFace CardFaces[] = {{0x31, ' '}, {0x31, 0xDB}, {0x08, ' '}, {0x08, 0xDB}};
std::size_t CardShown = 0;  // which face, n counting on

void DrawCard() {
  const CardFace face = CardFaces[CardShown % std::size(CardFaces)];
  for (std::size_t cell = 0; cell < ScreenBytes / 2; ++cell) {
    ColourBuffer.Set(2 * cell, face.Character);
    ColourBuffer.Set(2 * cell + 1, face.Attr);
  }
}

void RunChild() {
  SetTextAttr(0x07);
  ClearWindow();
  TerminalSuspendForChild();  // shows the cleared screen first: the child starts on it
  char shell[] = "/bin/sh";
  char flag[] = "-c";
  // It leaves mouse tracking and bracketed paste on, as careless programs do.
  char script[] = "printf '\\033[?1000h\\033[?2004hchild here\\n'; read line";
  char* args[] = {shell, flag, script, nullptr};
  // The installer keeps its terminal signals blocked; the child starts with none blocked.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t child = 0;
  int status = 0;
  const int spawned = posix_spawn(&child, shell, nullptr, &attributes, args, environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned == 0) {
    while (waitpid(child, &status, 0) < 0) {
    }
  }
  int column = -1;
  int row = -1;
  TerminalResumeAfterChild(column, row);
  TerminalEndChildScreen();
  DrawDemo();
  WriteAt(1, 11, 0x07, "back at " + std::to_string(column) + " " + std::to_string(row));
}

void DemoBody() {
  StartConsole();
  if (BreakOff) SetBreakCheck(false);
  if (Card) {
    DrawCard();
  } else {
    DrawDemo();
    SetTickVector(CountTick);
  }
  for (long count = 1;; ++count) {
    std::uint8_t key = 0;
    std::string codes;
    if (Pairs) {
      const std::uint16_t word = BiosReadKey();
      key = static_cast<std::uint8_t>(word & 0xFF);
      codes = Hex(key) + " " + Hex(word >> 8);
    } else {
      key = static_cast<std::uint8_t>(ReadKey());
      codes = Hex(key);
      if (key == 0) {
        codes += ' ';
        codes += Hex(static_cast<std::uint8_t>(ReadKey()));
      }
    }
    if (KeyLog != nullptr) {
      std::fprintf(KeyLog, "%s\n", codes.c_str());
      std::fflush(KeyLog);
    }
    if (key == 'q') return;
    if (Card) {
      if (key == 'n') ++CardShown;
      DrawCard();
      continue;
    }
    WriteAt(1, 9, 0x07, "key #" + std::to_string(count) + ": " + codes);
    ClearToEndOfLine();
    if (key == 'x') RunChild();
    if (key == 'k' && CrashKeys) FaultOnPurpose();
    if (key == 'j' && CrashKeys) std::abort();
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--break-off") == 0) BreakOff = true;
    if (std::strcmp(argv[i], "--crash-keys") == 0) CrashKeys = true;
    if (std::strcmp(argv[i], "--pairs") == 0) Pairs = true;
    if (std::strcmp(argv[i], "--card") == 0) Card = true;
    if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) KeyLog = std::fopen(argv[++i], "a");
  }
  return RunProgram(HostMode::Terminal, argc, argv, DemoBody);
}
