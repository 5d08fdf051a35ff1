// The terminal table: each emulator Debian ships, on a virtual display of its own, with the
// README's keys pressed as X key events into the console demo, the colour card measured, and
// pictures of the installer's title and report. Prints the tables docs/terminal.md holds.
//   terminal_table [--check] [--pictures DIR] [--jobs N] [EMULATOR...]
// Without emulators, every known one that is installed. --check ends with status 1 when a key
// reads wrong, a terminal does not start, or a measured contrast is short of its goal.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness/x_keys.h"
#include "tests/e2e/harness/x_terminal.h"
#include "tools/terminal_table/window_picture.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto KeyWait = std::chrono::seconds(15);
constexpr double NamesGoal = 4.5;   // blue on cyan, where the PC's own colours can be shown
constexpr double ShadowGoal = 1.5;  // dark grey on black: the shadow is seen at all

// Terminals with 8 colours as they ship: the PC's blue and cyan are the nearest of eight there.
bool EightColours(const std::string& emulator) {
  return emulator == "mlterm";
}

struct Result {
  std::string Emulator;
  std::string Why;                // the terminal did not start or stalled
  std::vector<std::string> Keys;  // a cell for each of XPresses
  bool KeysRight = true;
  std::uint32_t Card[4] = {};  // cyan, blue, black, dark grey as shown
  bool Measured = false;
  bool Resized = false;  // opened smaller than 80 x 25 and stayed so
  std::string Larger;    // the size it was given then, in pixels
  std::string WindowSize;
};

std::string BuildDir() {
  char path[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0
             ? fs::path(std::string(path, static_cast<std::size_t>(length))).parent_path().string()
             : ".";
}

// The window once two pictures a moment apart agree: the terminal has drawn what it was sent.
bool StillPicture(const XTerminal& x, WindowPicture& picture, std::string& why,
                  std::chrono::seconds within = std::chrono::seconds(15)) {
  const Clock::time_point deadline = Clock::now() + within;
  WindowPicture last;
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!TakeWindowPicture(x.Display, x.Window, picture, why)) return false;
    if (picture.Pixels == last.Pixels) return true;
    last = picture;
  }
  return true;  // still moving (a running text line): the latest is kept
}

struct TempDir {
  TempDir() {
    std::string name = (fs::temp_directory_path() / "zev-table-XXXXXX").string();
    if (mkdtemp(name.data()) != nullptr) Path = name;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(Path, ignored);
  }
  std::string Path;
};

