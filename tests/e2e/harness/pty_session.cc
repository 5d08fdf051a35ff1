/*
 * Runs a program in a pseudo-terminal, feeds what it prints to a libvterm emulator, and lets a
 * test type keys and look at the resulting screen. StartPty forks a keeper process, which forks
 * the program as its job and reports the job's pid through a pipe. No thread reads in the
 * background: the emulator moves on when a call such as WaitFor, SendKeys or ResizePty pumps the
 * terminal, and the emulator's answers go back to the program on the same path. Row texts and
 * search results are cached until new output or a resize. RunWithoutTerminal stands apart and uses
 * plain pipes instead.
 */
#include "tests/e2e/harness/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>

#include "common/utf8.h"
#include "tests/e2e/harness/vterm_cell.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The map leaves one value per name, so a later assignment replaces an inherited one instead of
// adding a second entry.
std::vector<std::string> ChildEnvironment(const PtyOptions& options) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  variables["TERM"] = "xterm-256color";
  variables["LC_ALL"] = "C.UTF-8";
  variables.erase("LINES");
  variables.erase("COLUMNS");
  variables.erase("COLORTERM");  // the tests' own terminal says what it takes
  // Applied last, so a test can override the settings above. An entry with '=' sets a variable and
  // one without removes it: "TERM=dumb" replaces the value above, "LC_ALL" drops it, and "LC_ALL="
  // leaves it set but empty.
  for (const std::string& change : options.Environment) {
    const std::size_t equals = change.find('=');
    if (equals == std::string::npos) {
      variables.erase(change);
    } else {
      variables[change.substr(0, equals)] = change.substr(equals + 1);
    }
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : variables)
    result.push_back(name + "=" + value);
  return result;
}

// Argv and Envp point into the strings of Texts and Environment, so those must not change or go
// away before execve. StartPty and RunWithoutTerminal fill this before fork, because a child
// forked from a process with several threads may find the allocator locked.
struct ExecArguments {
  std::vector<std::string> Texts;
  std::vector<std::string> Environment;
  std::vector<char*> Argv;
  std::vector<char*> Envp;
};

void PrepareExec(ExecArguments& exec, const std::string& program,
                 const std::vector<std::string>& args, const PtyOptions& options) {
  exec.Texts.push_back(program);
  exec.Texts.insert(exec.Texts.end(), args.begin(), args.end());
  exec.Environment = ChildEnvironment(options);
  // Pointers are taken once the vector is complete: growing it later could move the strings, and a
  // short string keeps its characters inside the object itself.
  for (std::string& text : exec.Texts)
    exec.Argv.push_back(text.data());
  exec.Argv.push_back(nullptr);
  for (std::string& text : exec.Environment)
    exec.Envp.push_back(text.data());
  exec.Envp.push_back(nullptr);
}

// In a forked child: everything a freshly started program expects, then the program.
[[noreturn]] void ExecProgram(const ExecArguments& exec, const PtyOptions& options) {
  // Blocked and ignored signals survive execve. Without this the program would inherit the test's
  // mask and the SIGTTOU and SIGHUP that the keeper ignores.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal = 1; signal < NSIG; ++signal)
    std::signal(signal, SIG_DFL);
  // The keeper passes these codes on, so a session's ExitCode of 126 can mean that the directory
  // could not be entered, and 127 that the program could not be executed.
  if (!options.Directory.empty() && chdir(options.Directory.c_str()) != 0) _exit(126);
  execve(exec.Argv[0], exec.Argv.data(), exec.Envp.data());
  _exit(127);
}

