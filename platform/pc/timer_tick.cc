#include "platform/pc/timer_tick.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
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
std::mutex TickThreadLock;
std::condition_variable TickThreadWake;
bool TickThreadStop = false;

void TickThreadMain() {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration<double, std::milli>(TickMilliseconds);
  const Clock::time_point start = Clock::now();
  for (long n = 1;; ++n) {
    // Deadlines from the start, so the tick rate does not drift with the work each tick does.
    const auto due = start + std::chrono::duration_cast<Clock::duration>(period * n);
    {
      std::unique_lock<std::mutex> lock(TickThreadLock);
      if (TickThreadWake.wait_until(lock, due, [] { return TickThreadStop; })) return;
    }
    RunTick();
    Host.AfterTick();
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
  {
    std::lock_guard<std::mutex> lock(TickThreadLock);
    TickThreadStop = false;
  }
  // Signals from outside (end, suspend, resize) are the main thread's to serve, so the thread is
  // made with them blocked: blocking them as its first step would leave a moment in which one
  // goes to it and is lost, and a busy machine may keep a new thread waiting in that moment for
  // longer than the program takes to draw its first picture. A crash still reaches its handler.
  sigset_t outside;
  sigfillset(&outside);
  for (int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP})
    sigdelset(&outside, crash);
  sigset_t starter;
  pthread_sigmask(SIG_BLOCK, &outside, &starter);
  TickThread = std::thread(TickThreadMain);
  pthread_sigmask(SIG_SETMASK, &starter, nullptr);
}

void StopTickThread() {
  if (!TickThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(TickThreadLock);
    TickThreadStop = true;
  }
  TickThreadWake.notify_all();
  TickThread.join();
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
