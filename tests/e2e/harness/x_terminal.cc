/*
 * Runs a terminal emulator on a private Xvfb display, types into it through xdotool and follows
 * the program inside by the lines it writes to a file. Start has to come first: it brings up the
 * display, then the emulator as its client, then finds and focuses the window, each step using
 * what the one before stored in the XTerminal. The emulator and xdotool are started by
 * SpawnProgram and reaped by FinishProgram, while Xvfb has a fork of its own because it must keep
 * descriptor 3 open. The destructor ends the two long-lived processes in the reverse order of
 * their start.
 */
#include "tests/e2e/harness/x_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A busy machine may take its time to start a display and a terminal.
constexpr auto StartWait = std::chrono::seconds(60);

// The terminal's program, as the emulator is given it: its words after the flag, or one line
// that the emulator splits as a shell would.
std::string ShellQuoted(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += '\'';
    // Nothing is special to a shell between single quotes but the quote itself, so that one closes
    // the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty word
    // still gives '' and so stays an argument.
    for (const char c : word)
      line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

std::string ProgramOf(const std::string& emulator) {
  if (emulator.rfind("xterm as ", 0) == 0) return "xterm";
  return emulator;
}

}  // namespace

const std::vector<std::string> KnownEmulators = {
    "xterm",          "urxvt",       "st",         "mlterm",         "kitty",          "alacritty",
    "xfce4-terminal", "lxterminal",  "terminator", "konsole",        "gnome-terminal", "qterminal",
    "sakura",         "terminology", "zutty",      "cool-retro-term"};

