#include "console/key_codes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "console/text_console.h"
#include "installer/run_frame.h"
#include "platform/host/headless.h"
#include "platform/pc/keyboard_buffer.h"
#include "screen/line_editor.h"
#include "tests/support/scratch_dir.h"

namespace {

class KeyCodes : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadlessMachine();
    StartConsole();
    SetBreakCheck(false);
    KeyCode = 0;
    ExtendedKey = false;
  }
};

TEST(ExtendedKeyTableLayout, FortyFourDifferentScanCodes) {
  ASSERT_EQ(ExtendedKeyTable[0], 44);
  const std::set<std::uint8_t> codes(ExtendedKeyTable + 1, ExtendedKeyTable + 45);
  EXPECT_EQ(codes.size(), 44u);
}

TEST_F(KeyCodes, KeysBecomeCodes) {
  struct Case {
    const char* Key;
    std::uint8_t Character, Scan;
    std::uint8_t Code;
    bool Extended;
  };
  const Case cases[] = {
      {"Up", 0, 0x48, 1, true},        {"Left", 0, 0x4B, CodeLeft, true},
      {"End", 0, 0x4F, CodeEnd, true}, {"Ins", 0, 0x52, CodeIns, true},
      {"Del", 0, 0x53, CodeDel, true}, {"F1", 0, 0x3B, 11, true},
      {"F3", 0, 0x3D, 13, true},       {"F8", 0, 0x42, 18, true},
      {"Ctrl-End", 0, 0x75, 22, true}, {"Ctrl-Left", 0, 0x73, 27, true},
      {"Alt-T", 0, 0x14, 32, true},    {"Shift-F5", 0, 0x58, 41, true},
      {"Alt-F3", 0, 0x6A, 42, true},   {"F9", 0, 0x43, 0, true},
      {"F10", 0, 0x44, 0, true},       {"Alt-F1", 0, 0x68, 0, true},
      {"Enter", 13, 0x1C, 13, false},  {"Esc", 27, 0x01, 27, false},
      {"Ctrl-C", 3, 0x2E, 3, false},   {"Cyrillic a", 0xA0, 0, 0xA0, false},
      {"Ctrl-Break", 0, 0, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    PushKey(c.Character, c.Scan);
    ReadKeyCode();
    EXPECT_EQ(KeyCode, c.Code);
    EXPECT_EQ(ExtendedKey, c.Extended);
    EXPECT_TRUE(KeyboardEmpty());
  }
}

TEST_F(KeyCodes, WaitForKeyIgnoresTypeAheadAndOtherKeys) {
  PushKey(13, 0x1C);  // typed before the wait: never ends it
  PushKey(' ', 0x39);
  int waits = 0;
  Headless.OnKeyWait = [&] {
    switch (waits++) {
      case 0:
        PushKey('x', 0x2D);
        PushKey(0, 0x43);  // F9, code 0
        break;
      case 1:
        PushKey(' ', 0x39);
        break;
    }
  };
  WaitForKey();
  EXPECT_EQ(KeyCode, KeySpace);
  EXPECT_FALSE(ExtendedKey);
  EXPECT_EQ(waits, 2);
}

TEST_F(KeyCodes, WaitForKeyAlsoEndsOnExtendedKeysThatShareTheCodes) {
  struct Case {
    const char* Key;
    std::uint8_t Scan, Code;
  };
  const Case cases[] = {{"F3", 0x3D, 13}, {"Ctrl-Left", 0x73, 27}, {"Alt-T", 0x14, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    Headless.OnKeyWait = [&] { PushKey(0, c.Scan); };
    WaitForKey();
    EXPECT_EQ(KeyCode, c.Code);
    EXPECT_TRUE(ExtendedKey);
  }
}

TEST_F(KeyCodes, DiscardTypeAheadReadsBothHalvesOfExtendedKeys) {
  PushKey(0, 0x3B);
  ReadKey();  // half read: the scan code is pending
  PushKey('a', 0x1E);
  DiscardTypeAhead();
  EXPECT_FALSE(KeyWaiting());
  EXPECT_FALSE(Console.HasPendingScan);
}

}  // namespace

namespace {

// The shell hot keys run the command interpreter named by COMSPEC and then read as the
// extended codes 43 and 44.
TEST_F(KeyCodes, AltOAndAltZOpenTheShell) {
  ScratchDir scratch;
  const std::string marker = scratch.Path + "/ran";
  WriteHostFile(scratch.Path + "/shell.sh", "#!/bin/sh\necho x >> " + marker + "\n");
  chmod((scratch.Path + "/shell.sh").c_str(), 0755);
  setenv("COMSPEC", (scratch.Path + "/shell.sh").c_str(), 1);
  ScreenPtr = &ColourBuffer;  // set by start-up in a run
  struct Case {
    const char* Key;
    std::uint8_t Scan, Code;
  };
  const Case cases[] = {{"Alt-O", 0x18, CodeAltO}, {"Alt-Z", 0x2C, CodeAltZ}};
  int runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    PushKey(0, c.Scan);
    ReadKeyCode();
    ++runs;
    EXPECT_EQ(KeyCode, c.Code);
    EXPECT_TRUE(ExtendedKey);
    EXPECT_EQ(ReadHostFile(marker).size(), static_cast<std::size_t>(2 * runs));
  }
  unsetenv("COMSPEC");
}

}  // namespace

