// Signals while the terminal is open. The noted ones are blocked in every thread and read from
// a signalfd by the main thread between waits, where ncurses may be used and the program may
// end; no handler runs at an arbitrary moment, and none can be lost by a runtime that defers
// handlers (ThreadSanitizer drops some under load). Crash signals cannot wait: their handler
// restores the terminal itself.
#include <curses.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <term.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/dos/break_flag.h"
#include "platform/dos/dos_scratch.h"
#include "platform/dos/program_exit.h"
#include "platform/host/terminal_state.h"
#include "platform/pc/keyboard_buffer.h"

namespace {

// Every signal whose default would end the program ends it as a stop does (the file being
// written removed, the terminal given back), but for the crash signals, which cannot wait, and
// SIGXFSZ, which is ignored (a write past the limit fails as a full disk). The real-time
// signals from SIGRTMIN on are among them.
constexpr int EndingSignals[] = {SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                                 SIGALRM, SIGVTALRM, SIGPROF, SIGPIPE, SIGXCPU,
                                 SIGSYS,  SIGTRAP,   SIGPWR,  SIGIO,   SIGSTKFLT};
// The stops: Ctrl-Z's, and those of a background read or write sent from outside.
constexpr int OtherNotedSignals[] = {SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGINT};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

template <typename Action>
void ForEachEndingSignal(Action action) {
  for (const int signal : EndingSignals)
    action(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    action(signal);
}

void AddEndingSignals(sigset_t& set) {
  ForEachEndingSignal([&set](int signal) { sigaddset(&set, signal); });
}

// Each noted signal: the ending ones and the others.
template <typename Action>
void ForEachNotedSignal(Action action) {
  for (const int signal : OtherNotedSignals)
    action(signal);
  ForEachEndingSignal(action);
}

int SignalFd = -1;
sigset_t NotedSet;
sigset_t MaskBeforeOpen;  // the main thread's, given back when the terminal closes
bool NotedBlocked = false;

// Main thread only, like everything that reads SignalFd.
bool ResizeNoted = false;
int StopNoted = 0;  // the number of the stop signal
bool ContinueNoted = false;
bool InterruptNoted = false;
int EndNoted = 0;  // the number of the ending signal
bool ChildRuns = false;

void ForgetNotes() {
  ResizeNoted = ContinueNoted = InterruptNoted = ChildRuns = false;
  StopNoted = 0;
  EndNoted = 0;
}

// Written by the crash handler; filled in while the terminal opens.
char RestoreSequence[256];
std::size_t RestoreLength = 0;
alignas(16) char CrashStack[64 * 1024];

// Never runs, as the signals it is set for are blocked. A handler of ours keeps ncurses from
// installing its own, which would set Ctrl-Z to ignored during every screen update and so
// discard a stop waiting in the queue.
void KeepNcursesAway(int) {}

// While the main thread works without waiting (a long copy), the signals that end the program
// are let through to it alone, and this handler notes them in a word the copy looks at before
// each block: no system call a block. Put back in the queue as soon as the watch ends.
volatile sig_atomic_t Caught = 0;
sigset_t WatchedSet;
bool Watching = false;

void NoteCaught(int signal) {
  Caught = signal;
}

void Note(int signal) {
  switch (signal) {
    case SIGWINCH:
      ResizeNoted = true;
      break;
    case SIGCONT:
      ContinueNoted = true;
      break;
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      if (!ChildRuns) StopNoted = signal;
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
}

// Notes every signal waiting in the queue, judged by whether a child has the terminal now.
void TakeQueuedSignals() {
  EndWatchForEndingSignals();
  if (SignalFd < 0) return;
  signalfd_siginfo info{};
  while (read(SignalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    Note(static_cast<int>(info.ssi_signo));
  }
}

void OnCrash(int signal) {
  DosRemoveLiveScratch();  // a half-written file never outlives the run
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

// Any of the stops: the terminal given back first, taken again on SIGCONT.
void StopForSuspend(int signal) {
  std::lock_guard<std::mutex> lock(Terminal.Lock);
  if (!Terminal.Open || Terminal.Suspended) return;
  endwin();  // modes, cursor and main screen back to the shell
  GiveKeyModesBack();
  SetHandler(signal, SIG_DFL, 0);
  TakeQueuedSignals();  // a stop asked for twice stops once
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  raise(signal);  // stops here until SIGCONT
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  SetHandler(signal, KeepNcursesAway, SA_RESTART);
  TakeQueuedSignals();
  StopNoted = 0;
  ContinueNoted = false;  // the redraw below serves the continue
  TakeKeyModes();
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
  if (SignalFd < 0) {
    sigemptyset(&NotedSet);
    ForEachNotedSignal([](int signal) { sigaddset(&NotedSet, signal); });
    SignalFd = signalfd(-1, &NotedSet, SFD_NONBLOCK | SFD_CLOEXEC);
  }
  // Blocked before the handlers are set, so none of them ever runs. The tick thread blocks
  // these signals for itself.
  if (!NotedBlocked) {
    NotedBlocked = pthread_sigmask(SIG_BLOCK, &NotedSet, &MaskBeforeOpen) == 0;
  }
  ForgetNotes();
  ForEachNotedSignal([](int signal) { SetHandler(signal, KeepNcursesAway, SA_RESTART); });
  SetHandler(SIGINT, NoteCaught, SA_RESTART);
  ForEachEndingSignal([](int signal) { SetHandler(signal, NoteCaught, SA_RESTART); });
  stack_t stack{};
  stack.ss_sp = CrashStack;
  stack.ss_size = sizeof CrashStack;
  sigaltstack(&stack, nullptr);  // a stack overflow still gets the terminal back
  for (int signal : CrashSignals)
    SetHandler(signal, OnCrash, SA_RESETHAND | SA_ONSTACK);
}

void RemoveSignalHandlers() {
  EndWatchForEndingSignals();
  ForEachNotedSignal([](int signal) { SetHandler(signal, SIG_DFL, 0); });
  for (int signal : CrashSignals)
    SetHandler(signal, SIG_DFL, 0);
  TakeQueuedSignals();  // left unserved, as the picture they were for is gone
  ForgetNotes();
  if (NotedBlocked) {
    pthread_sigmask(SIG_SETMASK, &MaskBeforeOpen, nullptr);
    NotedBlocked = false;
  }
}

void SetChildSignals(bool childRuns) {
  TakeQueuedSignals();  // what came so far is judged by who had the terminal then
  ChildRuns = childRuns;
}

int TakeSignalsForChildWatch() {
  TakeQueuedSignals();
  return EndNoted;
}

int SignalWakeDescriptor() {
  return SignalFd;
}

void ServeSignals() {
  TakeQueuedSignals();
  if (Terminal.Suspended) return;  // served once the child has ended
  if (const int signal = std::exchange(EndNoted, 0); signal != 0) {
    throw ProgramExit{128 + signal, signal, {}};
  }
  if (std::exchange(InterruptNoted, false)) {
    if (DosBreak.Check) throw ProgramExit{128 + SIGINT, SIGINT, {}};
    PushKey(0x03, 0x2E);
  }
  if (const int stop = std::exchange(StopNoted, 0); stop != 0) {
    StopForSuspend(stop);
  }
  const bool resized = std::exchange(ResizeNoted, false);
  const bool continued = std::exchange(ContinueNoted, false);
  if (resized || continued) ServeResizeOrContinue(continued);
}

void WatchForEndingSignals() {
  if (Watching || !NotedBlocked || Terminal.Suspended) return;
  sigemptyset(&WatchedSet);
  AddEndingSignals(WatchedSet);
  // Without the break check SIGINT is the Ctrl-Break key, which waits for the next wait.
  if (DosBreak.Check) sigaddset(&WatchedSet, SIGINT);
  Watching = pthread_sigmask(SIG_UNBLOCK, &WatchedSet, nullptr) == 0;
}

bool WatchingForEndingSignals() {
  return Watching;
}

bool EndingSignalCaught() {
  return Caught != 0;
}

void EndWatchForEndingSignals() {
  if (!Watching) return;
  pthread_sigmask(SIG_BLOCK, &WatchedSet, nullptr);
  Watching = false;
  // Blocked again, so raising it queues it for this thread, where the signalfd reads it.
  if (const int signal = Caught; signal != 0) {
    Caught = 0;
    raise(signal);
  }
}

bool EndingSignalWaiting() {
  if (Terminal.Suspended) return false;
  if (EndNoted != 0 || (InterruptNoted && DosBreak.Check)) return true;
  // Left in the queue, where ServeSignals finds it.
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  sigset_t ending;
  sigemptyset(&ending);
  AddEndingSignals(ending);
  if (DosBreak.Check) sigaddset(&ending, SIGINT);
  sigandset(&pending, &pending, &ending);
  return sigisemptyset(&pending) == 0;
}

void PrepareEmergencyRestore() {
  RestoreLength = 0;
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmkx");
  AppendCapability("rmcup");
  for (const char* p = KeyModesBack(); *p != '\0'; ++p) {
    if (RestoreLength < sizeof RestoreSequence) RestoreSequence[RestoreLength++] = *p;
  }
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
