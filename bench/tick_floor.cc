// What the idle figure cannot go below on this machine: a thread that does nothing but wait for
// the next timer tick, 18.2 times a second, on a periodic timer descriptor as the installer's
// tick thread waits. Prints the CPU time that costs; whole_run_bench starts it beside the
// installer's idle phase and reads the last line.
//
//   build/bench/tick_floor [seconds]
#include <sys/timerfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
  constexpr long PeriodNs = 54925000;  // 18.2 Hz, as the PC's timer
  const long ticks = static_cast<long>(seconds * 1e9 / PeriodNs);
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  const itimerspec periodic{{0, PeriodNs}, {0, PeriodNs}};
  if (timer < 0 || timerfd_settime(timer, 0, &periodic, nullptr) != 0) {
    std::perror("timerfd");
    return 1;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const double cpuStart = ThreadCpuMs();
  long waits = 0;
  for (long done = 0; done < ticks; ++waits) {
    std::uint64_t expired = 0;
    if (read(timer, &expired, sizeof expired) == sizeof expired) done += static_cast<long>(expired);
  }
  const double cpu = ThreadCpuMs() - cpuStart;
  const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%ld timer reads in %.0f ms: %.3f ms CPU, %.1f us a wait, %.4f %% of one core\n",
              waits, wall, cpu, cpu * 1000 / static_cast<double>(waits), cpu / wall * 100);
  std::printf("floor cpu_ms %.6f wall_ms %.3f\n", cpu, wall);
  return 0;
}
