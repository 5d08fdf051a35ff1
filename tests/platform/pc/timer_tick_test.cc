#include "platform/pc/timer_tick.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/headless.h"
#include "platform/pc/io_ports.h"

namespace {

std::atomic<int> Ticks{0};
TickHandler Replaced = nullptr;
int Chained = 0;

void CountingHandler() {
  Ticks.fetch_add(1);
}
void ChainingHandler() {
  ++Chained;
  Replaced();
}

// Waits (boundedly) until the tick thread has run at least n handlers.
bool TicksReach(int n) {
  for (int i = 0; i < 400 && Ticks.load() < n; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Ticks.load() >= n;
}

class TimerTick : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadlessMachine();
    Ticks = 0;
    Chained = 0;
  }
  void TearDown() override {
    StopTickThread();
    SetTickVector(FirstTickHandler);
  }
};

TEST_F(TimerTick, TheVectorStartsAtTheFirstHandlerAndChains) {
  EXPECT_EQ(GetTickVector(), &FirstTickHandler);
  SetTickVector(CountingHandler);
  Replaced = GetTickVector();
  SetTickVector(ChainingHandler);
  RunTick();
  RunTick();
  EXPECT_EQ(Chained, 2);
  EXPECT_EQ(Ticks.load(), 2);
  SetTickVector(nullptr);  // no null vector: the first handler stands in
  EXPECT_EQ(GetTickVector(), &FirstTickHandler);
}

TEST_F(TimerTick, TheThreadTicksUntilStoppedAndNeverWhileInterruptsAreOff) {
  SetTickVector(CountingHandler);
  StartTickThread();
  ASSERT_TRUE(TicksReach(3));
  DisableInterrupts();
  EXPECT_TRUE(InterruptsDisabled());
  const int held = Ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // over two tick periods
  EXPECT_EQ(Ticks.load(), held);
  EnableInterrupts();
  EXPECT_FALSE(InterruptsDisabled());
  ASSERT_TRUE(TicksReach(held + 1));
  StopTickThread();
  const int stopped = Ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(Ticks.load(), stopped);
}

std::atomic<bool> TickSawItsMask{false};
sigset_t TickMask;

void MaskRecordingHandler() {
  if (TickSawItsMask.load()) return;
  pthread_sigmask(SIG_BLOCK, nullptr, &TickMask);
  TickSawItsMask.store(true);
}

// A signal from outside goes to any thread that does not block it, and its handler there would
// take it from the main thread, which reads them. The tick thread gets them blocked from its
// creator (so from the moment it exists), not by a first step of its own.
TEST_F(TimerTick, TheThreadNeverTakesASignalFromOutside) {
  sigset_t before;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  SetTickVector(MaskRecordingHandler);
  StartTickThread();
  for (int i = 0; i < 400 && !TickSawItsMask.load(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  StopTickThread();
  ASSERT_TRUE(TickSawItsMask.load());
  for (const int signal : {SIGWINCH, SIGTSTP, SIGCONT, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    EXPECT_EQ(sigismember(&TickMask, signal), 1) << strsignal(signal);
  }
  for (const int signal : {SIGSEGV, SIGABRT}) {
    EXPECT_EQ(sigismember(&TickMask, signal), 0) << strsignal(signal) << " must reach its handler";
  }
  // The starter's own mask is as it was.
  sigset_t after;
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  for (int signal = 1; signal < NSIG; ++signal) {
    EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << strsignal(signal);
  }
}

// The PC's clock counts every tick: ticks held back behind disabled interrupts, or slept
// through on a busy machine, are all run afterwards, so the count catches up with the time
// (one tick may be on its way).
TEST_F(TimerTick, TicksHeldBackAreRunAfterwards) {
  SetTickVector(CountingHandler);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  StartTickThread();
  DisableInterrupts();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EnableInterrupts();
  int due = 0;
  bool keptUp = false;
  for (int i = 0; i < 400 && !keptUp; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::chrono::duration<double, std::milli> since = Clock::now() - start;
    due = static_cast<int>(since.count() / TickMilliseconds) - 1;
    keptUp = Ticks.load() >= due;
  }
  EXPECT_TRUE(keptUp) << Ticks.load() << " ticks, " << due << " due";
}

std::set<std::string> Tasks() {
  std::set<std::string> tasks;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    tasks.insert(task.path().filename().string());
  return tasks;
}

// The tick thread keeps a table of open files of its own, taken when it starts: a file the
// program opens afterwards is the main thread's alone, and closing it closes it. A sanitizer's
// runtime may start a thread of its own meanwhile, sharing the main thread's table, so the
// tick thread is the new thread that does not see the file; with one table for all, none would.
TEST_F(TimerTick, FilesOpenedWhileItRunsAreNotHeldByTheTickThread) {
  const std::set<std::string> before = Tasks();
  StartTickThread();
  std::vector<std::string> started;
  for (const std::string& task : Tasks()) {
    if (before.count(task) == 0) started.push_back(task);
  }
  ASSERT_FALSE(started.empty()) << "the tick thread";
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto sees = [fd](const std::string& task) {
    char target[64] = {};
    const std::string link = "/proc/self/task/" + task + "/fd/" + std::to_string(fd);
    const ssize_t got = readlink(link.c_str(), target, sizeof target - 1);
    return got > 0 && std::string(target) == "/dev/null";
  };
  EXPECT_TRUE(sees(std::to_string(getpid())));
  int blind = 0;
  for (const std::string& task : started) {
    if (!sees(task)) ++blind;
  }
  close(fd);
  EXPECT_EQ(blind, 1) << "of " << started.size() << " threads started";
}

}  // namespace
