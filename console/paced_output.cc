#include "console/paced_output.h"

#include "console/key_codes.h"
#include "console/text_console.h"
#include "installer/run_frame.h"

std::uint8_t PageLineCounter = 1;

namespace {

constexpr unsigned CharacterPause = 5;
constexpr unsigned LineEndPause = 500;
constexpr std::uint8_t LinesPerPage = 9;

// A key typed while output runs is taken up here: Esc asks whether to abort, the shell keys
// open the shell inside ReadKeyCode, everything else is dropped.
void KeyCheck() {
  if (!KeyWaiting()) return;
  ReadKeyCode();
  ConfirmAbort();
}

}  // namespace

void PacedWrite(std::string_view text, std::uint8_t attr) {
  SetTextAttr(attr);
  for (char c : text) {
    KeyCheck();
    WriteChar(c);
    Pause(CharacterPause);
  }
}

void PacedNewLine() {
  Pause(LineEndPause);
  KeyCheck();
  WriteLineEnd();
  Pause(LineEndPause);
  KeyCheck();
  if (++PageLineCounter == LinesPerPage) {
    PageLineCounter = 0;
    PacedWrite("<more>", HighlightAttr);
    WaitForKey();
    ConfirmAbort();
    WriteChar('\r');
    ClearToEndOfLine();
  }
}
