#pragma once
// A terminal emulator as Debian ships it, on a virtual X display of its own (Xvfb), its keys
// pressed as X key events (xdotool, after focusing its window). Used by the real-terminal tests
// and by tools/terminal_table.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// The emulators the kit is tried in, by the name of their program (and "xterm as vt220" for an
// xterm that tells its programs another TERM).
extern const std::vector<std::string> KnownEmulators;

// The program is in /usr/bin, /bin or /usr/local/bin; for an emulator, the one it is run as.
bool ProgramInstalled(const std::string& program);
bool EmulatorInstalled(const std::string& emulator);

// argv that starts the emulator at 80 x rows where it takes a size, running program.
std::vector<std::string> EmulatorCommand(const std::string& emulator, const std::string& title,
                                         const std::vector<std::string>& program, int rows = 25);

struct XTerminal {
  pid_t Server = -1;
  pid_t Terminal = -1;
  std::string Display;
  std::string Window;
  std::string Why;  // what failed, when a call returned false
  int Rows = 25;    // the size the terminal is asked to open at, where it takes one

  XTerminal() = default;
  XTerminal(const XTerminal&) = delete;
  XTerminal& operator=(const XTerminal&) = delete;
  ~XTerminal();

  // A display, the emulator on it running the program, its window found and focused.
  bool Start(const std::string& emulator, const std::vector<std::string>& program,
             const std::vector<std::string>& environment, const std::string& directory);
  bool Press(const std::string& key) const;  // as xdotool names it
  // What xdotool prints, with the command's success.
  bool Xdotool(const std::vector<std::string>& args, std::string* output = nullptr) const;
};

// The whole lines (each ended by a newline) of a file a program in the terminal writes, such as
// the console demo's key log: none while it does not exist.
std::vector<std::string> WholeLines(const std::string& path);
bool WaitForWholeLines(const std::string& path, std::size_t count,
                       std::chrono::milliseconds within);
// Presses key again each time wait passes without path holding count whole lines, until it
// does or within has passed; whether it does.
bool PressUntilLines(const XTerminal& x, const std::string& key, const std::string& path,
                     std::size_t count, std::chrono::milliseconds wait,
                     std::chrono::milliseconds within);

// Runs argv with the environment changes ("NAME=value", or "NAME" to drop it) in directory, in a
// process group of its own; the child's pid.
pid_t SpawnProgram(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, const std::string& directory = "",
                   int outputTo = -1);
// Waits for the child; true when it exited with 0. Killed after within.
bool FinishProgram(pid_t child, std::chrono::seconds within = std::chrono::seconds(30));