// The session leader in the terminal, standing in for the user's shell: starts the program as
// the foreground job, keeps it alive while stopped, and ends the way the program ended.
[[noreturn]] void RunKeeper(const ExecArguments& exec, const PtyOptions& options, int report) {
  // Once the job's group is in the foreground the keeper is in the background, where its own
  // tcsetpgrp would raise SIGTTOU and stop it. The child inherits this too, and needs it for its
  // call below.
  std::signal(SIGTTOU, SIG_IGN);  // handing the terminal to the job
  // Closing the master hangs up the terminal, which sends SIGHUP to the session leader. The keeper
  // must outlive that to report how the job ended.
  std::signal(SIGHUP, SIG_IGN);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // crash tests leave no core files behind
  const pid_t job = fork();
  if (job < 0) _exit(125);
  if (job == 0) {
    // Parent and child both set the group and the foreground, since either may run first. The
    // child needs it before the program reads the terminal, the parent before it reports a pid
    // that others use as a group id.
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    // Descriptor 3 came from dup2 and so has no close-on-exec flag; left open here it would stay
    // with the program.
    close(report);
    ExecProgram(exec, options);
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  // If this fails, the close below gives StartPty an end of file in place of a pid, and it returns
  // false.
  const ssize_t written = write(report, &job, sizeof job);
  static_cast<void>(written);
  close(report);
  int status = 0;
  for (;;) {
    // Without WUNTRACED this returns for an ended job but not for a stopped one, so the keeper
    // stays through a stop. If it left, the job's group would be orphaned, and terminal stop
    // signals no longer stop such a group.
    if (waitpid(job, &status, 0) < 0) {
      if (errno == EINTR) continue;
      _exit(124);
    }
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
      const int signal = WTERMSIG(status);
      // The keeper dies of the same signal, so Reap sees a real signal death: a job ended by
      // signal 11 gives ExitSignal 11 and ExitCode -1. The default action and the unblocking are
      // needed because the signal may be ignored here or blocked by an inherited mask. The _exit
      // is reached only if the signal did not end the keeper, and would then give 128 + 11 = 139.
      std::signal(signal, SIG_DFL);
      sigset_t only;
      sigemptyset(&only);
      sigaddset(&only, signal);
      sigprocmask(SIG_UNBLOCK, &only, nullptr);
      kill(getpid(), signal);
      _exit(128 + signal);
    }
  }
}

// Bytes written to the master reach the program as if typed at its keyboard.
int OnOutput(const char* bytes, size_t length, void* user) {
  auto* session = static_cast<PtySession*>(user);
  while (length > 0) {
    const ssize_t written = write(session->Master, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return 0;
}

// What the emulator sends back is its answers to the program's questions.
void ForwardOutput(const char* bytes, size_t length, void* user) {
  auto* session = static_cast<PtySession*>(user);
  if (!session->Answers) return;
  // A held answer is not yet counted in AnswersGiven; SendDueAnswers counts it when it is written.
  if (session->AnswerDelay.count() > 0) {
    session->HeldAnswers.emplace_back(Clock::now() + session->AnswerDelay,
                                      std::string(bytes, length));
    return;
  }
  OnOutput(bytes, length, user);
  ++session->AnswersGiven;
}

// The delay is fixed for a session, so the queue is in order of due time and looking at the front
// is enough. This runs from Pump, so an answer due after 50 ms leaves at the first pump after that
// moment, not by itself.
void SendDueAnswers(PtySession& session) {
  while (!session.HeldAnswers.empty() && session.HeldAnswers.front().first <= Clock::now()) {
    const std::string answer = std::move(session.HeldAnswers.front().second);
    session.HeldAnswers.erase(session.HeldAnswers.begin());
    OnOutput(answer.data(), answer.size(), &session);
    ++session.AnswersGiven;
  }
}

// Counts changes, not requests: a program that switches to the alternate screen twice in a row
// adds one entry. libvterm keeps a new property value only if this returns nonzero.
int OnTermProp(VTermProp property, VTermValue* value, void* user) {
  auto* session = static_cast<PtySession*>(user);
  if (property == VTERM_PROP_ALTSCREEN) {
    if (value->boolean && !session->AltScreen) ++session->AltScreenEntries;
    if (!value->boolean && session->AltScreen) ++session->AltScreenExits;
    session->AltScreen = value->boolean;
  } else if (property == VTERM_PROP_CURSORVISIBLE) {
    session->CursorVisible = value->boolean;
  }
  return 1;
}

// The slots go by position, and the fourth is the one for terminal properties. libvterm keeps the
// pointer, so the table must outlive every emulator.
const VTermScreenCallbacks ScreenCallbacks = {
    nullptr, nullptr, nullptr, OnTermProp, nullptr, nullptr, nullptr, nullptr,
};

// Both caches derive from the same screen and must be dropped together, or FindText would report
// places that no longer match the rows.
void ForgetScreenText(const PtySession& session) {
  session.RowCache.clear();
  session.Found.clear();
}

// Reads what output there is within the timeout into the emulator.
void Pump(PtySession& session, int timeoutMs) {
  // Due answers go first, so that the program's reaction may already be caught by the read below.
  if (session.Master >= 0) SendDueAnswers(session);
  const std::string got = ReadPtyOutput(session, timeoutMs);
  if (got.empty()) return;
  // The raw bytes are kept as well, since ReplayOutput rebuilds earlier screens from them. Feeding
  // the emulator may call ForwardOutput and OnTermProp before it returns.
  session.Output += got;
  vterm_input_write(session.Term, got.data(), got.size());
  ForgetScreenText(session);
}

// True once the keeper has ended, also on later calls. Keeper becomes -1 so that a pid the system
// may reuse is never waited for or killed again. With WNOHANG a running keeper makes waitpid
// return 0, hence false.
bool Reap(PtySession& session, int options) {
  if (session.Keeper < 0) return session.Exited;
  int status = 0;
  const pid_t done = waitpid(session.Keeper, &status, options);
  if (done != session.Keeper) return false;
  session.Keeper = -1;
  session.Exited = true;
  if (WIFEXITED(status)) {
    session.ExitCode = WEXITSTATUS(status);
    session.ExitSignal = 0;
  } else if (WIFSIGNALED(status)) {
    session.ExitCode = -1;
    session.ExitSignal = WTERMSIG(status);
  }
  return true;
}

// The rows are read from the emulator again only after new output: a wait checks its
// condition far more often than the screen changes, and on a busy machine the checks of many
// sessions side by side would take the time their programs need.
const std::string& WholeRowText(const PtySession& session, int row) {
  static const std::string none;
  if (row < 0 || row >= session.Rows) return none;
  // An empty cache is the sign that the screen changed, and all rows are then read at once. The
  // returned reference holds until the next output or resize.
  if (session.RowCache.size() != static_cast<std::size_t>(session.Rows)) {
    session.RowCache.assign(static_cast<std::size_t>(session.Rows), std::string());
    for (int y = 0; y < session.Rows; ++y) {
      std::string& text = session.RowCache[static_cast<std::size_t>(y)];
      for (int column = 0; column < session.Columns; ++column) {
        AppendUtf8(text, CellAt(session, column, y).Character);
      }
    }
  }
  return session.RowCache[static_cast<std::size_t>(row)];
}

// Compares field by field, so padding does not count, and neither do the separately stored line
// speeds.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Reads once per call, because the pipe is blocking and poll has vouched for one read only. End of
// file or an error clears open; an interrupted read leaves it set for another try.
void ReadAvailable(int fd, std::string& into, bool& open) {
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<std::size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    open = false;
  }
}

}  // namespace

