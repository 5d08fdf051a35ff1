// The keys as an operator presses them in real terminal emulators: xterm, rxvt-unicode, st and
// mlterm as Debian ships them, each on a virtual X display of its own (Xvfb), keys pressed as X
// key events (xdotool, after focusing the window). The console demo writes each key it reads to a
// file; the installer's shell writes a line when it runs. Without these programs the tests are
// skipped, except in CI, where scripts/lib/packages.sh installs them and a missing one fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness/x_keys.h"
#include "tests/e2e/harness/x_terminal.h"
#include "tests/e2e/side_by_side.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr auto StartWait = std::chrono::seconds(60);
constexpr auto KeyWait = std::chrono::seconds(20);

bool ToolsThere(std::string& missing) {
  for (const char* program : {"Xvfb", "xterm", "urxvt", "st", "mlterm", "xdotool"}) {
    if (!ProgramInstalled(program)) missing += std::string(" ") + program;
  }
  return missing.empty();
}

// Skips without the programs, but never in CI.
#define REQUIRE_X_TOOLS()                                                          \
  do {                                                                             \
    std::string missing;                                                           \
    if (!ToolsThere(missing)) {                                                    \
      if (std::getenv("CI") != nullptr) FAIL() << "not installed:" << missing;     \
      GTEST_SKIP() << "not installed:" << missing << " (scripts/lib/packages.sh)"; \
    }                                                                              \
  } while (false)

std::string DemoCase(const std::string& emulator) {
  ScratchDir scratch;
  const std::string log = scratch.Path + "/keys";
  XTerminal x;
  if (!x.Start(emulator, {ZEV_BUILD_DIR "/console_demo", "--pairs", "--break-off", "--log", log},
               {"LC_ALL=C.UTF-8"}, scratch.Path)) {
    return x.Why;
  }
  std::string wrong;
  std::size_t count = 0;
  for (const XPress& press : XPresses) {
    if (XSendsNothing(emulator, press)) continue;
    if (!x.Press(press.Key)) return std::string("xdotool could not press ") + press.Key;
    if (*press.Pair == '\0') continue;
    if (!WaitForWholeLines(log, ++count, KeyWait)) {
      return wrong + " " + press.Key + " was never read (" + std::to_string(count - 1) + " keys)";
    }
    const std::string got = WholeLines(log)[count - 1];
    if (got != press.Pair) wrong += std::string(" ") + press.Key + " read as " + got + ";";
  }
  // Nothing more arrives behind them.
  x.Press("a");
  if (!WaitForWholeLines(log, count + 1, KeyWait) || WholeLines(log).size() != count + 1 ||
      WholeLines(log).back() != "61 1E") {
    wrong += " keys more than pressed;";
  }
  return wrong;
}

TEST(RealTerminal, EveryKeyPressedInEachTerminalReadsAsThePcKey) {
  REQUIRE_X_TOOLS();
  const std::vector<std::string> emulators = {"xterm", "urxvt", "st", "mlterm"};
  const std::vector<std::string> results = side_by_side::RunAll<std::string, std::string>(
      emulators, [](const std::string& emulator, std::size_t) { return DemoCase(emulator); });
  for (std::size_t i = 0; i < emulators.size(); ++i)
    EXPECT_EQ(results[i], "") << emulators[i];
}

// Alt-O and Alt-Z open the shell at the greeting, in Debian's xterm whose Alt otherwise sends the
// eighth bit (under whatever TERM it gives), in rxvt-unicode, st and mlterm.
std::string ShellCase(const std::string& emulator) {
  side_by_side::CaseDir dir;
  fs::copy_file(ZEV_BUILD_DIR "/ZEV210.EXE", dir.Path + "/ZEV210.EXE");
  const std::string marks = dir.Path + "/shell-ran";
  const std::string child = dir.Script("child.sh", "echo ran >> '" + marks + "'");
  XTerminal x;
  if (!x.Start(emulator, {dir.Path + "/ZEV210.EXE"},
               {"LC_ALL=C.UTF-8", "COMSPEC=" + child, "RA=", "FD="}, dir.Path)) {
    return x.Why;
  }
  std::string wrong;
  std::size_t count = 0;
  for (const char* key : {"alt+o", "alt+z"}) {
    // Pressed again until the shell runs: keys typed while the title plays wait for the
    // greeting, whose wait throws them away.
    if (!PressUntilLines(x, key, marks, count + 1, std::chrono::seconds(3), StartWait)) {
      wrong += std::string(" ") + key + " opened no shell;";
    } else {
      ++count;
    }
  }
  return wrong;
}

