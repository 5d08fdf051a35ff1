#include "platform/pc/timer_tick.h"

#include <pthread.h>
#include <sched.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/pc/host_hooks.h"
#include "platform/pc/io_ports.h"

namespace {

std::atomic<TickHandler> Vector{FirstTickHandler};

// Held while a tick runs and while the program has interrupts disabled: a tick never overlaps
// either, and the lock gives the handler's writes a clear order against the main thread's.
std::mutex InterruptLock;
std::atomic<bool> InterruptFlagClear{false};

std::thread TickThread;
std::atomic<bool> TickThreadStop{false};
// The kernel keeps the period: one read a tick wakes the thread, and stopping makes the timer
// due at once. Without a timer descriptor the thread sleeps to each deadline instead, and a
// stop takes up to one period.
int TickTimer = -1;
constexpr long TickNanoseconds = static_cast<long>(TickMilliseconds * 1e6 + 0.5);

// The tick thread takes a table of open files of its own. Sharing one with the main thread
// would make the kernel take a reference, and for a position a lock, on every read and write
// of the main thread: a 4096-byte copy then runs about 4 % slower than dd's. The tick thread
// needs only the terminal and its timer, both open when it starts; StartTickThread waits for
// the split, so no file the program opens later is held by the tick thread.
std::atomic<bool> TickFilesApart{false};

timespec TickPeriod() {
  return timespec{0, TickNanoseconds};
}

// How many ticks are due since the last call: the timer's count, or one sleep to the next of
// the deadlines counted from the start.
std::uint64_t WaitForTicks(timespec& due) {
  if (TickTimer >= 0) {
    std::uint64_t expired = 0;
    if (read(TickTimer, &expired, sizeof expired) != sizeof expired) return 0;  // EINTR
    return expired;
  }
  due.tv_nsec += TickNanoseconds;
  if (due.tv_nsec >= 1000000000) {
    due.tv_nsec -= 1000000000;
    ++due.tv_sec;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
  }
  return 1;
}

void TickThreadMain(timespec start) {
  unshare(CLONE_FILES);  // should it fail, the two threads go on sharing, only slower
  TickFilesApart.store(true);
  TickFilesApart.notify_one();
  timespec due = start;
  for (;;) {
    const std::uint64_t ticks = WaitForTicks(due);
    if (TickThreadStop.load()) return;
    // Deadlines from the start, so the rate does not drift with the work each tick does; ticks
    // slept through are run at once, and the picture is brought up to date after them.
    for (std::uint64_t i = 0; i < ticks; ++i)
      RunTick();
    if (ticks > 0) Host.AfterTick();
  }
}

}  // namespace

void FirstTickHandler() {}

TickHandler GetTickVector() {
  return Vector.load();
}

void SetTickVector(TickHandler handler) {
  Vector.store(handler ? handler : FirstTickHandler);
}

void RunTick() {
  std::lock_guard<std::mutex> lock(InterruptLock);
  Vector.load()();
}

void StartTickThread() {
  if (TickThread.joinable()) return;
  TickThreadStop.store(false);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  TickTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  const itimerspec periodic{TickPeriod(), TickPeriod()};
  if (TickTimer >= 0 && timerfd_settime(TickTimer, 0, &periodic, nullptr) != 0) {
    close(TickTimer);
    TickTimer = -1;
  }
  // Signals from outside (end, suspend, resize) are the main thread's to serve, so the thread is
  // made with them blocked: blocking them as its first step would leave a moment in which one
  // goes to it and is lost, and a busy machine may keep a new thread waiting in that moment for
  // longer than the program takes to draw its first picture. A crash still reaches its handler.
  sigset_t outside;
  sigfillset(&outside);
  for (int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    sigdelset(&outside, crash);
  sigset_t starter;
  pthread_sigmask(SIG_BLOCK, &outside, &starter);
  TickFilesApart.store(false);
  TickThread = std::thread(TickThreadMain, start);
  pthread_sigmask(SIG_SETMASK, &starter, nullptr);
  TickFilesApart.wait(false);
}

void StopTickThread() {
  if (!TickThread.joinable()) return;
  TickThreadStop.store(true);
  if (TickTimer >= 0) {
    const itimerspec now{{0, 0}, {0, 1}};
    timerfd_settime(TickTimer, 0, &now, nullptr);
  }
  TickThread.join();
  if (TickTimer >= 0) close(TickTimer);
  TickTimer = -1;
}

void DisableInterrupts() {
  InterruptLock.lock();
  InterruptFlagClear.store(true);
}

void EnableInterrupts() {
  InterruptFlagClear.store(false);
  InterruptLock.unlock();
}

bool InterruptsDisabled() {
  return InterruptFlagClear.load();
}