PtySession::~PtySession() {
  StopPty(*this);
}

// Waits up to timeoutMs for the first output, then reads until the queue is empty. With a
// mergeWindow it waits that long again after each emptying: at 2 ms, output that follows after 1
// ms joins the same result. readyAt is set only if poll reported something.
std::string ReadPtyOutput(PtySession& session, int timeoutMs, std::chrono::nanoseconds mergeWindow,
                          std::chrono::steady_clock::time_point* readyAt) {
  std::string output;
  if (session.Master < 0 || session.OutputEnded) {
    // The time is still spent when nothing can be read, or WaitFor would spin while it waits for
    // the program to exit.
    if (timeoutMs > 0) poll(nullptr, 0, timeoutMs);
    return output;
  }
  pollfd ready{session.Master, POLLIN, 0};
  if (poll(&ready, 1, timeoutMs) <= 0) return output;
  if (readyAt != nullptr) *readyAt = std::chrono::steady_clock::now();
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(session.Master, buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) {
      if (mergeWindow.count() <= 0) return output;
      pollfd more{session.Master, POLLIN, 0};
      const timespec window{0, static_cast<long>(mergeWindow.count())};
      if (ppoll(&more, 1, &window, nullptr) > 0) continue;
      return output;
    }
    session.OutputEnded = true;  // EIO: no one holds the terminal's other side any more
    return output;
  }
}

