// Extraction speed: WriteFromPacket of one large entry on the headless machine (pauses cost
// nothing there), against dd copying the same byte range of the same file with the same
// 4096-byte blocks, with and without the tick thread beside it. Both run in turn inside every
// iteration, so the ratio is taken side by side on a noisy machine rather than from two runs
// minutes apart. The real installer's copy is installer_copy_bench's.
//
//   build/bench/extraction_bench --benchmark_repetitions=5
//   ZEV_BENCH_DIR=/tmp build/bench/extraction_bench     (the default is /dev/shm, else /tmp)
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/paced_output.h"
#include "console/text_console.h"
#include "installer/main_sequence.h"
#include "installer/target_dir.h"
#include "packet/my_exe_size.h"
#include "packet/packet_directory.h"
#include "packet/packet_entry.h"
#include "packet/packet_writer.h"
#include "platform/dos/dos_files.h"
#include "platform/host/headless.h"
#include "platform/pc/keyboard_buffer.h"
#include "platform/pc/timer_tick.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t EntryBytes = 256 * 1024 * 1024;
constexpr const char* EntryName = "BIG.DAT";

std::string BenchRoot() {
  if (const char* chosen = std::getenv("ZEV_BENCH_DIR")) return chosen;
  std::error_code error;
  const fs::space_info shm = fs::space("/dev/shm", error);
  if (!error && shm.available > 4ull * EntryBytes) return "/dev/shm";
  return fs::temp_directory_path().string();
}

// An installer file: MyExeSize filler bytes, a directory of one entry and its terminating
// record, then the entry's bytes (not all alike, so nothing can take a short cut).
struct InstallerImage {
  std::string Dir;
  std::string File;
  std::uint32_t DataStart = 0;

  InstallerImage() {
    std::string pattern = BenchRoot() + "/zev-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Dir = pattern;
    File = Dir + "/ZEV210.EXE";
    std::ofstream out(File, std::ios::binary | std::ios::trunc);
    const std::string filler(MyExeSize, 'M');
    out.write(filler.data(), static_cast<std::streamsize>(filler.size()));
    PacketEntry entry;
    SetEntryName(entry, EntryName);
    entry.Offset = 0;
    entry.Size = EntryBytes;
    entry.Stamp = 0x19767814;
    const PacketRecordBytes first = EncodePacketEntry(entry);
    const PacketRecordBytes last = EncodePacketEntry(PacketEntry{});
    out.write(reinterpret_cast<const char*>(first.data()), first.size());
    out.write(reinterpret_cast<const char*>(last.data()), last.size());
    DataStart = MyExeSize + 2 * static_cast<std::uint32_t>(PacketEntryBytes);
    std::mt19937_64 random(2024);
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    for (std::int32_t done = 0; done < EntryBytes;
         done += static_cast<std::int32_t>(block.size() * 8)) {
      for (std::uint64_t& word : block)
        word = random();
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(block.size() * 8));
    }
    if (!out) throw std::runtime_error("cannot write " + File);
  }
  ~InstallerImage() {
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }
  InstallerImage(const InstallerImage&) = delete;
  InstallerImage& operator=(const InstallerImage&) = delete;
};

InstallerImage& Image() {
  static InstallerImage image;
  return image;
}

// The headless machine with the report window, the installer file open and its directory read.
void PrepareInstaller(const InstallerImage& image) {
  ResetHeadlessMachine();
  StartConsole();
  SetWindow(2, 14, 79, 22);
  Headless.OnKeyWait = [] { PushKey(13, 0x1C); };  // Enter at every "<more>"
  TargetDir = image.Dir;
  HoldTargetDir();
  if (InstallerFile != NoHandle) DosClose(InstallerFile);
  if (Failed(DosOpen(image.File, DosAccess::Read, InstallerFile))) {
    throw std::runtime_error("cannot open " + image.File);
  }
  ReadPacketDirectory();
  if (FindPacketEntry(EntryName) == 0) throw std::runtime_error("the entry is not in the packet");
}

double InstallerCopy(const InstallerImage& image) {
  Headless.Pauses.clear();
  PageLineCounter = 1;
  const Clock::time_point start = Clock::now();
  WriteFromPacket(EntryName);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::error_code error;
  if (fs::file_size(image.Dir + "/" + EntryName, error) !=
      static_cast<std::uintmax_t>(EntryBytes)) {
    throw std::runtime_error("WriteFromPacket did not write the whole entry");
  }
  fs::remove(image.Dir + "/" + EntryName);
  return seconds;
}

double DdCopy(const InstallerImage& image) {
  const std::string output = image.Dir + "/DD.OUT";
  std::vector<std::string> texts = {"dd",
                                    "if=" + image.File,
                                    "of=" + output,
                                    "bs=4096",
                                    "iflag=skip_bytes,count_bytes",
                                    "skip=" + std::to_string(image.DataStart),
                                    "count=" + std::to_string(EntryBytes),
                                    "status=none"};
  std::vector<char*> argv;
  for (std::string& text : texts)
    argv.push_back(text.data());
  argv.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, "dd", nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start dd");
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("dd failed");
  fs::remove(output);
  return seconds;
}

// One iteration: both copies, in alternating order so that neither always runs on a warmer
// or a more tired page cache. With the argument 1 the tick thread runs beside the copy, as in
// the real installer, where the open files are shared between two threads.
void BM_ExtractionAgainstDd(benchmark::State& state) {
  const InstallerImage& image = Image();
  PrepareInstaller(image);
  if (state.range(0) != 0) StartTickThread();
  double installer = 0;
  double dd = 0;
  long round = 0;
  for (auto _ : state) {
    if (round++ % 2 == 0) {
      installer += InstallerCopy(image);
      dd += DdCopy(image);
    } else {
      dd += DdCopy(image);
      installer += InstallerCopy(image);
    }
  }
  StopTickThread();
  const double mib = static_cast<double>(EntryBytes) / (1024.0 * 1024.0) * round;
  state.counters["installer_MiB/s"] = mib / installer;
  state.counters["dd_MiB/s"] = mib / dd;
  state.counters["ratio_to_dd"] = dd / installer;  // throughput ratio
}
BENCHMARK(BM_ExtractionAgainstDd)
    ->ArgName("tick_thread")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

// Each alone, for the time per copy that the pair above does not show.
void BM_WriteFromPacket(benchmark::State& state) {
  const InstallerImage& image = Image();
  PrepareInstaller(image);
  for (auto _ : state) {
    state.SetIterationTime(InstallerCopy(image));
  }
  state.SetBytesProcessed(state.iterations() * EntryBytes);
}
BENCHMARK(BM_WriteFromPacket)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

void BM_DdSameRange(benchmark::State& state) {
  const InstallerImage& image = Image();
  for (auto _ : state) {
    state.SetIterationTime(DdCopy(image));
  }
  state.SetBytesProcessed(state.iterations() * EntryBytes);
}
BENCHMARK(BM_DdSameRange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
