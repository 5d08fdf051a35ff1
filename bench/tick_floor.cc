// What the idle figure cannot go below on this machine: a thread that does nothing but wait for
// the next timer tick, 18.2 times a second, on a periodic timer descriptor as the installer's
// tick thread waits. Prints the CPU time that costs; whole_run_bench starts it beside the
// installer's idle phase and reads the last line.
//
//   build/bench/tick_floor [seconds] [n]
//
// With n, the loop also writes 100 bytes to a pseudo-terminal (whose other side a child
// process reads) every n-th tick, as the running text is written every fourth: what the
// writing alone costs on top of the waiting.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The terminal side to write to; a child drains the other side.
int OpenDrainedTerminal(pid_t& reader) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  reader = fork();
  if (reader == 0) {
    char buffer[4096];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
    _exit(0);
  }
  close(master);
  return terminal;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
  const long writeEvery = argc > 2 ? std::atol(argv[2]) : 0;
  constexpr long PeriodNs = 54925000;  // 18.2 Hz, as the PC's timer
  const long ticks = static_cast<long>(seconds * 1e9 / PeriodNs);
  pid_t reader = -1;
  const int terminal = writeEvery > 0 ? OpenDrainedTerminal(reader) : -1;
  if (writeEvery > 0 && terminal < 0) {
    std::perror("pseudo-terminal");
    return 1;
  }
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  const itimerspec periodic{{0, PeriodNs}, {0, PeriodNs}};
  if (timer < 0 || timerfd_settime(timer, 0, &periodic, nullptr) != 0) {
    std::perror("timerfd");
    return 1;
  }
  char text[100];
  std::memset(text, 'x', sizeof text);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const double cpuStart = ThreadCpuMs();
  long waits = 0;
  for (long done = 0; done < ticks; ++waits) {
    std::uint64_t expired = 0;
    if (read(timer, &expired, sizeof expired) != sizeof expired) continue;
    for (std::uint64_t i = 0; i < expired; ++i) {
      ++done;
      if (writeEvery > 0 && done % writeEvery == 0 && write(terminal, text, sizeof text) < 0) {
        std::perror("write");
      }
    }
  }
  const double cpu = ThreadCpuMs() - cpuStart;
  const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (reader > 0) {
    kill(reader, SIGKILL);
    waitpid(reader, nullptr, 0);
  }
  std::printf("%ld timer reads in %.0f ms%s: %.3f ms CPU, %.1f us a wait, %.4f %% of one core\n",
              waits, wall, writeEvery > 0 ? ", 100 bytes to a terminal every few" : "", cpu,
              cpu * 1000 / static_cast<double>(waits), cpu / wall * 100);
  std::printf("floor cpu_ms %.6f wall_ms %.3f\n", cpu, wall);
  return 0;
}
