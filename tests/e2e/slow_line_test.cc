// Every key of README's table as each named terminal sends it, through the real terminal path:
// whole, and split after every byte with gaps longer than the Esc key's wait, as an ssh or
// serial line delivers it. Each arrives as its one PC key, nothing else; at the installer's
// destination editor, Alt-O and Alt-Z in each terminal's forms open the shell, and no split key
// opens it or raises the abort question.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/demo_session.h"
#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/installer_operator.h"
#include "tests/e2e/side_by_side.h"
#include "tests/support/terminal_key_forms.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using side_by_side::CaseDir;
using side_by_side::Long;

// Longer than the 25 ms an Esc alone waits, well within the 250 ms a sequence waits. A gap this
// machine stretched past Overshoot proves nothing either way: that send is made again.
constexpr auto Gap = std::chrono::milliseconds(70);
constexpr auto Overshoot = std::chrono::milliseconds(200);
constexpr int Tries = 5;

// The key's first two bytes together, then each further byte after a gap. False when a gap
// came out longer than Overshoot.
bool SendSplit(PtySession& s, const std::string& bytes) {
  SendKeys(s, bytes.substr(0, 2));
  Clock::time_point last = Clock::now();
  bool kept = true;
  for (std::size_t at = 2; at < bytes.size(); ++at) {
    std::this_thread::sleep_until(last + Gap);
    const Clock::time_point now = Clock::now();
    if (now - last > Overshoot) kept = false;
    SendKeys(s, bytes.substr(at, 1));
    last = Clock::now();
  }
  return kept;
}

// The demo's count and pair of the last key read, from its "key #N: CC SS" line.
bool LastKey(const PtySession& s, int& count, std::string& pair) {
  const std::string row = RowText(s, 8);
  int n = 0;
  char ch[3] = {};
  char scan[3] = {};
  if (std::sscanf(row.c_str(), "key #%d: %2s %2s", &n, ch, scan) != 3) return false;
  count = n;
  pair = std::string(ch) + " " + scan;
  return true;
}

// Sends one key and then an a; true when the demo read exactly the key and then the a. The count
// is brought up to date either way.
std::string SendOne(PtySession& s, const KeyForm& key, bool split, int& count) {
  for (int attempt = 0; attempt < Tries; ++attempt) {
    const int before = count;
    const bool kept = split ? SendSplit(s, key.Bytes) : (SendKeys(s, key.Bytes), true);
    std::string wrong;
    int n = 0;
    std::string pair;
    if (!WaitFor(s, [&] { return LastKey(s, n, pair) && n > before; })) return "no key read";
    if (n != before + 1 || pair != key.Pair) {
      wrong = "read as key #" + std::to_string(n - before) + " " + pair;
    }
    SendKeys(s, "a");
    if (!WaitFor(s, [&] { return LastKey(s, n, pair) && pair == "61 1E" && n > before + 1; })) {
      return "the a after it never came";
    }
    if (n != before + 2 && wrong.empty()) wrong = std::to_string(n - before - 2) + " keys more";
    count = n;
    if (kept) return wrong;
  }
  return "this machine never kept the gaps";
}

std::string RunDemoCase(const TerminalKeyForms& terminal) {
  PtySession s;
  PtyOptions options;
  options.Environment = {std::string("TERM=") + terminal.Type};
  if (!side_by_side::StartOneAtATime(s, Demo, {"--pairs", "--break-off"}, options) ||
      !WaitForText(s, Ready)) {
    return "no demo\n" + ScreenText(s);
  }
  std::string wrong;
  int count = 0;
  for (const KeyForm& key : terminal.Keys) {
    if (std::string_view(key.Key) == "a") continue;
    for (const bool split : {false, true}) {
      if (split && key.Bytes.size() < 3) continue;
      const std::string why = SendOne(s, key, split, count);
      if (!why.empty()) {
        wrong += std::string("\n  ") + key.Key + (split ? " split" : "") + ": " + why;
      }
    }
  }
  return wrong;
}

TEST(SlowLine, EveryKeyFromEveryNamedTerminalArrivesAsItsOneKeyWholeOrSplit) {
  const std::vector<TerminalKeyForms> terminals = terminal_key_forms::All();
  const std::vector<std::string> results = side_by_side::RunAll<std::string, TerminalKeyForms>(
      terminals, [](const TerminalKeyForms& t, std::size_t) { return RunDemoCase(t); });
  for (std::size_t i = 0; i < terminals.size(); ++i) {
    EXPECT_EQ(results[i], "") << terminals[i].Name;
  }
}

