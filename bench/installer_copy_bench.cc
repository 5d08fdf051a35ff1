// The real installer's copy against dd. ZEV210.EXE runs in a pseudo-terminal, with its tick
// thread and everything else a user's run has, on a packet whose TITLE.ZEV, HAT.ZEV, FOOT.ZEV
// and BDL.ZEV hold 256 MiB each; a full installation writes each twice (into EXAMPLE and into
// the destination), so a run makes eight large copies. Each is timed from the creation of its
// file to its close, as inotify reports them, and so is dd copying the same number of bytes
// from the same file with 4096-byte blocks, once before and once after every copy (dd runs
// while the installer types its report lines between copies). A copy's ratio is the mean of
// the two dd times over its own; a dd that overlapped a copy is not used. The same ratio is
// also taken from the CPU time of the copying thread (the installer's main thread, dd), read
// with each event: a busy machine disturbs it less than the wall time.
//
//   build/bench/installer_copy_bench [runs] [MiB] [stub ...]
//
// runs defaults to 4, MiB to 256, the stub to build/zev210-stub (the installer without a
// packet); several stubs, such as an older build's, are measured in turns, run by run. The
// other package files come from build/ZEV210.EXE. ZEV_BENCH_DIR chooses the folder (default
// /dev/shm); each stub needs 1 GiB for its image and 2 GiB while a run's copies are there.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/proc_status.h"
#include "packet/packet_layout.h"
#include "tests/e2e/harness/pty_session.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point Origin = Clock::now();

double NowMs() {
  return std::chrono::duration<double, std::milli>(Clock::now() - Origin).count();
}

const char* const BigEntries[] = {"TITLE.ZEV", "HAT.ZEV", "FOOT.ZEV", "BDL.ZEV"};
constexpr const char* DdOutput = "DD.OUT";
constexpr int CopiesPerRun = 8;

std::vector<std::uint8_t> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The installer image: the stub, a directory of the build's entries, their data, with the two
// large entries' contents replaced by the same pseudo-random bytes.
struct Image {
  std::string Path;
  std::uint32_t BigBytes = 0;
  std::map<std::string, std::uint64_t> Start;  // file position of each large entry's data
};

bool WriteImage(Image& image, const std::string& stubPath, std::uint32_t bigBytes) {
  const std::string build = ZEV_BUILD_DIR;
  const std::vector<std::uint8_t> stub = ReadWhole(stubPath);
  const std::vector<std::uint8_t> shipped = ReadWhole(build + "/ZEV210.EXE");
  const std::uintmax_t shippedStub = fs::file_size(build + "/zev210-stub");
  if (stub.empty() || shipped.size() <= shippedStub) return false;
  const PacketDirectory dir = ScanPacketDirectory(shipped, static_cast<std::uint32_t>(shippedStub));
  struct Source {
    PacketEntry Entry;
    bool Big = false;
  };
  std::vector<Source> sources;
  for (int i = 0; i < dir.Count && dir.Entries[i].NameLength != 0; ++i) {
    Source source{dir.Entries[i], false};
    for (const char* big : BigEntries)
      source.Big = source.Big || EntryName(source.Entry) == big;
    sources.push_back(source);
  }
  const std::size_t records = sources.size() + (sources.size() < MaxPacketEntries ? 1 : 0);
  const std::uint64_t dataStart = stub.size() + records * PacketEntryBytes;
  std::ofstream out(image.Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(stub.data()), static_cast<std::streamsize>(stub.size()));
  std::int32_t offset = 0;
  for (const Source& source : sources) {
    PacketEntry entry = source.Entry;
    entry.Offset = offset;
    if (source.Big) {
      entry.Size = static_cast<std::int32_t>(bigBytes);
      image.Start[std::string(EntryName(entry))] = dataStart + static_cast<std::uint64_t>(offset);
    }
    offset += entry.Size;
    const PacketRecordBytes bytes = EncodePacketEntry(entry);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  if (records > sources.size()) {
    const PacketRecordBytes end = EncodePacketEntry(PacketEntry{});
    out.write(reinterpret_cast<const char*>(end.data()), end.size());
  }
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB at a time
  for (const Source& source : sources) {
    if (!source.Big) {
      const auto from = shipped.begin() + dir.DataStart + source.Entry.Offset;
      out.write(reinterpret_cast<const char*>(&*from), source.Entry.Size);
      continue;
    }
    std::mt19937_64 random(2024);
    for (std::uint32_t done = 0; done < bigBytes;) {
      for (std::uint64_t& word : block)
        word = random();
      const std::uint32_t part = std::min<std::uint32_t>(bigBytes - done, block.size() * 8);
      out.write(reinterpret_cast<const char*>(block.data()), part);
      done += part;
    }
  }
  out.close();
  image.BigBytes = bigBytes;
  return out.good() && chmod(image.Path.c_str(), 0755) == 0;
}

// File events in the installer's folder and every folder made in it (the destination and its
// EXAMPLE), timed as they are read.
struct FileEvent {
  double AtMs = 0;
  double CpuMs = -1;  // CPU time of the writing thread (installer or dd) when it was read
  std::uint32_t Mask = 0;
  std::uint32_t Cookie = 0;
  std::string Path;  // relative to the destination
};

struct Watcher {
  int Fd = -1;
  std::string Root;
  std::mutex Lock;
  std::map<int, std::string> Folders;  // watch descriptor to folder ("", "ZEV/", ...)
  std::vector<FileEvent> Events;
  std::atomic<bool> Stop{false};
  std::thread Thread;
  std::atomic<pid_t> Installer{-1};  // whose CPU time goes with the installer's files
  std::atomic<pid_t> Dd{-1};         // and with dd's
};

// The CPU time of a process's main thread, from the scheduler's account.
double MainThreadCpuMs(pid_t pid) {
  if (pid <= 0) return -1;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                     "/schedstat");
  double ns = -1;
  stat >> ns;
  return ns < 0 ? -1 : ns / 1e6;
}