// A session can be started again: the previous run is stopped and its results cleared first. On
// false, whatever the session already holds is released by StopPty or the destructor.
bool StartPty(PtySession& session, const std::string& program, const std::vector<std::string>& args,
              const PtyOptions& options) {
  StopPty(session);
  session.Exited = false;
  session.ExitCode = -1;
  session.ExitSignal = 0;
  session.AltScreen = false;
  session.CursorVisible = true;
  session.AltScreenEntries = session.AltScreenExits = 0;
  session.Job = -1;
  session.OutputEnded = false;
  session.Output.clear();
  session.AnswersGiven = 0;
  session.Answers = options.Answers;
  session.AnswerDelay = options.AnswerDelay;
  session.HeldAnswers.clear();
  ExecArguments exec;
  PrepareExec(exec, program, args, options);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.Columns);
  size.ws_row = static_cast<unsigned short>(options.Rows);
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return false;
  // Taken before the fork, so the program cannot have changed the modes yet; ModesAsAtStart
  // compares against this.
  tcgetattr(master, &session.ModesAtStart);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    close(master);
    close(slave);
    return false;
  }
  const pid_t keeper = fork();
  if (keeper < 0) {
    for (const int fd : {master, slave, report[0], report[1]})
      close(fd);
    return false;
  }
  if (keeper == 0) {
    close(master);
    close(report[0]);
    // Starts a new session with the slave as controlling terminal and as standard input, output
    // and error, which is what makes job control in RunKeeper work.
    if (login_tty(slave) != 0) _exit(123);
    // Nothing else of the test's goes with the program: another session's terminal, started
    // by another thread, would otherwise be held open by this program for as long as it runs.
    if (dup2(report[1], 3) != 3) _exit(123);
    close_range(4, ~0U, 0);
    RunKeeper(exec, options, 3);
  }
  close(slave);
  // With its own copy open, the parent would never see the end of file if the keeper died before
  // reporting.
  close(report[1]);
  pid_t job = -1;
  const ssize_t got = read(report[0], &job, sizeof job);
  close(report[0]);
  session.Keeper = keeper;
  session.Master = master;
  // ReadPtyOutput relies on EAGAIN to know that the queue is empty; a blocking master would hang
  // it there.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  session.Columns = options.Columns;
  session.Rows = options.Rows;
  session.Term = vterm_new(options.Rows, options.Columns);
  vterm_set_utf8(session.Term, options.Utf8 ? 1 : 0);
  vterm_output_set_callback(session.Term, ForwardOutput, &session);
  VTermScreen* screen = vterm_obtain_screen(session.Term);
  vterm_screen_set_callbacks(screen, &ScreenCallbacks, &session);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  // Checked after the emulator is set up, so even a failed start leaves a session whose screen can
  // be read and which StopPty can clean up.
  if (got != sizeof job) return false;
  session.Job = job;
  return true;
}

// Continues after a partial write: of 5 bytes with 3 taken, the last 2 go next. Since it may pump,
// the screen can change during the call. Errors other than the two retried ones end it silently.
void SendKeys(PtySession& session, std::string_view bytes) {
  if (session.Master < 0) return;
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = write(session.Master, at, left);
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
      Pump(session, 10);  // the program may be waiting for us to read before it reads
      continue;
    }
    if (written <= 0) return;
    at += written;
    left -= static_cast<std::size_t>(written);
  }
}

// The condition is checked before the deadline, so a zero timeout still gives one check. Output
// ends a wait early; the cap of 20 ms is for conditions that change without output, such as the
// exit checked by Reap.
bool WaitFor(PtySession& session, const std::function<bool()>& condition,
             std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    Pump(session, 0);
    if (condition()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    Pump(session, static_cast<int>(std::min<long long>(left.count(), 20)));
  }
}

bool WaitForText(PtySession& session, std::string_view text, std::chrono::milliseconds timeout) {
  int column = 0;
  int row = 0;
  return WaitFor(
      session, [&] { return FindText(session, text, column, row); }, timeout);
}

// Without an emulator, or outside the screen, the result is a default cell. An empty cell reads as
// a blank, which keeps the columns of a row text in place; combining marks after the first code
// point are left out.
PtyCell CellAt(const PtySession& session, int column, int row) {
  PtyCell result;
  if (session.Term == nullptr) return result;
  VTermScreen* screen = vterm_obtain_screen(session.Term);
  VTermScreenCell cell{};
  if (!vterm_screen_get_cell(screen, VTermPos{row, column}, &cell)) return result;
  result.Character = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  result.Foreground = PcColour(cell.fg, true);
  result.Background = PcColour(cell.bg, false);
  result.Bold = cell.attrs.bold;
  result.Blink = cell.attrs.blink;
  result.Reverse = cell.attrs.reverse;
  return result;
}

