// The keys as an operator presses them in real terminal emulators: xterm and rxvt-unicode as
// Debian ships them, each on a virtual X display of its own (Xvfb), keys pressed as X key events
// (xdotool, after focusing the window). The console demo writes each key it reads to a file;
// the installer's shell writes a line when it runs. Without these programs the tests are
// skipped, except in CI, where scripts/lib/packages.sh installs them and a missing one fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/side_by_side.h"
#include "tests/support/scratch_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A busy machine may take its time to start a display and a terminal; a key is read at once.
constexpr auto StartWait = std::chrono::seconds(60);
constexpr auto KeyWait = std::chrono::seconds(20);

bool Installed(const char* program) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    if (access((std::string(dir) + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Runs argv with the given environment changes and working directory; the child's pid.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& directory = "", int outputTo = -1) {
  std::vector<std::string> texts = argv;
  std::vector<char*> args;
  for (std::string& text : texts)
    args.push_back(text.data());
  args.push_back(nullptr);
  const pid_t child = fork();
  if (child != 0) return child;
  for (const std::string& setting : environment)
    putenv(const_cast<char*>(setting.c_str()));
  if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(outputTo >= 0 ? outputTo : null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  close_range(3, ~0U, 0);
  execvp(args[0], args.data());
  _exit(127);
}

bool Finish(pid_t child, std::chrono::seconds within = std::chrono::seconds(30)) {
  const Clock::time_point deadline = Clock::now() + within;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One X display with one terminal on it, ended with everything it runs.
struct XTerminal {
  pid_t Server = -1;
  pid_t Terminal = -1;
  std::string Display;
  std::string Window;
  std::string Why;

  ~XTerminal() {
    for (const pid_t process : {Terminal, Server}) {
      if (process <= 0) continue;
      kill(process, SIGTERM);
      Finish(process, std::chrono::seconds(5));
    }
  }

  // Xvfb picks a free display and says which.
  bool StartDisplay() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    const std::string fd = std::to_string(pipeFds[1]);
    std::vector<std::string> texts = {"Xvfb", "-displayfd",  fd,          "-screen",
                                      "0",    "1024x768x24", "-nolisten", "tcp"};
    const pid_t child = fork();
    if (child == 0) {
      close(pipeFds[0]);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      if (pipeFds[1] != 3) {
        dup2(pipeFds[1], 3);
        texts[2] = "3";
      }
      close_range(4, ~0U, 0);
      std::vector<char*> args;
      for (std::string& text : texts)
        args.push_back(text.data());
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(pipeFds[1]);
    Server = child;
    std::string number;
    pollfd ready{pipeFds[0], POLLIN, 0};
    const Clock::time_point deadline = Clock::now() + StartWait;
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
      if (poll(&ready, 1, 100) <= 0) continue;
      char c = 0;
      if (read(pipeFds[0], &c, 1) != 1) break;
      number += c;
    }
    close(pipeFds[0]);
    if (number.find('\n') == std::string::npos) {
      Why = "no display";
      return false;
    }
    Display = ":" + number.substr(0, number.find('\n'));
    return true;
  }

  std::vector<std::string> Environment() const { return {"DISPLAY=" + Display}; }

  // What xdotool prints, with the command's success.
  bool Xdotool(const std::vector<std::string>& args, std::string* output = nullptr) const {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t child = Spawn(argv, Environment(), "", pipeFds[1]);
    close(pipeFds[1]);
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    if (output != nullptr) *output = text;
    return Finish(child);
  }

  // The terminal with the program in it, in the directory, its window found and focused.
  bool Start(const std::string& emulator, const std::string& title,
             const std::vector<std::string>& program, const std::vector<std::string>& environment,
             const std::string& directory) {
    if (!StartDisplay()) return false;
    // st and mlterm spell the title and the size their own way.
    std::vector<std::string> argv = {emulator, "-title", title, "-geometry", "80x25", "-e"};
    // xterm that tells its programs it is another terminal, as TERM=vt220 and the like do.
    if (emulator.rfind("xterm as ", 0) == 0) {
      argv = {"xterm", "-tn", emulator.substr(9), "-title", title, "-geometry", "80x25", "-e"};
    }
    if (emulator == "st") argv = {emulator, "-t", title, "-g", "80x25", "-e"};
    if (emulator == "mlterm") argv = {emulator, "-T", title, "-g", "80x25", "-e"};
    argv.insert(argv.end(), program.begin(), program.end());
    std::vector<std::string> settings = Environment();
    settings.insert(settings.end(), environment.begin(), environment.end());
    Terminal = Spawn(argv, settings, directory);
    std::string found;
    if (!Xdotool({"search", "--sync", "--limit", "1", "--name", "^" + title + "$"}, &found) ||
        found.empty()) {
      Why = "no window";
      return false;
    }
    Window = found.substr(0, found.find('\n'));
    // A window is found before it is mapped, and only a mapped one takes the focus.
    const Clock::time_point deadline = Clock::now() + StartWait;
    while (!Xdotool({"windowfocus", "--sync", Window})) {
      if (Clock::now() > deadline) {
        Why = "no focus";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

  bool Press(const std::string& key) const { return Xdotool({"key", key}); }
};

bool ToolsThere(std::string& missing) {
  for (const char* program : {"Xvfb", "xterm", "urxvt", "st", "mlterm", "xdotool"}) {
    if (!Installed(program)) missing += std::string(" ") + program;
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

// Waits until the file holds at least lines lines; its lines then.
std::vector<std::string> LinesOf(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = ReadHostFile(path);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

bool WaitForLines(const std::string& path, std::size_t count, std::chrono::seconds within) {
  const Clock::time_point deadline = Clock::now() + within;
  while (Clock::now() < deadline) {
    if (HostFileExists(path) && LinesOf(path).size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

struct Press {
  const char* Key;   // as xdotool names it
  const char* Pair;  // what the demo reads, "" for a key that only changes a state
};

// Every key of README's table, and the keypad with Num Lock off and on. The keypad's middle key
// without Num Lock sends nothing in rxvt-unicode; it is left out.
const std::vector<Press> Presses = {
    {"Escape", "1B 01"},    {"Return", "0D 1C"},      {"BackSpace", "08 0E"},
    {"space", "20 39"},     {"Left", "00 4B"},        {"Right", "00 4D"},
    {"Home", "00 47"},      {"End", "00 4F"},         {"Insert", "00 52"},
    {"Delete", "00 53"},    {"ctrl+End", "00 75"},    {"alt+o", "00 18"},
    {"alt+z", "00 2C"},     {"alt+shift+o", "00 18"}, {"KP_Home", "00 47"},
    {"KP_Up", "00 48"},     {"KP_Left", "00 4B"},     {"KP_End", "00 4F"},
    {"KP_Insert", "00 52"}, {"KP_Delete", "00 53"},   {"KP_Enter", "0D 1C"},
    {"KP_Divide", "2F 35"}, {"KP_Multiply", "2A 09"}, {"KP_Subtract", "2D 0C"},
    {"KP_Add", "2B 0D"},    {"Num_Lock", ""},         {"KP_Home", "37 08"},
    {"KP_Up", "38 09"},     {"KP_Left", "34 05"},     {"KP_Insert", "30 0B"},
    {"KP_Delete", "2E 34"}, {"KP_Enter", "0D 1C"},    {"Num_Lock", ""},
    {"KP_Home", "00 47"},
};

// What a terminal does not send at all, as it ships: mlterm's keypad Del with Num Lock off.
bool SendsNothing(const std::string& emulator, const Press& press) {
  return emulator == "mlterm" && std::string_view(press.Key) == "KP_Delete" &&
         std::string_view(press.Pair) == "00 53";
}

std::string DemoCase(const std::string& emulator) {
  ScratchDir scratch;
  const std::string log = scratch.Path + "/keys";
  XTerminal x;
  if (!x.Start(emulator, "zev-" + emulator,
               {ZEV_BUILD_DIR "/console_demo", "--pairs", "--break-off", "--log", log},
               {"LC_ALL=C.UTF-8"}, scratch.Path)) {
    return x.Why;
  }
  std::string wrong;
  std::size_t count = 0;
  for (const Press& press : Presses) {
    if (SendsNothing(emulator, press)) continue;
    if (!x.Press(press.Key)) return std::string("xdotool could not press ") + press.Key;
    if (*press.Pair == '\0') continue;
    if (!WaitForLines(log, ++count, KeyWait)) {
      return wrong + " " + press.Key + " was never read (" + std::to_string(count - 1) + " keys)";
    }
    const std::string got = LinesOf(log)[count - 1];
    if (got != press.Pair) wrong += std::string(" ") + press.Key + " read as " + got + ";";
  }
  // Nothing more arrives behind them.
  x.Press("a");
  if (!WaitForLines(log, count + 1, KeyWait) || LinesOf(log).size() != count + 1 ||
      LinesOf(log).back() != "61 1E") {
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
  std::string title = "zev-shell-" + emulator;
  std::replace(title.begin(), title.end(), ' ', '-');
  if (!x.Start(emulator, title, {dir.Path + "/ZEV210.EXE"},
               {"LC_ALL=C.UTF-8", "COMSPEC=" + child, "RA=", "FD="}, dir.Path)) {
    return x.Why;
  }
  std::string wrong;
  std::size_t count = 0;
  for (const char* key : {"alt+o", "alt+z"}) {
    // Pressed again until the shell runs: keys typed while the title plays wait for the
    // greeting, whose wait throws them away.
    bool ran = false;
    const Clock::time_point deadline = Clock::now() + StartWait;
    while (!ran && Clock::now() < deadline) {
      if (!x.Press(key)) return std::string("xdotool could not press ") + key;
      ran = WaitForLines(marks, count + 1, std::chrono::seconds(3));
    }
    if (!ran) {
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

}  // namespace