constexpr std::uint32_t WatchMask = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO;

void WatchFolder(Watcher& watcher, const std::string& folder) {
  const int wd = inotify_add_watch(watcher.Fd, (watcher.Root + "/" + folder).c_str(), WatchMask);
  if (wd >= 0) {
    std::lock_guard<std::mutex> lock(watcher.Lock);
    watcher.Folders[wd] = folder;
  }
}

void WatchLoop(Watcher& watcher) {
  alignas(inotify_event) char buffer[65536];
  while (!watcher.Stop.load()) {
    pollfd ready{watcher.Fd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    const ssize_t got = read(watcher.Fd, buffer, sizeof buffer);
    const double at = NowMs();
    for (ssize_t at_byte = 0; at_byte < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at_byte);
      at_byte += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len == 0) continue;
      std::string folder;
      {
        std::lock_guard<std::mutex> lock(watcher.Lock);
        folder = watcher.Folders[event->wd];
      }
      const std::string path = folder + event->name;
      if ((event->mask & IN_ISDIR) != 0) {
        if ((event->mask & IN_CREATE) != 0) WatchFolder(watcher, path + "/");
        continue;
      }
      const double cpu =
          MainThreadCpuMs(path == DdOutput ? watcher.Dd.load() : watcher.Installer.load());
      std::lock_guard<std::mutex> lock(watcher.Lock);
      watcher.Events.push_back(FileEvent{at, cpu, event->mask, event->cookie, path});
    }
  }
}

std::vector<FileEvent> TakeEvents(Watcher& watcher) {
  std::lock_guard<std::mutex> lock(watcher.Lock);
  std::vector<FileEvent> taken;
  taken.swap(watcher.Events);
  return taken;
}

struct Interval {
  double StartMs = 0;
  double EndMs = 0;
  std::string Path;   // as created; the installer may rename it afterwards
  double CpuMs = -1;  // CPU time of the copying thread over the interval, when known
  double Ms() const { return EndMs - StartMs; }
};