std::string RowText(const PtySession& session, int row) {
  std::string text = WholeRowText(session, row);
  const std::size_t end = text.find_last_not_of(' ');
  // For "ab  " the last non-blank is at 1, so erasing starts at 2; a row of blanks becomes empty.
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::string ScreenText(const PtySession& session) {
  std::string text;
  for (int row = 0; row < session.Rows; ++row)
    text += RowText(session, row) + "\n";
  return text;
}

// Finds the topmost match, and the leftmost within its row; text that runs over a row's end is not
// found. On a miss row is set to a negative value.
bool FindText(const PtySession& session, std::string_view text, int& column, int& row) {
  const auto known = session.Found.find(text);
  if (known != session.Found.end()) {
    column = known->second.Column;
    row = known->second.Row;
    return row >= 0;
  }
  PtySession::Place place;
  for (int y = 0; y < session.Rows && place.Row < 0; ++y) {
    const std::string& line = WholeRowText(session, y);  // text may end in blanks
    const std::size_t at = line.find(text);
    if (at == std::string::npos) continue;
    place.Column = 0;
    for (std::size_t i = 0; i < at; ++i) {
      // Counts characters, not bytes, by skipping UTF-8 continuation bytes. In "é ok" the match
      // for "ok" is at byte 3, but é takes two bytes, so the column is 2.
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++place.Column;
    }
    place.Row = y;
  }
  // Misses are stored too, so repeated checks in a wait cost one lookup until the screen changes.
  session.Found.emplace(std::string(text), place);
  column = place.Column;
  row = place.Row;
  return place.Row >= 0;
}

void CursorAt(const PtySession& session, int& column, int& row) {
  VTermPos position{0, 0};
  if (session.Term != nullptr) {
    vterm_state_get_cursorpos(vterm_obtain_state(session.Term), &position);
  }
  column = position.col;
  row = position.row;
}

// Shows the screen as it was after the first bytes of the output; a count beyond the end means all
// of it. The replay has no process and no output callback, so questions in the recorded output are
// not answered again.
void ReplayOutput(const PtySession& session, std::size_t bytes, PtySession& replay) {
  StopPty(replay);
  replay.Rows = session.Rows;
  replay.Columns = session.Columns;
  replay.Term = vterm_new(session.Rows, session.Columns);
  vterm_set_utf8(replay.Term, 1);
  VTermScreen* screen = vterm_obtain_screen(replay.Term);
  vterm_screen_set_callbacks(screen, &ScreenCallbacks, &replay);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  const std::size_t length = std::min(bytes, session.Output.size());
  vterm_input_write(replay.Term, session.Output.data(), length);
}

bool AnswersHeld(const PtySession& session) {
  return !session.HeldAnswers.empty();
}

void ResizePty(PtySession& session, int columns, int rows) {
  if (session.Master < 0) return;
  // Output already waiting was drawn for the old size and must reach the emulator before it
  // changes. The emulator is then resized before the kernel is told, so the program's redraw meets
  // the new size.
  Pump(session, 0);
  vterm_set_size(session.Term, rows, columns);
  ForgetScreenText(session);
  session.Columns = columns;
  session.Rows = rows;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(session.Master, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the foreground job
}

void SignalPty(PtySession& session, int signal) {
  // The negative pid addresses the job's whole process group. The check matters: with Job at -1
  // the call would go to process 1.
  if (session.Job > 0) kill(-session.Job, signal);
}

// The keeper and the emulator stay, so WaitForExit and the screen functions still work afterwards.
// OutputEnded keeps anyone from waiting for more output.
void HangUpPty(PtySession& session) {
  if (session.Master < 0) return;
  close(session.Master);
  session.Master = -1;
  session.OutputEnded = true;
}

bool PtyProgramStopped(const PtySession& session) {
  if (session.Job <= 0) return false;
  std::ifstream stat("/proc/" + std::to_string(session.Job) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t paren = line.rfind(')');  // the name may hold blanks and parentheses
  // The state letter follows the last parenthesis and a blank: in "42 (a) b) T 1" the last ')' is
  // found, and two places on stands T, for stopped by a signal.
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'T';
}

bool PtyProgramWaitsForKey(const PtySession& session) {
  if (session.Job <= 0) return false;
  // The system call the main thread sleeps in and its arguments, in hexadecimal after the first.
  std::ifstream call("/proc/" + std::to_string(session.Job) + "/syscall");
  long number = -1;
  std::string fds;
  std::string count;
  std::string timeout;
  if (!(call >> number >> fds >> count >> timeout)) return false;
  // The third argument of ppoll is a pointer to the timeout, and null means wait forever. That of
  // poll is a number of milliseconds: 0xffffffff becomes -1 as an int, and a negative value means
  // forever. For a running process the file holds a word instead of a number, so the read above
  // fails and the answer is false.
  if (number == SYS_ppoll) return std::stoull(timeout, nullptr, 16) == 0;
  if (number == SYS_poll) return static_cast<int>(std::stoull(timeout, nullptr, 16)) < 0;
  return false;
}

// The condition itself collects the exit status through Reap. Exit and the remaining output share
// one deadline, and running out of time in the second part still gives true.
bool WaitForExit(PtySession& session, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  if (!WaitFor(
          session, [&] { return Reap(session, WNOHANG); }, timeout))
    return false;
  // Whatever the program wrote last may still be in the terminal's queue; a process it left
  // behind may keep the terminal open, so this too ends at the deadline.
  while (!session.OutputEnded && session.Master >= 0 && Clock::now() < deadline) {
    Pump(session, 20);
  }
  return true;
}

// On Linux the master reports the modes of the terminal the program sees. After HangUpPty there is
// nothing to ask, so the result is false.
bool ModesAsAtStart(const PtySession& session) {
  termios now{};
  if (session.Master < 0 || tcgetattr(session.Master, &now) != 0) return false;
  return SameModes(now, session.ModesAtStart);
}

bool TerminalRestored(const PtySession& session) {
  return !session.AltScreen && session.CursorVisible && ModesAsAtStart(session);
}

void SetStartModes(PtySession& session) {
  if (session.Master >= 0) tcsetattr(session.Master, TCSANOW, &session.ModesAtStart);
}

// The job has its own process group, so killing the keeper alone would leave it running. Reap may
// block here because SIGKILL cannot be ignored. A second call does nothing, and Output and the
// exit results stay readable until the next start.
void StopPty(PtySession& session) {
  if (session.Keeper > 0) {
    if (session.Job > 0) kill(-session.Job, SIGKILL);
    kill(session.Keeper, SIGKILL);
    Reap(session, 0);
  }
  if (session.Term != nullptr) {
    vterm_free(session.Term);
    ForgetScreenText(session);
    session.Term = nullptr;
  }
  if (session.Master >= 0) {
    close(session.Master);
    session.Master = -1;
  }
}

// Finished stays false if a pipe could not be made or the time ran out; output read up to then is
// kept. Both pipes are read side by side, since a program blocked on a full error pipe would never
// finish its standard output.
PlainRun RunWithoutTerminal(const std::string& program, const std::vector<std::string>& args,
                            const PtyOptions& options, std::chrono::milliseconds timeout) {
  PlainRun run;
  ExecArguments exec;
  PrepareExec(exec, program, args, options);
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return run;
  }
  const pid_t child = fork();
  if (child == 0) {
    setsid();  // no controlling terminal either
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    ExecProgram(exec, options);
  }
  // End of file comes only when no writer is left, so the parent's copies must go.
  close(out[1]);
  close(err[1]);
  bool outOpen = true;
  bool errOpen = true;
  const Clock::time_point deadline = Clock::now() + timeout;
  while ((outOpen || errOpen) && Clock::now() < deadline) {
    // poll skips a negative descriptor and reports no events for it, so a closed stream does not
    // wake the loop over and over.
    pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    if (poll(fds, 2, 20) <= 0) continue;
    if (fds[0].revents) ReadAvailable(out[0], run.StandardOutput, outOpen);
    if (fds[1].revents) ReadAvailable(err[0], run.StandardError, errOpen);
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  pid_t done = 0;
  // A program may close its outputs and run on, so the exit is awaited separately, up to the same
  // deadline.
  while ((done = waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
    poll(nullptr, 0, 10);
  }
  if (done != child) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return run;
  }
  run.Finished = true;
  if (WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.ExitSignal = WTERMSIG(status);
  return run;
}
