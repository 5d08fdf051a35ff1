// What an old control file of many lines costs the upgrade in memory: 1 M and 10 M lines, the
// shortest a setting line can be ("A") and a usual one ("LEVEL ..."), merged headless in a
// child process each. The figure is the child's peak resident memory above what it held
// before the merge (the kernel's high-water mark, reset first). Goal: under twice the file's
// size plus 4 MiB.
//
//   build/bench/control_memory_bench            (files in ZEV_BENCH_DIR, default /dev/shm)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/proc_status.h"
#include "console/paced_output.h"
#include "console/text_console.h"
#include "installer/target_dir.h"
#include "platform/dos/dos_files.h"
#include "platform/host/headless.h"
#include "platform/pc/keyboard_buffer.h"
#include "upgrade/control_merge.h"

namespace fs = std::filesystem;

namespace {

constexpr double MiB = 1024.0 * 1024.0;

void WriteFile(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::perror(path.c_str());
    std::exit(1);
  }
  close(fd);
}

// The board: an old control file of count lines like line, and a short example.
std::size_t PutBoard(const std::string& dir, std::size_t count, const std::string& line) {
  fs::create_directories(dir + "/EXAMPLE");
  WriteFile(dir + "/EXAMPLE/QX-ZEV.CTL", "; example\r\nNEWDAYS     7\r\nLEVEL       1  new\r\n");
  std::string text;
  text.reserve(count * (line.size() + 2) + 32);
  for (std::size_t i = 0; i < count; ++i)
    text += line + "\r\n";
  text += "NEWDAYS     14\r\n";
  WriteFile(dir + "/ZEV.CTL", text);
  return text.size();
}

// Merges in a child; its peak above the start in bytes, and the time taken.
bool MeasureMerge(const std::string& dir, long& peakBytes, double& seconds) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    ResetHeadlessMachine();
    StartConsole();
    SetBreakCheck(false);
    SetWindow(2, 14, 79, 22);
    Headless.OnKeyWait = [] { PushKey(13, 0x1C); };
    TargetDir = dir;
    if (Failed(HoldTargetDir())) _exit(2);
    WriteFile("/proc/self/clear_refs", "5");  // the high-water mark starts here
    const long before = StatusKb(getpid(), "VmRSS");
    const auto start = std::chrono::steady_clock::now();
    UpgradeControlFile();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = (StatusKb(getpid(), "VmHWM") - before) * 1024;
    const bool done = write(pipeFds[1], &peak, sizeof peak) == sizeof peak &&
                      write(pipeFds[1], &took, sizeof took) == sizeof took;
    _exit(done ? 0 : 3);
  }
  close(pipeFds[1]);
  const bool got = read(pipeFds[0], &peakBytes, sizeof peakBytes) == sizeof peakBytes &&
                   read(pipeFds[0], &seconds, sizeof seconds) == sizeof seconds;
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
  const char* chosen = std::getenv("ZEV_BENCH_DIR");
  std::string dir = std::string(chosen != nullptr ? chosen : "/dev/shm") + "/zev-ctl-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  struct Shape {
    const char* Name;
    std::string Line;
  };
  const Shape shapes[] = {{"shortest (\"A\")", "A"}, {"usual (LEVEL)", "LEVEL       10 regular"}};
  bool allMet = true;
  std::printf("%-16s %10s %10s %12s %12s %8s\n", "lines", "count", "file MiB", "peak MiB",
              "goal MiB", "seconds");
  for (const std::size_t count : {std::size_t{1'000'000}, std::size_t{10'000'000}}) {
    for (const Shape& shape : shapes) {
      fs::remove_all(dir + "/EXAMPLE");
      const std::size_t size = PutBoard(dir, count, shape.Line);
      long peak = 0;
      double seconds = 0;
      if (!MeasureMerge(dir, peak, seconds)) {
        std::printf("%s: the merge failed\n", shape.Name);
        allMet = false;
        continue;
      }
      const double goal = 2.0 * static_cast<double>(size) + 4 * MiB;
      allMet = allMet && static_cast<double>(peak) < goal;
      std::printf("%-16s %10zu %10.1f %12.1f %12.1f %8.2f\n", shape.Name, count, size / MiB,
                  peak / MiB, goal / MiB, seconds);
      for (const char* name : {"ZEV.CTL", "ZEVOLD.$$$"})
        fs::remove(dir + "/" + name);
    }
  }
  fs::remove_all(dir);
  std::printf(
      "goal: the old control file's peak under 2 x its size + 4 MiB at 1 M and 10 M "
      "lines: %s\n",
      allMet ? "met" : "NOT met");
  return allMet ? 0 : 1;
}
