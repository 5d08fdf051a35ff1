// What the idle figure cannot go below on this machine: a thread that does nothing but wait for
// the next timer tick, 18.2 times a second, on deadlines counted from its start as the tick
// thread counts them. Prints the CPU time that costs.
//
//   build/bench/tick_floor [seconds]
#include <sys/prctl.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // as the installer sets it
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration<double, std::milli>(54.925);
  const long ticks = static_cast<long>(seconds * 1000 / period.count());
  std::mutex lock;
  std::condition_variable wake;
  const Clock::time_point start = Clock::now();
  const double cpuStart = ThreadCpuMs();
  for (long n = 1; n <= ticks; ++n) {
    const auto due = start + std::chrono::duration_cast<Clock::duration>(period * n);
    std::unique_lock<std::mutex> held(lock);
    wake.wait_until(held, due, [] { return false; });
  }
  const double cpu = ThreadCpuMs() - cpuStart;
  const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%ld timed waits in %.0f ms: %.3f ms CPU, %.1f us a wait, %.4f %% of one core\n",
              ticks, wall, cpu, cpu * 1000 / static_cast<double>(ticks), cpu / wall * 100);
  return 0;
}