namespace {

// Every way back from the shell: the waits inside it (the exit-code message, the box after a
// refused start, a second shell from the first one's wait) read keys of their own, and the
// caller must still see the hot key as an extended key, which nothing acts on. As the first
// key of the editor a plain 44 would be a comma replacing the whole proposal.
TEST_F(KeyCodes, EveryWayBackFromTheShellLeavesTheHotKeyAsAnExtendedKey) {
  ScratchDir scratch;
  const auto script = [&](const std::string& name, const std::string& body) {
    const std::string path = scratch.Path + "/" + name;
    WriteHostFile(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
  };
  const std::uint16_t enter = KeyWord(13, 0x1C);
  const std::uint16_t altO = KeyWord(0, 0x18);
  struct Path {
    const char* Name;
    std::string Command;
    std::vector<std::uint16_t> AtTheWaits;  // the key given at each wait inside the shell
  };
  const Path paths[] = {
      {"exit 0", script("exit0.sh", "exit 0"), {}},
      {"exit 3, then Enter", script("exit3.sh", "exit 3"), {enter}},
      {"a refused start, then Enter", scratch.Path + "/no-such-shell", {enter}},
      {"a second shell from the first one's wait",
       scratch.Path + "/exit3.sh",
       {altO, enter, enter}},
  };
  ScreenPtr = &ColourBuffer;
  const struct {
    const char* Name;
    std::uint8_t Scan, Code;
  } hotKeys[] = {{"Alt-O", 0x18, CodeAltO}, {"Alt-Z", 0x2C, CodeAltZ}};
  for (const Path& path : paths) {
    for (const auto& hot : hotKeys) {
      SCOPED_TRACE(std::string(hot.Name) + ", " + path.Name);
      setenv("COMSPEC", path.Command.c_str(), 1);
      for (const bool inTheEditor : {false, true}) {
        std::size_t next = 0;
        Headless.OnKeyWait = [&] {
          if (next < path.AtTheWaits.size()) {
            const std::uint16_t word = path.AtTheWaits[next++];
            PushKey(static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8));
          } else if (inTheEditor) {
            PushKey(13, 0x1C);  // accepts the edit
          }
        };
        PushKey(0, hot.Scan);
        if (!inTheEditor) {
          ReadKeyCode();
          EXPECT_EQ(KeyCode, hot.Code);
          EXPECT_TRUE(ExtendedKey);
        } else {
          Text79 text = "C:\\BBS\\ZEV";
          KeyCode = 0;
          EditLine(2, 2, 70, text);
          EXPECT_EQ(std::string(text.View()), "C:\\BBS\\ZEV");
          EXPECT_EQ(KeyCode, KeyEnter);
        }
        EXPECT_EQ(next, path.AtTheWaits.size()) << "every wait inside the shell was met";
        EXPECT_TRUE(KeyboardEmpty());
      }
    }
  }
  unsetenv("COMSPEC");
}

}  // namespace
