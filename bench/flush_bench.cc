// What flushing costs a run: whole headless runs (pauses cost nothing there) of a full
// installation and of an upgrade, each with the flushes made (as the real installer makes
// them: every scratch file before its rename, its directory after) and without, in turns
// inside every round so that both meet the same load. The figure is the median difference.
//
//   build/bench/flush_bench [rounds]
//   TMPDIR=/some/disk build/bench/flush_bench   (the runs are made in a folder there; the
//                                                temporary folder is a real disk here)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "tests/support/installer_run.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t PacketStamp = 0x19767814;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// One whole run in dir, the destination laid anew first; its wall time in ms.
double TimedRun(const std::string& dir, bool upgrade, bool flush, int& flushes) {
  fs::remove_all(dir + "/ZEV");
  if (upgrade) {
    fs::create_directories(dir + "/ZEV");
    WriteHostFile(dir + "/ZEV/ZEV.CTL",
                  "; my board\r\nNewDays     14\r\nFOOTALL     FOOTALL.ZEV\r\n"
                  "FOOTNEW     FOOTNEW.ZEV\r\n");
    WriteHostFile(dir + "/ZEV/FOOTALL.ZEV", "All the files.\r\n");
    WriteHostFile(dir + "/ZEV/FOOTNEW.ZEV", "New files\r\n");
  }
  sync();  // nothing of the set-up left for the run's flushes to write
  flushes = 0;
  const Clock::time_point start = Clock::now();
  const InstallerRun run = RunInstallerHeadless(
      AgreeableOperator, {},
      RunHooks{[&] {
                 FileChanges.NoFlush = !flush;
                 FileChanges.Observer = [&](FileChange change, std::string_view, std::string_view) {
                   flushes += change == FileChange::Flush || change == FileChange::FlushDirectory;
                 };
               },
               nullptr});
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (run.ExitCode != 0) {
    std::fprintf(stderr, "a run failed\n");
    std::exit(1);
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
  const std::string dir = MakeTempDir("zev-flush-");
  if (dir.empty() || chdir(dir.c_str()) != 0) return 1;
  WriteSampleInstaller(dir, PacketStamp);
  for (const char* name : {"RA", "FD", "COMSPEC"})
    unsetenv(name);

  double worst = 0;
  for (const bool upgrade : {false, true}) {
    std::vector<double> with;
    std::vector<double> without;
    std::vector<double> cost;
    int flushes = 0;
    for (int round = 0; round < rounds; ++round) {
      int none = 0;
      without.push_back(TimedRun(dir, upgrade, false, none));
      with.push_back(TimedRun(dir, upgrade, true, flushes));
      cost.push_back(with.back() - without.back());
    }
    const char* name = upgrade ? "upgrade" : "full installation";
    std::printf("%s: %d flushes a run; %.2f ms a run without them, %.2f ms with them\n", name,
                flushes, Median(without), Median(with));
    std::printf("goal: flushing costs %s %.2f ms a run (a few ms)\n",
                upgrade ? "an upgrade" : "a full installation", Median(cost));
    worst = std::max(worst, Median(cost));
  }
  fs::remove_all(dir);
  return worst < 0 ? 1 : 0;
}