pid_t StartDd(const Image& image, const std::string& entry, const std::string& root) {
  std::vector<std::string> texts = {"dd",
                                    "if=" + image.Path,
                                    "of=" + root + "/" + DdOutput,
                                    "bs=4096",
                                    "iflag=skip_bytes,count_bytes",
                                    "skip=" + std::to_string(image.Start.at(entry)),
                                    "count=" + std::to_string(image.BigBytes),
                                    "status=none"};
  std::vector<char*> argv;
  for (std::string& text : texts)
    argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawnp(&child, "dd", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return child;
}

void ClearDestination(const std::string& root) {
  std::error_code ignored;
  for (const auto& item : fs::directory_iterator(root, ignored)) {
    if (item.path().filename() != "ZEV210.EXE") fs::remove_all(item.path(), ignored);
  }
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct RunResult {
  std::vector<Interval> Copies;  // the large ones, in order
  std::vector<Interval> Dds;
  long PeakKb = -1;
  bool Complete = false;
};

// One installation up to its fourth large copy and the dd after it; then the program is ended.
RunResult RunOnce(const Image& image, const std::string& root, Watcher& watcher) {
  RunResult result;
  ClearDestination(root);
  TakeEvents(watcher);
  PtySession session;
  PtyOptions options;
  options.Directory = root;
  options.Environment = {"RA", "FD", "COMSPEC"};
  if (!StartPty(session, root + "/ZEV210.EXE", {}, options)) return result;
  watcher.Installer.store(session.Job);
  const auto wait = std::chrono::seconds(60);
  if (!WaitForText(session, " Let's go? ", wait)) {
    std::fprintf(stderr, "no greeting:\n%s", ScreenText(session).c_str());
    return result;
  }
  SendKeys(session, PtyKeys::Enter);
  if (!WaitForText(session, "Install ZEV into", wait)) return result;

  std::map<std::string, FileEvent> created;  // path to the event of its creation
  std::map<std::uint32_t, std::string> movedFrom;
  std::map<std::string, std::string> renamed;  // created path to the name it was given
  std::vector<Interval> closed;                // installer files not yet told large or small
  pid_t dd = -1;
  auto reapDd = [&](bool block) {
    int status = 0;
    if (dd >= 0 && waitpid(dd, &status, block ? 0 : WNOHANG) == dd) {
      dd = -1;
      std::error_code ignored;
      fs::remove(root + "/" + DdOutput, ignored);
    }
  };
  auto serveEvents = [&] {
    for (const FileEvent& event : TakeEvents(watcher)) {
      if ((event.Mask & IN_CREATE) != 0) created[event.Path] = event;
      if ((event.Mask & IN_MOVED_FROM) != 0) movedFrom[event.Cookie] = event.Path;
      if ((event.Mask & IN_MOVED_TO) != 0 && movedFrom.count(event.Cookie) != 0) {
        renamed[movedFrom[event.Cookie]] = event.Path;
      }
      if ((event.Mask & IN_CLOSE_WRITE) == 0 || created.count(event.Path) == 0) continue;
      const FileEvent& start = created[event.Path];
      const bool haveCpu = start.CpuMs >= 0 && event.CpuMs >= 0;
      const Interval interval{start.AtMs, event.AtMs, event.Path,
                              haveCpu ? event.CpuMs - start.CpuMs : -1};
      created.erase(event.Path);
      if (event.Path == DdOutput) {
        result.Dds.push_back(interval);
      } else {
        closed.push_back(interval);
      }
    }
    // A closed file is told by its size, under the name it has now.
    for (auto it = closed.begin(); it != closed.end();) {
      const std::string now = renamed.count(it->Path) ? renamed[it->Path] : it->Path;
      struct stat st {};
      if (stat((root + "/" + now).c_str(), &st) != 0) {
        ++it;  // renamed, and the rename not seen yet
        continue;
      }
      if (static_cast<std::uint64_t>(st.st_size) == image.BigBytes) {
        result.Copies.push_back(Interval{it->StartMs, it->EndMs, now, it->CpuMs});
        const std::string entry = fs::path(now).filename().string();
        if (dd < 0 && image.Start.count(entry) != 0) {
          dd = StartDd(image, entry, root);
          watcher.Dd.store(dd);
        }
      }
      it = closed.erase(it);
    }
  };

  // dd before the first copy, while the destination box waits.
  dd = StartDd(image, BigEntries[0], root);
  watcher.Dd.store(dd);
  reapDd(true);
  SendKeys(session, PtyKeys::Enter);
  const Clock::time_point limit = Clock::now() + std::chrono::minutes(3);
  // "<more>" is answered 30 ms after it shows, and again each second while it stays.
  Clock::time_point moreSeen{};
  Clock::time_point moreAnswered{};
  while (Clock::now() < limit &&
         (result.Copies.size() < static_cast<std::size_t>(CopiesPerRun) || dd >= 0)) {
    WaitFor(
        session, [] { return false; }, std::chrono::milliseconds(10));
    int column = 0;
    int row = 0;
    const Clock::time_point now = Clock::now();
    if (!FindText(session, "<more>", column, row)) {
      moreSeen = Clock::time_point{};
    } else if (moreSeen == Clock::time_point{}) {
      moreSeen = now;
      moreAnswered = Clock::time_point{};
    } else if (now - moreSeen > std::chrono::milliseconds(30) &&
               now - moreAnswered > std::chrono::seconds(1)) {
      SendKeys(session, PtyKeys::Enter);
      moreAnswered = now;
    }
    serveEvents();
    reapDd(false);
  }
  // The last dd's close may still be on its way to the watcher.
  WaitFor(
      session, [] { return false; }, std::chrono::milliseconds(100));
  serveEvents();
  result.PeakKb = StatusKb(session.Job, "VmHWM");
  result.Complete = result.Copies.size() >= static_cast<std::size_t>(CopiesPerRun);
  if (!result.Complete)
    std::fprintf(stderr, "the screen at the end:\n%s", ScreenText(session).c_str());
  SignalPty(session, SIGTERM);
  WaitForExit(session, std::chrono::seconds(10));
  reapDd(true);
  return result;
}

// One installer build: its stub, its folder and image, its figures.
struct Variant {
  std::string Stub;
  std::string Root;
  Image Installer;
  std::unique_ptr<Watcher> Files = std::make_unique<Watcher>();
  std::vector<double> Ratios;
  std::vector<double> InstallerMs;
  std::vector<double> DdMs;
  std::vector<double> CpuRatios;  // the same from the CPU time of the copying thread
  long PeakKb = -1;
};

void Measure(Variant& variant, int run) {
  const RunResult result = RunOnce(variant.Installer, variant.Root, *variant.Files);
  variant.PeakKb = std::max(variant.PeakKb, result.PeakKb);
  if (!result.Complete) {
    std::printf("  run %d: only %zu large copies seen\n", run, result.Copies.size());
    return;
  }
  for (std::size_t i = 0; i < result.Copies.size(); ++i) {
    const Interval& copy = result.Copies[i];
    const double previousEnd = i > 0 ? result.Copies[i - 1].EndMs : -1e18;
    const double nextStart = i + 1 < result.Copies.size() ? result.Copies[i + 1].StartMs : 1e18;
    std::vector<double> beside;
    std::vector<double> besideCpu;
    for (const Interval& dd : result.Dds) {
      const bool before = dd.StartMs > previousEnd && dd.EndMs < copy.StartMs;
      const bool after = dd.StartMs > copy.EndMs && dd.EndMs < nextStart;
      if (!before && !after) continue;
      beside.push_back(dd.Ms());
      if (dd.CpuMs > 0) besideCpu.push_back(dd.CpuMs);
    }
    if (beside.empty()) {
      std::printf("  run %d, %-20s %8.1f ms, no dd beside it\n", run, copy.Path.c_str(), copy.Ms());
      continue;
    }
    double dd = 0;
    for (double ms : beside)
      dd += ms;
    dd /= static_cast<double>(beside.size());
    variant.Ratios.push_back(dd / copy.Ms());
    variant.InstallerMs.push_back(copy.Ms());
    variant.DdMs.push_back(dd);
    std::printf("  run %d, %-20s %8.1f ms, dd %8.1f ms (%zu beside it): %.3f", run,
                copy.Path.c_str(), copy.Ms(), dd, beside.size(), dd / copy.Ms());
    if (copy.CpuMs > 0 && !besideCpu.empty()) {
      double ddCpu = 0;
      for (double ms : besideCpu)
        ddCpu += ms;
      ddCpu /= static_cast<double>(besideCpu.size());
      variant.CpuRatios.push_back(ddCpu / copy.CpuMs);
      std::printf("; CPU %.1f ms, dd %.1f ms: %.3f", copy.CpuMs, ddCpu, ddCpu / copy.CpuMs);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 4;
  const int mib = argc > 2 ? std::atoi(argv[2]) : 256;
  std::vector<Variant> variants(argc > 3 ? static_cast<std::size_t>(argc - 3) : 1);
  for (std::size_t i = 0; i < variants.size(); ++i) {
    variants[i].Stub = argc > 3 ? argv[3 + i] : std::string(ZEV_BUILD_DIR) + "/zev210-stub";
  }
  const char* chosen = std::getenv("ZEV_BENCH_DIR");
  std::string pattern = std::string(chosen ? chosen : "/dev/shm") + "/zev-copy-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string top = pattern;
  std::printf("installer copy against dd: %d MiB entries, in %s\n", mib, top.c_str());
  for (std::size_t i = 0; i < variants.size(); ++i) {
    Variant& variant = variants[i];
    variant.Root = top + "/" + std::to_string(i + 1);
    fs::create_directory(variant.Root);
    variant.Installer.Path = variant.Root + "/ZEV210.EXE";
    if (!WriteImage(variant.Installer, variant.Stub, static_cast<std::uint32_t>(mib) << 20)) {
      std::fprintf(stderr, "cannot build the installer image from %s\n", variant.Stub.c_str());
      fs::remove_all(top);
      return 1;
    }
    Watcher& watcher = *variant.Files;
    watcher.Root = variant.Root;
    watcher.Fd = inotify_init1(IN_CLOEXEC);
    WatchFolder(watcher, "");
    watcher.Thread = std::thread(WatchLoop, std::ref(watcher));
  }
  // The builds take turns, run by run, so that each meets the machine as the others do.
  for (int run = 1; run <= runs; ++run) {
    for (Variant& variant : variants) {
      if (variants.size() > 1) std::printf("  %s\n", variant.Stub.c_str());
      Measure(variant, run);
    }
  }
  for (Variant& variant : variants) {
    Watcher& watcher = *variant.Files;
    watcher.Stop.store(true);
    watcher.Thread.join();
    close(watcher.Fd);
  }
  std::error_code ignored;
  fs::remove_all(top, ignored);

  const double mibs = static_cast<double>(mib);
  for (const Variant& variant : variants) {
    std::printf("%s\n", variant.Stub.c_str());
    if (variant.Ratios.empty()) {
      std::printf("  no copy was measured\n");
      continue;
    }
    std::printf("  %zu copies: installer %.0f MiB/s, dd %.0f MiB/s (medians)\n",
                variant.Ratios.size(), mibs / (Median(variant.InstallerMs) / 1000),
                mibs / (Median(variant.DdMs) / 1000));
    std::printf("  ratio to dd: median %.3f, lowest %.3f, highest %.3f\n", Median(variant.Ratios),
                *std::min_element(variant.Ratios.begin(), variant.Ratios.end()),
                *std::max_element(variant.Ratios.begin(), variant.Ratios.end()));
    if (!variant.CpuRatios.empty()) {
      std::printf("  by CPU time of the copying thread: median %.3f, lowest %.3f, highest %.3f\n",
                  Median(variant.CpuRatios),
                  *std::min_element(variant.CpuRatios.begin(), variant.CpuRatios.end()),
                  *std::max_element(variant.CpuRatios.begin(), variant.CpuRatios.end()));
    }
    std::printf("  peak resident memory of the installer during the copies: %ld KiB (VmHWM)\n",
                variant.PeakKb);
  }
  const Variant& first = variants.front();
  if (first.Ratios.empty()) return 2;
  std::printf("goal: installer copy against dd %.3f (at least 0.97)%s\n", Median(first.Ratios),
              Median(first.Ratios) >= 0.97 ? "" : " SHORT");
  return 0;
}
