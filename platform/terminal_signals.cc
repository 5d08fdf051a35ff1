// Signals while the terminal is open. Handlers only note the signal and wake the main thread
// through a pipe; the main thread serves them between waits, where ncurses may be used and
// the program may end. Crash signals cannot wait: their handler restores the terminal itself.
#include <curses.h>
#include <fcntl.h>
#include <signal.h>
#include <term.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host.h"
#include "platform/keyboard_buffer.h"
#include "platform/program_exit.h"
#include "platform/terminal_state.h"

namespace {

int WakePipe[2] = {-1, -1};

// Lock-free atomics: safe in a handler, and the handler may run on the tick thread.
std::atomic<bool> ResizeNoted{false};
std::atomic<bool> StopNoted{false};
std::atomic<bool> ContinueNoted{false};
std::atomic<bool> InterruptNoted{false};
std::atomic<int> EndNoted{0};  // the signal number of SIGTERM, SIGHUP or SIGQUIT
std::atomic<bool> ChildRuns{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void ForgetNotes() {
  ResizeNoted = StopNoted = ContinueNoted = InterruptNoted = ChildRuns = false;
  EndNoted = 0;
}

constexpr int NotedSignals[] = {SIGWINCH, SIGTSTP, SIGCONT, SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Written by the crash handler; filled in while the terminal opens.
char RestoreSequence[256];
std::size_t RestoreLength = 0;
alignas(16) char CrashStack[64 * 1024];

void Wake() {
  if (WakePipe[1] < 0) return;
  const char byte = 0;
  const ssize_t written = write(WakePipe[1], &byte, 1);
  static_cast<void>(written);  // a full pipe already wakes the main thread
}

void NoteSignal(int signal) {
  const int savedErrno = errno;
  switch (signal) {
    case SIGWINCH:
      ResizeNoted = true;
      break;
    case SIGCONT:
      ContinueNoted = true;
      break;
    case SIGTSTP:
      if (!ChildRuns) StopNoted = true;
      break;
    case SIGINT:
      if (!ChildRuns) InterruptNoted = true;
      break;
    case SIGQUIT:
      if (!ChildRuns) EndNoted = signal;
      break;
    default:
      EndNoted = signal;
      break;
  }
  Wake();
  errno = savedErrno;
}

void OnCrash(int signal) {
  EmergencyRestore();
  // The handler was reset on entry: the raised signal ends the program the usual way once
  // this returns (or, for a fault, when the faulting instruction runs again).
  raise(signal);
}

void SetHandler(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void AppendCapability(const char* name) {
  const char* text = tigetstr(name);
  if (text == nullptr || text == reinterpret_cast<char*>(-1)) return;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {  // a padding delay, meaningless without tputs
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    if (RestoreLength < sizeof RestoreSequence) RestoreSequence[RestoreLength++] = *p;
  }
}

void StopForSuspend() {
  std::lock_guard<std::mutex> lock(Terminal.Lock);
  if (!Terminal.Open || Terminal.Suspended) return;
  endwin();  // modes, cursor and main screen back to the shell
  SetHandler(SIGTSTP, SIG_DFL, 0);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  SetHandler(SIGTSTP, NoteSignal, SA_RESTART);
  ContinueNoted = false;
  ResizeAndRedraw();  // the first refresh after endwin takes the terminal again
}

// After a resize, or a stop that was not ours (SIGSTOP): the shell may have set its own modes
// meanwhile, and the picture may be gone.
void ServeResizeOrContinue(bool continued) {
  std::lock_guard<std::mutex> lock(Terminal.Lock);
  if (!Terminal.Open || Terminal.Suspended) return;
  if (continued) reset_prog_mode();
  ResizeAndRedraw();
}

}  // namespace

void InstallSignalHandlers() {
  if (WakePipe[0] < 0 && pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    WakePipe[0] = WakePipe[1] = -1;
  }
  ForgetNotes();
  for (int signal : NotedSignals)
    SetHandler(signal, NoteSignal, SA_RESTART);
  stack_t stack{};
  stack.ss_sp = CrashStack;
  stack.ss_size = sizeof CrashStack;
  sigaltstack(&stack, nullptr);  // a stack overflow still gets the terminal back
  for (int signal : CrashSignals)
    SetHandler(signal, OnCrash, SA_RESETHAND | SA_ONSTACK);
}

void RemoveSignalHandlers() {
  for (int signal : NotedSignals)
    SetHandler(signal, SIG_DFL, 0);
  for (int signal : CrashSignals)
    SetHandler(signal, SIG_DFL, 0);
  ForgetNotes();
}

void SetChildSignals(bool childRuns) {
  ChildRuns = childRuns;
}

int SignalWakeDescriptor() {
  return WakePipe[0];
}

void ServeSignals() {
  if (WakePipe[0] >= 0) {
    char drain[64];
    while (read(WakePipe[0], drain, sizeof drain) > 0) {
    }
  }
  if (Terminal.Suspended) return;  // served once the child has ended
  if (const int signal = EndNoted.exchange(0); signal != 0) {
    throw ProgramExit{128 + signal, signal, {}};
  }
  if (InterruptNoted.exchange(false)) {
    if (Host.BreakCheck) throw ProgramExit{128 + SIGINT, SIGINT, {}};
    PushKey(0x03, 0x2E);
  }
  if (StopNoted.exchange(false)) {
    StopForSuspend();
  }
  const bool resized = ResizeNoted.exchange(false);
  const bool continued = ContinueNoted.exchange(false);
  if (resized || continued) ServeResizeOrContinue(continued);
}

void PrepareEmergencyRestore() {
  RestoreLength = 0;
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmkx");
  AppendCapability("rmcup");
}

void EmergencyRestore() {
  if (!Terminal.Open.load(std::memory_order_relaxed)) return;
  std::size_t done = 0;
  while (done < RestoreLength) {
    const ssize_t written = write(STDOUT_FILENO, RestoreSequence + done, RestoreLength - done);
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  if (Terminal.HaveStartModes) tcsetattr(STDIN_FILENO, TCSANOW, &Terminal.StartModes);
}
