#include "console/paced_output.h"

#include <string>
#include <vector>

#include "console/key_codes.h"
#include "console/text_console.h"
#include "installer/run_frame.h"
#include "platform/dos/after_screen.h"
#include "platform/pc/video_memory.h"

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

namespace {

bool Recording = false;

// The characters of the cursor's row inside the window, blanks at the end cut.
std::string CursorRowOfWindow() {
  const std::size_t width = static_cast<std::size_t>(Console.Right - Console.Left + 1);
  std::string cells(width * 2, '\0');
  CopyFromVideo(ActiveVideoBuffer(),
                (static_cast<std::size_t>(Console.CursorRow) * ScreenColumns + Console.Left) * 2,
                reinterpret_cast<std::uint8_t*>(cells.data()), cells.size());
  std::string text;
  for (std::size_t i = 0; i < width; ++i)
    text += cells[i * 2];
  const std::size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace

void StartReportRecord() {
  DosTakeLeftLines();  // an earlier run's, in the same process (tests)
  Recording = true;
}

void NameReportDestination(std::string_view line) {
  const std::vector<std::string> before = DosTakeLeftLines();
  DosLeaveLine(line);
  for (const std::string& kept : before)
    DosLeaveLine(kept);
}

void StopReportRecord() {
  Recording = false;
  DosTakeLeftLines();
}

void PacedNewLine() {
  if (Recording) DosLeaveLine(CursorRowOfWindow());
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
