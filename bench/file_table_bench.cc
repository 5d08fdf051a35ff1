// What a second thread costs a 4096-byte copy loop: the same loop timed by its own CPU time,
// alone, with a thread sleeping beside it that shares the table of open files, and with one
// that has a table of its own; each with read/write at the file positions and with
// pread/pwrite at explicit ones, into a page-aligned buffer and one 96 bytes off. All
// configurations take turns, round by round; the median of each is given against the loop
// alone with read/write into an aligned buffer, which is what dd does.
//
//   build/bench/file_table_bench [MiB] [rounds]     ZEV_BENCH_DIR (default /dev/shm)
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

double CpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

alignas(4096) char Store[2 * 4096];

double CopyOnce(const std::string& from, const std::string& to, bool positional, char* buffer) {
  const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int target = open(to.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (source < 0 || target < 0) std::exit(1);
  const double start = CpuNs();
  for (off_t at = 0;;) {
    const ssize_t got = positional ? pread(source, buffer, 4096, at) : read(source, buffer, 4096);
    if (got <= 0) break;
    const ssize_t put = positional ? pwrite(target, buffer, static_cast<std::size_t>(got), at)
                                   : write(target, buffer, static_cast<std::size_t>(got));
    if (put != got) std::exit(1);
    at += got;
  }
  const double spent = CpuNs() - start;
  close(source);
  close(target);
  unlink(to.c_str());
  return spent;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const long mib = argc > 1 ? std::atol(argv[1]) : 64;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 12;
  const char* chosen = std::getenv("ZEV_BENCH_DIR");
  const std::string dir = chosen ? chosen : "/dev/shm";
  const std::string from = dir + "/zev-file-table-" + std::to_string(getpid());
  const std::string to = from + ".copy";
  {
    std::FILE* out = std::fopen(from.c_str(), "wb");
    if (out == nullptr) return 1;
    std::mt19937_64 random(2024);
    std::vector<std::uint64_t> block(1 << 17);
    for (long done = 0; done < mib; ++done) {
      for (std::uint64_t& word : block)
        word = random();
      std::fwrite(block.data(), 8, block.size(), out);
    }
    std::fclose(out);
  }
  const char* const threads[] = {"alone", "a thread sharing the table", "a thread with its own"};
  std::vector<double> spent[3][2][2];
  for (int round = 0; round < rounds; ++round) {
    for (int beside = 0; beside < 3; ++beside) {
      std::atomic<bool> stop{false};
      std::atomic<bool> ready{false};
      std::thread sleeper;
      if (beside > 0) {
        sleeper = std::thread([&, beside] {
          if (beside == 2) unshare(CLONE_FILES);
          ready.store(true);
          while (!stop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(55));
        });
        while (!ready.load()) {
        }
      }
      for (int positional = 0; positional < 2; ++positional) {
        for (int aligned = 0; aligned < 2; ++aligned) {
          char* buffer = aligned ? Store : Store + 96;
          spent[beside][positional][aligned].push_back(CopyOnce(from, to, positional != 0, buffer));
        }
      }
      stop.store(true);
      if (sleeper.joinable()) sleeper.join();
    }
  }
  unlink(from.c_str());
  const double base = Median(spent[0][0][1]);
  std::printf("%ld MiB, %d rounds; CPU time of the copy, median, and dd's loop over it\n", mib,
              rounds);
  for (int beside = 0; beside < 3; ++beside) {
    for (int positional = 0; positional < 2; ++positional) {
      for (int aligned = 0; aligned < 2; ++aligned) {
        const double median = Median(spent[beside][positional][aligned]);
        std::printf("  %-27s %-11s %-14s %7.1f ms  %.3f\n", threads[beside],
                    positional ? "pread" : "read/write", aligned ? "aligned" : "96 bytes off",
                    median / 1e6, base / median);
      }
    }
  }
  return 0;
}