void MeasureCardAndKeys(const std::string& build, const std::string& pictures, Result& result) {
  TempDir dir;
  const std::string log = dir.Path + "/keys";
  XTerminal x;
  if (!x.Start(result.Emulator,
               {build + "/console_demo", "--card", "--pairs", "--break-off", "--log", log},
               {"LC_ALL=C.UTF-8"}, dir.Path)) {
    result.Why = x.Why;
    return;
  }
  // A key the card does not take, until one is read: a terminal that opened smaller than
  // 80 x 25 and did not follow the installer's request shows the notice and throws keys away,
  // until it is made larger as an operator would.
  std::size_t count = 0;
  for (int tries = 0; tries < 3 && count == 0; ++tries) {
    if (tries > 0) {
      // Dragged larger: a third more, then as much again.
      WindowPicture now;
      std::string why;
      if (!TakeWindowPicture(x.Display, x.Window, now, why)) break;
      result.Resized = true;
      result.Larger = std::to_string(now.Width * 4 / 3) + "x" + std::to_string(now.Height * 4 / 3);
      x.Xdotool({"windowsize", x.Window, std::to_string(now.Width * 4 / 3),
                 std::to_string(now.Height * 4 / 3)});
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    x.Press("c");
    if (WaitForWholeLines(log, 1, std::chrono::seconds(5))) count = 1;
  }
  // A slow start may read an earlier probe late; what follows counts from what was read.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  count = WholeLines(log).size();
  if (count == 0) {
    result.Why = "no key was read, at 80 x 25 either";
    WindowPicture picture;
    std::string why;
    if (TakeWindowPicture(x.Display, x.Window, picture, why))
      SavePng(picture, pictures + "/" + result.Emulator + "-no-keys.png");
    return;
  }
  for (std::size_t face = 0; face < 4; ++face) {
    if (face > 0) {
      x.Press("n");
      if (!WaitForWholeLines(log, ++count, KeyWait)) {
        result.Why = "the card's keys were never read";
        return;
      }
    }
    WindowPicture picture;
    if (!StillPicture(x, picture, result.Why)) return;
    result.Card[face] = CommonestColour(picture);
    result.WindowSize = std::to_string(picture.Width) + " × " + std::to_string(picture.Height);
  }
  result.Measured = true;
  for (const XPress& press : XPresses) {
    if (XSendsNothing(result.Emulator, press)) {
      result.Keys.push_back("not sent");
      continue;
    }
    x.Press(press.Key);
    if (*press.Pair == '\0') {
      result.Keys.push_back("");
      continue;
    }
    if (!WaitForWholeLines(log, ++count, KeyWait)) {
      result.Keys.push_back("**nothing**");
      result.KeysRight = false;
      --count;
      continue;
    }
    const std::string got = WholeLines(log)[count - 1];
    result.Keys.push_back(got == press.Pair ? "ok" : "**" + got + "**");
    result.KeysRight = result.KeysRight && got == press.Pair;
  }
  // Nothing more arrives behind them.
  x.Press("a");
  if (!WaitForWholeLines(log, count + 1, KeyWait) || WholeLines(log).size() != count + 1) {
    result.KeysRight = false;
    result.Why = "more keys read than pressed";
  }
}

void TakeInstallerPictures(const std::string& build, const std::string& pictures, Result& result) {
  TempDir dir;
  fs::copy_file(build + "/ZEV210.EXE", dir.Path + "/ZEV210.EXE");
  XTerminal x;
  if (!x.Start(result.Emulator, {dir.Path + "/ZEV210.EXE"},
               {"LC_ALL=C.UTF-8", "RA", "FD", "COMSPEC"}, dir.Path)) {
    result.Why = x.Why;
    return;
  }
  if (result.Resized) {
    const std::size_t by = result.Larger.find('x');
    x.Xdotool({"windowsize", x.Window, result.Larger.substr(0, by), result.Larger.substr(by + 1)});
  }
  // The title plays, then the greeting waits over it.
  std::this_thread::sleep_for(std::chrono::seconds(8));
  WindowPicture picture;
  std::string why;
  if (TakeWindowPicture(x.Display, x.Window, picture, why))
    SavePng(picture, pictures + "/" + result.Emulator + "-title.png");
  x.Press("Return");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  x.Press("Return");
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  while (!fs::exists(dir.Path + "/ZEV/EXAMPLE/QX-ZEV.CTL") && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (StillPicture(x, picture, why, std::chrono::seconds(20)))
    SavePng(picture, pictures + "/" + result.Emulator + "-report.png");
}

std::string Hex(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", rgb);
  return text;
}

std::string Ratio(double value) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

void PrintTables(const std::vector<Result>& results) {
  std::printf("| key |");
  for (const Result& result : results)
    std::printf(" %s |", result.Emulator.c_str());
  std::printf("\n|---|");
  for (std::size_t i = 0; i < results.size(); ++i)
    std::printf("---|");
  std::printf("\n");
  bool numLock = false;
  for (std::size_t k = 0; k < XPresses.size(); ++k) {
    if (*XPresses[k].Pair == '\0') {
      numLock = !numLock;
      continue;
    }
    std::printf("| %s%s |", XPresses[k].Key, numLock ? " (Num Lock)" : "");
    for (const Result& result : results)
      std::printf(" %s |", k < result.Keys.size() ? result.Keys[k].c_str() : "-");
    std::printf("\n");
  }
  std::printf(
      "\n| terminal | window | cyan | blue | blue on cyan | black | dark grey | "
      "dark grey on black |\n|---|---|---|---|---|---|---|---|\n");
  for (const Result& result : results) {
    if (!result.Measured) {
      std::printf("| %s | %s | | | | | | |\n", result.Emulator.c_str(), result.Why.c_str());
      continue;
    }
    const std::uint32_t* c = result.Card;
    const std::string window = result.WindowSize + (result.Resized ? ", made larger" : "");
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", result.Emulator.c_str(),
                window.c_str(), Hex(c[0]).c_str(), Hex(c[1]).c_str(),
                Ratio(ContrastRatio(c[1], c[0])).c_str(), Hex(c[2]).c_str(), Hex(c[3]).c_str(),
                Ratio(ContrastRatio(c[3], c[2])).c_str());
  }
}

// What --check finds wrong in one terminal's result; "" when all is right.
std::string Faults(const Result& result) {
  if (!result.Why.empty()) return result.Why;
  std::string faults;
  if (!result.KeysRight) faults += " keys read wrong;";
  const double names = ContrastRatio(result.Card[1], result.Card[0]);
  if (!EightColours(result.Emulator) && names < NamesGoal)
    faults += " blue on cyan " + Ratio(names) + ";";
  const double shadow = ContrastRatio(result.Card[3], result.Card[2]);
  if (shadow < ShadowGoal) faults += " dark grey on black " + Ratio(shadow) + ";";
  return faults;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  std::string pictures = ".";
  unsigned jobs = 4;
  std::vector<std::string> emulators;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--check") {
      check = true;
    } else if (arg == "--pictures" && i + 1 < argc) {
      pictures = argv[++i];
    } else if (arg == "--jobs" && i + 1 < argc) {
      jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr,
                   "usage: terminal_table [--check] [--pictures DIR] [--jobs N] [EMULATOR...]\n");
      return 2;
    } else {
      emulators.push_back(arg);
    }
  }
  if (emulators.empty()) {
    for (const std::string& emulator : KnownEmulators)
      if (EmulatorInstalled(emulator)) emulators.push_back(emulator);
  }
  for (const char* program : {"Xvfb", "xdotool"}) {
    if (!ProgramInstalled(program)) {
      std::fprintf(stderr, "terminal_table: %s is not installed\n", program);
      return 2;
    }
  }
  fs::create_directories(pictures);
  const std::string build = BuildDir();
  std::vector<Result> results(emulators.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < jobs; ++j) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < results.size(); i = next++) {
        results[i].Emulator = emulators[i];
        if (!EmulatorInstalled(emulators[i])) {
          results[i].Why = "not installed";
          continue;
        }
        MeasureCardAndKeys(build, pictures, results[i]);
        if (results[i].Why.empty()) TakeInstallerPictures(build, pictures, results[i]);
      }
    });
  }
  for (std::thread& worker : workers)
    worker.join();
  PrintTables(results);
  if (!check) return 0;
  int status = 0;
  for (const Result& result : results) {
    const std::string faults = Faults(result);
    if (faults.empty()) continue;
    std::fprintf(stderr, "%s:%s\n", result.Emulator.c_str(), faults.c_str());
    status = 1;
  }
  return status;
}