bool ProgramInstalled(const std::string& program) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    if (access((dir + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

bool EmulatorInstalled(const std::string& emulator) {
  return ProgramInstalled(ProgramOf(emulator));
}

std::vector<std::string> EmulatorCommand(const std::string& emulator, const std::string& title,
                                         const std::vector<std::string>& program, int rows) {
  const std::string size = std::string("80x").append(std::to_string(rows));
  // For emulators that take the program as separate arguments: its words follow the flag unchanged
  // and need no quoting. The others get the quoted line as one argument.
  const auto rest = [&](std::vector<std::string> head) {
    head.insert(head.end(), program.begin(), program.end());
    return head;
  };
  const std::string line = ShellQuoted(program);
  if (emulator.rfind("xterm as ", 0) == 0) {
    // The prefix is 9 characters long, so "xterm as vt220" passes vt220 to -tn, which sets the
    // TERM xterm gives its program.
    return rest({"xterm", "-tn", emulator.substr(9), "-title", title, "-geometry", size, "-e"});
  }
  if (emulator == "xterm" || emulator == "urxvt")
    return rest({emulator, "-title", title, "-geometry", size, "-e"});
  if (emulator == "st") return rest({"st", "-t", title, "-g", size, "-e"});
  if (emulator == "mlterm") return rest({"mlterm", "-T", title, "-g", size, "-e"});
  if (emulator == "kitty") {
    return rest({"kitty", "--title", title, "-o", "initial_window_width=80c", "-o",
                 "initial_window_height=" + std::to_string(rows) + "c", "-o",
                 "remember_window_size=no"});
  }
  if (emulator == "alacritty") {
    return rest({"alacritty", "--title", title, "-o", "window.dimensions.columns=80", "-o",
                 "window.dimensions.lines=" + std::to_string(rows), "-e"});
  }
  if (emulator == "xfce4-terminal") {
    return rest({"xfce4-terminal", "--disable-server", "--title", title, "--geometry", size, "-x"});
  }
  if (emulator == "lxterminal")
    return {"lxterminal", "-t", title, "--geometry=" + size, "-e", line};
  if (emulator == "terminator") return rest({"terminator", "-u", "-T", title, "-x"});
  if (emulator == "konsole") return rest({"konsole", "--nofork", "-p", "tabtitle=" + title, "-e"});
  if (emulator == "gnome-terminal")
    return rest({"dbus-run-session", "--", "gnome-terminal", "--wait", "--"});
  if (emulator == "qterminal") return {"qterminal", "-e", line};
  if (emulator == "sakura")
    return {"sakura", "-t", title, "-c", "80", "-r", std::to_string(rows), "-x", line};
  if (emulator == "terminology") return {"terminology", "-T", title, "-g", size, "-e", line};
  if (emulator == "zutty") return rest({"zutty", "-title", title, "-geometry", size, "-e"});
  if (emulator == "cool-retro-term") return rest({"cool-retro-term", "-T", title, "-e"});
  return rest({emulator, "-e"});
}

pid_t SpawnProgram(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, const std::string& directory,
                   int outputTo) {
  // execvp wants writable char pointers, so the words are copied first. The pointers lead into
  // these copies, which must not change or grow once they are taken.
  std::vector<std::string> texts = argv;
  std::vector<char*> args;
  for (std::string& text : texts)
    args.push_back(text.data());
  args.push_back(nullptr);
  const pid_t child = fork();
  // The parent leaves here with the pid, or with -1 when the fork failed; what follows runs in the
  // child, which leaves by exec or _exit and so never returns into the caller's code.
  if (child != 0) return child;
  for (const std::string& setting : environment) {
    // Split at the first equals sign, so a value may hold more of them: "A=b=c" sets A to "b=c".
    // Entries apply in order, and a later one for the same name wins.
    const std::size_t equals = setting.find('=');
    if (equals == std::string::npos) {
      unsetenv(setting.c_str());
    } else {
      setenv(setting.substr(0, equals).c_str(), setting.c_str() + equals + 1, 1);
    }
  }
  if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(outputTo >= 0 ? outputTo : null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  // Its own process group, so that ending it ends what it started.
  setpgid(0, 0);
  // Runs after the dup2 calls, since it closes the originals too. A pipe end left open in the
  // child would keep the reader from seeing the end of the output.
  close_range(3, ~0U, 0);
  execvp(args[0], args.data());
  _exit(127);
}

bool FinishProgram(pid_t child, std::chrono::seconds within) {
  const Clock::time_point deadline = Clock::now() + within;
  int status = 0;
  // With WNOHANG, 0 means the child is still running, so the loop looks again every 10 ms until it
  // ends or the deadline passes.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      // The group takes in what the child started; the second kill reaches a child that has not
      // yet got to its setpgid. The blocking waitpid then reaps it, so no zombie stays.
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

XTerminal::~XTerminal() {
  for (const pid_t process : {Terminal, Server}) {
    // A pid of -1 was never started. Negated for kill, it would name process 1, and 0 would name
    // the caller's own group.
    if (process <= 0) continue;
    kill(-process, SIGTERM);
    if (!FinishProgram(process, std::chrono::seconds(5))) continue;
    kill(-process, SIGKILL);  // what it started and left behind
  }
}

namespace {

// Xvfb picks a free display and says which on the descriptor it is given.
bool StartDisplay(XTerminal& x) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    dup2(pipeFds[1], 3);  // dup2 clears close-on-exec on the copy
    close_range(4, ~0U, 0);
    setpgid(0, 0);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's copy of the write end closed, read returns 0 as soon as Xvfb is gone, and
  // the loop stops without waiting out StartWait.
  close(pipeFds[1]);
  // Stored before the display is known to work, so the destructor also ends a server whose start
  // failed.
  x.Server = child;
  std::string number;
  pollfd ready{pipeFds[0], POLLIN, 0};
  const Clock::time_point deadline = Clock::now() + StartWait;
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    // Short polls let the loop check its deadline while Xvfb says nothing. The number counts as
    // complete once its newline is there: "12\n" gives the display ":12".
    if (poll(&ready, 1, 100) <= 0) continue;
    char c = 0;
    if (read(pipeFds[0], &c, 1) != 1) break;
    number += c;
  }
  close(pipeFds[0]);
  if (number.find('\n') == std::string::npos) {
    x.Why = "no display";
    return false;
  }
  x.Display = std::string(":").append(number, 0, number.find('\n'));
  return true;
}

}  // namespace

bool XTerminal::Xdotool(const std::vector<std::string>& args, std::string* output) const {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t child = SpawnProgram(argv, {"DISPLAY=" + Display}, "", pipeFds[1]);
  // Must be closed before the read loop, which ends when the last write end is closed. Reading to
  // the end before waiting also keeps xdotool from blocking on a full pipe.
  close(pipeFds[1]);
  std::string text;
  char buffer[256];
  ssize_t got = 0;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  close(pipeFds[0]);
  if (output != nullptr) *output = text;
  return FinishProgram(child);
}

bool XTerminal::Start(const std::string& emulator, const std::vector<std::string>& program,
                      const std::vector<std::string>& environment, const std::string& directory) {
  if (!StartDisplay(*this)) return false;
  std::vector<std::string> settings = {"DISPLAY=" + Display};
  settings.insert(settings.end(), environment.begin(), environment.end());
  // Some emulators start their program in a directory of their own (cool-retro-term in
  // HOME): the program changes into its directory first, as an operator would.
  std::vector<std::string> inDirectory = program;
  if (!directory.empty()) {
    // After the script, sh takes the next word as $0 and the rest as "$@", so the directory and
    // the program's words need no quoting inside the script. exec puts the program in the shell's
    // place.
    inDirectory = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", directory};
    inDirectory.insert(inDirectory.end(), program.begin(), program.end());
  }
  Terminal = SpawnProgram(EmulatorCommand(emulator, "zev-terminal", inDirectory, Rows), settings,
                          directory);
  // The display holds this terminal alone: its first visible window is the one. Some
  // emulators name it their own way.
  std::string found;
  // The name is a pattern, and "." matches a title of at least one character; --sync makes xdotool
  // wait until such a window turns up.
  if (!Xdotool({"search", "--sync", "--onlyvisible", "--limit", "1", "--name", "."}, &found) ||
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

bool XTerminal::Press(const std::string& key) const {
  // No window is named, so the key goes to the one with the focus, which is why Start does not
  // succeed before windowfocus has.
  return Xdotool({"key", key});
}

std::vector<std::string> WholeLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  // Text behind the last newline is left out, so a line still being written does not count: "a\nb"
  // gives just "a". A file that cannot be opened reads as empty text and gives no lines.
  for (std::size_t at = 0, end = 0; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

bool WaitForWholeLines(const std::string& path, std::size_t count,
                       std::chrono::milliseconds within) {
  const Clock::time_point deadline = Clock::now() + within;
  // The file is read afresh every 20 ms and looked at before the deadline is, so even a wait of
  // zero gets one look. More lines than count also satisfy it.
  while (WholeLines(path).size() < count) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool PressUntilLines(const XTerminal& x, const std::string& key, const std::string& path,
                     std::size_t count, std::chrono::milliseconds wait,
                     std::chrono::milliseconds within) {
  const Clock::time_point deadline = Clock::now() + within;
  // The deadline is checked before each press, so the last round may run past it by about one
  // wait. A key that arrives late can be logged along with its repeat, leaving more than count
  // lines in the file.
  while (Clock::now() < deadline) {
    if (x.Press(key) && WaitForWholeLines(path, count, wait)) return true;
  }
  return false;
}
