#include "console/key_codes.h"

#include "console/text_console.h"
#include "platform/dos/environment.h"
#include "screen/command_shell.h"

std::uint8_t KeyCode = 0;
bool ExtendedKey = false;

// clang-format off
const std::uint8_t ExtendedKeyTable[45] = {
    44,
    0x48, 0x50, 0x4B, 0x4D, 0x47, 0x4F, 0x49, 0x51,  // Up Down Left Right Home End PgUp PgDn
    0x52, 0x53,                                      // Ins Del
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42,  // F1 to F8
    0x1E, 0x26,                                      // Alt-A Alt-L
    0x77, 0x75, 0x84, 0x76,                          // Ctrl-Home Ctrl-End Ctrl-PgUp Ctrl-PgDn
    0x5A, 0x74, 0x73, 0x5B,                          // Shift-F7 Ctrl-Right Ctrl-Left Shift-F8
    0x2D, 0x31, 0x12, 0x14, 0x6E,                    // Alt-X Alt-N Alt-E Alt-T Alt-F7
    0x1F, 0x13, 0x16, 0x2E, 0x2F, 0x30, 0x20,        // Alt-S Alt-R Alt-U Alt-C Alt-V Alt-B Alt-D
    0x58, 0x6A,                                      // Shift-F5 Alt-F3
    0x2C, 0x18,                                      // Alt-Z Alt-O
};
// clang-format on

namespace {

std::uint8_t ExtendedCode(std::uint8_t scan) {
  for (std::uint8_t i = 1; i <= ExtendedKeyTable[0]; ++i) {
    if (ExtendedKeyTable[i] == scan) return i;
  }
  return 0;
}

}  // namespace

void ReadKeyCode() {
  const auto character = static_cast<std::uint8_t>(ReadKey());
  if (character != 0) {
    ExtendedKey = false;
    KeyCode = character;
    return;
  }
  ExtendedKey = true;
  const std::uint8_t code = ExtendedCode(static_cast<std::uint8_t>(ReadKey()));
  if (code == CodeAltZ || code == CodeAltO) {
    ExecCommand(GetEnv("COMSPEC"), "Do yours things and type EXIT to return to ZEV ;)");
    // The waits inside the shell read keys of their own; the caller must see the hot key.
    ExtendedKey = true;
  }
  KeyCode = code;  // 43 or 44 after the shell: an extended key callers ignore
}

void DiscardTypeAhead() {
  while (KeyWaiting())
    ReadKey();
}

void WaitForKey() {
  DiscardTypeAhead();
  do {
    ReadKeyCode();
  } while (KeyCode != KeyEnter && KeyCode != KeyEsc && KeyCode != KeySpace);
}