bool IsAltHotKey(const KeyForm& key) {
  return std::string_view(key.Pair) == "00 18" || std::string_view(key.Pair) == "00 2C";
}

// The editor takes these as they stand: they move, delete or type, and leave the box open.
bool IsEditingKey(const KeyForm& key) {
  const std::string_view pair = key.Pair;
  return pair != "0D 1C" && pair != "1B 01" && !IsAltHotKey(key);
}

// At the destination editor: every key the terminal sends as a sequence of three bytes or more,
// split, and then each of its forms of Alt-O and Alt-Z. Only the hot keys open the shell, each
// once, and the question never comes.
std::string RunInstallerCase(const TerminalKeyForms& terminal, const CaseDir& dir,
                             const std::string& child) {
  PtyOptions options;
  options.Directory = dir.Path;
  options.Environment = {"RA", "FD", "COMSPEC=" + child, std::string("TERM=") + terminal.Type};
  PtySession s;
  if (!side_by_side::StartOneAtATime(s, dir.Path + "/ZEV210.EXE", {}, options)) return "no start";
  if (!WaitForText(s, " Let's go? ", Long) ||
      !PressUntil(s, PtyKeys::Enter, [&] { return Shows(s, "Install ZEV into"); })) {
    return "no destination box\n" + ScreenText(s);
  }
  std::string wrong;
  const auto shells = [&] {
    int count = 0;
    for (std::size_t at = s.Output.find("child ran"); at != std::string::npos;
         at = s.Output.find("child ran", at + 1)) {
      ++count;
    }
    return count;
  };
  for (const KeyForm& key : terminal.Keys) {
    if (key.Bytes.size() < 3 || !IsEditingKey(key)) continue;
    for (int attempt = 0; attempt < Tries; ++attempt) {
      if (!WaitFor(s, [&] { return PtyProgramWaitsForKey(s); })) return "no wait\n" + ScreenText(s);
      if (SendSplit(s, key.Bytes)) break;
    }
  }
  // What a key would open or ask shows within the wait of a sequence; give it more.
  WaitFor(
      s, [] { return false; }, std::chrono::milliseconds(600));
  if (shells() != 0 || Shows(s, ShellTitle)) wrong += " a split key opened the shell;";
  if (Shows(s, " Hey! ")) wrong += " a split key raised the question;";
  for (const KeyForm& key : terminal.Keys) {
    if (!IsAltHotKey(key)) continue;
    const int before = shells();
    if (!PressWhenWaiting(s, key.Bytes) || !WaitFor(
                                               s, [&] { return shells() > before; }, Long)) {
      wrong += std::string(" ") + key.Key + " opened no shell;";
      continue;
    }
    if (!WaitFor(
            s, [&] { return Shows(s, "Install ZEV into") && !Shows(s, "child ran"); }, Long)) {
      wrong += std::string(" no way back after ") + key.Key + ";";
    }
  }
  if (Shows(s, " Hey! ")) wrong += " the question came;";
  return wrong.empty() ? "" : wrong + "\n" + ScreenText(s);
}

TEST(SlowLine, AltOAndAltZInEachFormOpenTheShellAndNoSplitKeyDoes) {
  const std::vector<TerminalKeyForms> terminals = terminal_key_forms::All();
  std::vector<CaseDir> dirs(terminals.size());
  std::vector<std::string> children;
  for (std::size_t i = 0; i < terminals.size(); ++i) {
    fs::copy_file(ZEV_BUILD_DIR "/ZEV210.EXE", dirs[i].Path + "/ZEV210.EXE");
    children.push_back(dirs[i].Script("child.sh", "echo child ran"));
  }
  const std::vector<std::string> results = side_by_side::RunAll<std::string, TerminalKeyForms>(
      terminals, [&](const TerminalKeyForms& t, std::size_t i) {
        return RunInstallerCase(t, dirs[i], children[i]);
      });
  for (std::size_t i = 0; i < terminals.size(); ++i) {
    EXPECT_EQ(results[i], "") << terminals[i].Name;
  }
}

}  // namespace