TEST(RealTerminal, AltOAndAltZOpenTheShellInEachTerminal) {
  REQUIRE_X_TOOLS();
  // xterm also under TERM values that do not say xterm: it is known by its version answer.
  const std::vector<std::string> emulators = {"xterm",  "urxvt",          "st",
                                              "mlterm", "xterm as vt220", "xterm as linux"};
  const std::vector<std::string> results = side_by_side::RunAll<std::string, std::string>(
      emulators, [](const std::string& emulator, std::size_t) { return ShellCase(emulator); });
  for (std::size_t i = 0; i < emulators.size(); ++i)
    EXPECT_EQ(results[i], "") << emulators[i];
}

// Opened one row short, as most terminals open, the installer's console asks for 80 x 25:
// rxvt-unicode and mlterm follow, and the first key pressed is read. xterm, which refuses
// window requests as Debian ships it, keeps the notice and throws the keys away.
std::string RoomCase(const std::string& emulator) {
  ScratchDir scratch;
  const std::string log = scratch.Path + "/keys";
  // Started once the window is up, as an operator starts it from the terminal's shell: a
  // request that comes before mlterm has mapped its window is lost.
  const std::string go = scratch.Path + "/go";
  XTerminal x;
  x.Rows = 24;
  if (!x.Start(emulator,
               {"/bin/sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.05; done; exec \"$@\"", go,
                ZEV_BUILD_DIR "/console_demo", "--card", "--pairs", "--log", log},
               {"LC_ALL=C.UTF-8"}, scratch.Path)) {
    return x.Why;
  }
  WriteHostFile(go, "");
  const bool follows = emulator != "xterm";
  const bool read = PressUntilLines(x, "c", log, 1, std::chrono::seconds(1),
                                    follows ? KeyWait : std::chrono::seconds(5));
  if (read == follows) return "";
  std::string geometry;
  x.Xdotool({"getwindowgeometry", x.Window}, &geometry);
  return (read ? "a key was read at 80 x 24; " : "no key was read; ") + geometry;
}

TEST(RealTerminal, ATerminalOneRowShortIsAskedForRoom) {
  REQUIRE_X_TOOLS();
  const std::vector<std::string> emulators = {"urxvt", "mlterm", "xterm"};
  const std::vector<std::string> results = side_by_side::RunAll<std::string, std::string>(
      emulators, [](const std::string& emulator, std::size_t) { return RoomCase(emulator); });
  for (std::size_t i = 0; i < emulators.size(); ++i)
    EXPECT_EQ(results[i], "") << emulators[i];
}

// A UTF-8 terminal with the program in the C locale, as over ssh: the installer finds out that
// the terminal takes UTF-8, and a Cyrillic letter typed reads as the PC's letter (CP866 A0h).
std::string CLocaleCase(const std::string& emulator) {
  ScratchDir scratch;
  const std::string log = scratch.Path + "/keys";
  XTerminal x;
  if (!x.Start(emulator,
               {"/usr/bin/env", "LC_ALL=C", ZEV_BUILD_DIR "/console_demo", "--pairs", "--log", log},
               {"LC_ALL=C.UTF-8"}, scratch.Path)) {
    return x.Why;
  }
  // Pressed again until read: a letter typed before the program has found out what the
  // terminal takes is read in ASCII, which has no such letter.
  if (!PressUntilLines(x, "Cyrillic_a", log, 1, std::chrono::seconds(1), KeyWait))
    return "the letter was never read";
  const std::string got = WholeLines(log)[0];
  return got.rfind("A0 ", 0) == 0 ? "" : "read as " + got;
}

TEST(RealTerminal, ACyrillicLetterTypedInTheCLocaleReadsAsThePcLetter) {
  REQUIRE_X_TOOLS();
  const std::vector<std::string> emulators = {"xterm", "urxvt", "st", "mlterm"};
  const std::vector<std::string> results = side_by_side::RunAll<std::string, std::string>(
      emulators, [](const std::string& emulator, std::size_t) { return CLocaleCase(emulator); });
  for (std::size_t i = 0; i < emulators.size(); ++i)
    EXPECT_EQ(results[i], "") << emulators[i];
}

}  // namespace
