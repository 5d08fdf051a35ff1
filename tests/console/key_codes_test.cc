#include "console/key_codes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>

#include "console/text_console.h"
#include "installer/run_frame.h"
#include "platform/host/headless.h"
#include "platform/pc/keyboard_buffer.h"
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
