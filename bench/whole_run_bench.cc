// Whole-process figures of one scripted full installation in a pseudo-terminal:
// - pacing: the run's wall time, less the time it waited for the operator, against the sum of
//   the pauses that its own typed output calls for (plus the title and the closing curtain);
// - idle: CPU time used during 30 s at the final wait while the running text moves, against a
//   bare 18.2 Hz timer loop (tick_floor) run beside it over the same seconds;
// - terminal output: bytes per running-text step, per typed character, and for the run; the
//   program's own write() calls per running-text step, from the kernel's count;
// - start: from exec to the first frame, and the peak resident memory (the kernel's VmHWM of
//   the installer process itself).
//
//   build/bench/whole_run_bench [installer] [idle seconds]
//
// The operator answers every prompt 30 ms after it shows; that time, and the idle phase, are
// the operator's and are left out of the pacing figure. Lines starting "goal:" are the figures
// bench/figures sums up.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/proc_status.h"
#include "bench/pty_meter.h"
#include "bench/report_tracker.h"
#include "screen/title.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr auto Long = std::chrono::seconds(60);
constexpr auto ThinkTime = std::chrono::milliseconds(30);
constexpr double TickMs = 54.925;
constexpr int IdleWindowSeconds = 5;

// The title's pauses as its steps call them: 25 and 7 fed lines of 3 ms, three letters faded
// through LetterFade at 80 ms and held 300 ms, the dashes through DashFade likewise, 91 wipe
// steps of 20 ms. The curtain at the end: 25 steps of 25 ms.
double TitlePauses() {
  return (25 + 7) * 3.0 + 3 * (LetterFade[0] * 80.0 + 300) + DashFade[0] * 80.0 + 300 + 91 * 20.0;
}
constexpr double CurtainPauses = 25 * 25.0;

std::string BuildDir() {
  return ZEV_BUILD_DIR;
}

// CPU time of each thread of the process, in ns, from the scheduler's own account; the main
// thread first.
std::vector<double> ThreadCpuNs(pid_t pid) {
  std::vector<double> threads(1, 0.0);
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream stat(task.path() / "schedstat");
    double ns = 0;
    if (!(stat >> ns)) continue;
    if (task.path().filename() == std::to_string(pid)) {
      threads[0] = ns;
    } else {
      threads.push_back(ns);
    }
  }
  return threads;
}

double Sum(const std::vector<double>& values) {
  double sum = 0;
  for (double value : values)
    sum += value;
  return sum;
}

// A count from /proc/<pid>/io (syscr, syscw: read and write calls of the whole process).
long IoCount(pid_t pid, const std::string& field) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long value = 0;
  while (io >> name >> value) {
    if (name == field + ":") return value;
  }
  return -1;
}

// Voluntary context switches of each thread but the main one: how often the tick thread slept.
long TickThreadWakes(pid_t pid) {
  long wakes = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    if (task.path().filename() == std::to_string(pid)) continue;
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) wakes += std::atol(line.c_str() + 24);
    }
  }
  return wakes;
}

// The bare timer loop, started beside the idle phase; its output is read once it has ended.
struct FloorRun {
  pid_t Pid = -1;
  int Output = -1;
};

FloorRun StartFloor(int seconds) {
  FloorRun run;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::string program = BuildDir() + "/bench/tick_floor";
  std::string duration = std::to_string(seconds);
  char* argv[] = {program.data(), duration.data(), nullptr};
  if (posix_spawn(&run.Pid, program.c_str(), &actions, nullptr, argv, environ) != 0) run.Pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  run.Output = pipeEnds[0];
  return run;
}

// The floor's CPU and wall time in ms; false when it did not run.
bool FinishFloor(const FloorRun& run, double& cpuMs, double& wallMs, std::string& said) {
  if (run.Pid < 0) return false;
  char buffer[512];
  ssize_t got = 0;
  while ((got = read(run.Output, buffer, sizeof buffer)) > 0)
    said.append(buffer, static_cast<std::size_t>(got));
  close(run.Output);
  int status = 0;
  waitpid(run.Pid, &status, 0);
  const std::size_t at = said.find("floor cpu_ms ");
  return at != std::string::npos &&
         std::sscanf(said.c_str() + at, "floor cpu_ms %lf wall_ms %lf", &cpuMs, &wallMs) == 2;
}

bool Shows(const PtyMeter& meter, std::string_view text) {
  return ScreenShows(meter.Screen, text);
}

// Waits for the text; false (and the screen on stderr) when it never comes.
bool Await(PtyMeter& meter, std::string_view text) {
  if (WaitMetered(
          meter, [&] { return Shows(meter, text); }, Long))
    return true;
  std::fprintf(stderr, "never showed \"%.*s\":\n", static_cast<int>(text.size()), text.data());
  for (const std::string& row : meter.Screen.Texts)
    std::fprintf(stderr, "%s\n", row.c_str());
  return false;
}

// The operator's answer: think, press, and press again if the wait had not begun yet. The
// segment that the key starts begins when the key that the screen answered was sent.
double Answer(PtyMeter& meter, ReportTracker& tracker, std::string_view key,
              const std::function<bool()>& answered, const std::string& segment,
              double fixedMs = 0) {
  for (int tries = 0; tries < 10; ++tries) {
    PumpFor(meter, ThinkTime);
    const double sent = SinceStartMs(meter);
    if (tries == 0) {
      BeginSegment(tracker, segment, sent, fixedMs);
    } else {
      tracker.Segments.back().StartMs = sent;
    }
    SendKeys(meter.Session, key);
    if (WaitMetered(meter, answered, std::chrono::milliseconds(1500))) return sent;
  }
  std::fprintf(stderr, "the program never answered a key\n");
  std::exit(1);
}

struct Lateness {
  double Min = 1e9;
  double Max = -1e9;
  double Drift = 0;  // last event's lateness less the first's, within a segment
};

struct IntervalStats {
  int Count = 0;
  int Shorter = 0;  // intervals more than 0.25 ms under their nominal pause
  double MinExcess = 1e9;
  double MaxExcess = -1e9;
  double SumExcess = 0;
  int Merged = 0;
};

void Print(const char* format, double value) {
  std::printf(format, value);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string installer = argc > 1 ? argv[1] : BuildDir() + "/ZEV210.EXE";
  const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 30;

  std::string pattern = (fs::temp_directory_path() / "zev-run-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern;
  fs::copy_file(installer, dir + "/ZEV210.EXE");

  PtyOptions options;
  options.Directory = dir;
  options.Environment = {"RA", "FD", "COMSPEC"};

  PtyMeter meter;
  ReportTracker tracker;
  double firstChunkMs = -1;
  double firstFrameMs = -1;
  meter.OnChunk = [&](const MeterChunk& chunk, const MeterScreen& before,
                      const MeterScreen& after) {
    if (firstChunkMs < 0) firstChunkMs = chunk.AtMs;
    if (firstFrameMs < 0 && after.AltScreen) firstFrameMs = chunk.AtMs;
    TrackChunk(tracker, chunk, before, after);
  };
  BeginSegment(tracker, "title and packet notice", 0, TitlePauses());
  if (!StartMetered(meter, dir + "/ZEV210.EXE", options)) return 1;
  const pid_t job = meter.Session.Job;

  if (!Await(meter, " Let's go? ")) return 1;
  NotePrompt(tracker, SinceStartMs(meter));
  EndSegment(tracker, SinceStartMs(meter));

  Answer(
      meter, tracker, "\r", [&] { return Shows(meter, "Install ZEV into"); },
      "greeting to destination box");
  NotePrompt(tracker, SinceStartMs(meter));
  EndSegment(tracker, SinceStartMs(meter));

  Answer(
      meter, tracker, "\r", [&] { return !Shows(meter, "Install ZEV into"); }, "report page 1");
  for (int page = 1;; ++page) {
    if (!WaitMetered(
            meter,
            [&] { return Shows(meter, "<more>") || Shows(meter, "Press ENTER to exit to DOS"); },
            Long)) {
      std::fprintf(stderr, "the report stalled\n");
      return 1;
    }
    EndSegment(tracker, tracker.Segments.back().Events.empty()
                            ? SinceStartMs(meter)
                            : tracker.Segments.back().Events.back().AtMs);
    if (Shows(meter, "Press ENTER to exit to DOS")) break;
    Answer(
        meter, tracker, "\r", [&] { return !Shows(meter, "<more>"); },
        "report page " + std::to_string(page + 1));
  }

  // Idle at the final wait: only the running text moves. The bare timer loop runs beside it.
  const std::size_t chunksBeforeIdle = meter.Chunks.size();
  const long writesBeforeIdle = IoCount(job, "syscw");
  const std::size_t idleChunksBefore = meter.Chunks.size();
  const std::size_t idleBytesBefore = meter.TotalBytes;
  const std::size_t tickerChunksBefore = tracker.TickerOnlyChunks;
  const long readsBefore = IoCount(job, "syscr");
  const long wakesBefore = TickThreadWakes(job);
  const std::vector<double> cpuBefore = ThreadCpuNs(job);
  const double idleStart = SinceStartMs(meter);
  // In windows of 5 s, each with a bare timer loop of its own beside it: a busy machine's
  // cost of a wake-up changes from one moment to the next, and the ratio of each window is
  // taken under the same conditions.
  std::vector<double> windowRatios;
  double floorCpuMs = 0;
  double floorWallMs = 0;
  std::string floorSaid;
  for (int left = idleSeconds; left > 0; left -= IdleWindowSeconds) {
    const int seconds = std::min(left, IdleWindowSeconds);
    const std::vector<double> windowBefore = ThreadCpuNs(job);
    const double windowStart = SinceStartMs(meter);
    const FloorRun floor = StartFloor(seconds);
    PumpFor(meter, std::chrono::seconds(seconds));
    double cpuMs = 0;
    double wallMs = 0;
    const bool ran = FinishFloor(floor, cpuMs, wallMs, floorSaid);
    const double installerShare =
        (Sum(ThreadCpuNs(job)) - Sum(windowBefore)) / 1e6 / (SinceStartMs(meter) - windowStart);
    if (!ran || cpuMs <= 0) continue;
    floorCpuMs += cpuMs;
    floorWallMs += wallMs;
    windowRatios.push_back(installerShare / (cpuMs / wallMs));
  }
  const double idleMs = SinceStartMs(meter) - idleStart;
  const std::vector<double> cpuAfter = ThreadCpuNs(job);
  const double idleCpuNs = Sum(cpuAfter) - Sum(cpuBefore);
  const long idleWrites = IoCount(job, "syscw") - writesBeforeIdle;
  const long idleReads = IoCount(job, "syscr") - readsBefore;
  const long idleWakes = TickThreadWakes(job) - wakesBefore;
  const std::size_t idleChunks = meter.Chunks.size() - idleChunksBefore;
  const std::size_t idleBytes = meter.TotalBytes - idleBytesBefore;
  const std::size_t idleTickerChunks = tracker.TickerOnlyChunks - tickerChunksBefore;
  const long peakBeforeExitKb = StatusKb(job, "VmHWM");

  Answer(
      meter, tracker, " ", [&] { return meter.Session.OutputEnded; }, "closing curtain to exit",
      CurtainPauses);
  const double exitMs = meter.EndedMs;
  EndSegment(tracker, exitMs);
  if (!WaitForExit(meter.Session, Long)) return 1;
  // The CPU time of the terminal's stand-in shell and the installer it waited for.
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  std::error_code ignored;
  fs::remove_all(dir, ignored);

  // Pacing.
  double expected = 0;
  double measured = 0;
  IntervalStats charIntervals;   // a character after a character: 5 ms
  IntervalStats otherIntervals;  // around line ends and the notice: 505 ms and more
  double worstDrift = 0;
  double worstLate = 0;
  double leastLate = 1e9;
  std::printf("Segments (measured against the pauses their output calls for):\n");
  for (const ReportSegment& segment : tracker.Segments) {
    const double took = segment.EndMs - segment.StartMs;
    expected += segment.ExpectedMs();
    measured += took;
    Lateness late;
    double due = segment.StartMs + segment.FixedMs;
    bool firstEvent = true;
    double firstLate = 0;
    for (std::size_t i = 0; i < segment.Events.size(); ++i) {
      const ReportEvent& event = segment.Events[i];
      due += event.NominalMs;
      const double lateness = event.AtMs - due;
      if (firstEvent) firstLate = lateness;
      firstEvent = false;
      late.Min = std::min(late.Min, lateness);
      late.Max = std::max(late.Max, lateness);
      late.Drift = lateness - firstLate;
      if (i == 0 || event.Kind == ReportEventKind::Prompt) continue;
      if (event.SameChunk) {
        ++charIntervals.Merged;
        continue;
      }
      const double excess = event.AtMs - segment.Events[i - 1].AtMs - event.NominalMs;
      IntervalStats& intervals = event.NominalMs == 5 && event.Kind == ReportEventKind::Char
                                     ? charIntervals
                                     : otherIntervals;
      ++intervals.Count;
      intervals.SumExcess += excess;
      intervals.MinExcess = std::min(intervals.MinExcess, excess);
      intervals.MaxExcess = std::max(intervals.MaxExcess, excess);
      if (excess < -0.25) ++intervals.Shorter;
    }
    if (!segment.Events.empty()) {
      worstDrift = std::max(worstDrift, std::fabs(late.Drift));
      worstLate = std::max(worstLate, late.Max);
      leastLate = std::min(leastLate, late.Min);
    }
    std::printf("  %-28s measured %9.1f ms  pauses %9.1f ms  ratio %.4f  events %4zu",
                segment.Name.c_str(), took, segment.ExpectedMs(),
                segment.ExpectedMs() > 0 ? took / segment.ExpectedMs() : 0.0,
                segment.Events.size());
    if (!segment.Events.empty()) {
      std::printf("  late %.2f..%.2f ms, drift %+.2f ms", late.Min, late.Max, late.Drift);
    }
    std::printf("\n");
  }
  std::printf("Report lines seen: %zu, typed characters %d, line ends %d, anomalies %d\n",
              tracker.Lines.size(), tracker.TypedChars, tracker.LineEnds, tracker.Anomalies);
  for (const std::string& line : tracker.Lines)
    std::printf("  | %s\n", line.c_str());
  std::printf("\nPacing\n");
  Print("  pauses called for      %10.1f ms\n", expected);
  Print("  wall time less waits   %10.1f ms\n", measured);
  Print("  ratio                  %10.4f   (goal: 1.0000 to 1.0100)\n", measured / expected);
  std::printf(
      "  event lateness against its chain: %.2f to %.2f ms; worst drift in a segment %.2f ms\n",
      leastLate, worstLate, worstDrift);
  for (const auto& [name, intervals] :
       {std::pair<const char*, const IntervalStats&>{"character to character (5 ms)",
                                                     charIntervals},
        std::pair<const char*, const IntervalStats&>{"around line ends (505 ms and more)",
                                                     otherIntervals}}) {
    std::printf(
        "  %s: %d intervals, excess over nominal %.3f to %.3f ms, mean %.3f ms; %d "
        "shorter by more than 0.25 ms\n",
        name, intervals.Count, intervals.MinExcess, intervals.MaxExcess,
        intervals.Count ? intervals.SumExcess / intervals.Count : 0.0, intervals.Shorter);
  }
  std::printf("  %d characters arrived in one chunk with the one before\n", charIntervals.Merged);
  std::printf(
      "  (seen from the terminal: the reader's own wake-ups are in these intervals; "
      "bench/program-pauses has the program's side)\n");
  std::printf("goal: whole run against its pauses %.4f (at most 1.003)%s\n", measured / expected,
              measured / expected <= 1.003 ? "" : " SHORT");

  std::printf("\nIdle at the final wait\n");
  const double idleShare = idleCpuNs / 1e6 / idleMs * 100;
  Print("  wall time              %10.1f ms\n", idleMs);
  Print("  CPU time               %10.3f ms\n", idleCpuNs / 1e6);
  Print("  share of one core      %10.4f %%\n", idleShare);
  if (cpuAfter.size() == cpuBefore.size()) {
    std::printf("  by thread (main first):");
    for (std::size_t i = 0; i < cpuAfter.size(); ++i)
      std::printf(" %.3f ms", (cpuAfter[i] - cpuBefore[i]) / 1e6);
    std::printf("\n");
  }
  const double ticks = idleMs / TickMs;
  std::printf("  per tick: %.2f read calls, %.2f sleeps of the tick thread (%.0f ticks)\n",
              idleReads / ticks, idleWakes / ticks, ticks);
  std::printf(
      "  output: %zu chunks, %zu bytes, %ld write() calls; %zu chunks changed only the running "
      "text; %.1f steps were due\n",
      idleChunks, idleBytes, idleWrites, idleTickerChunks, idleMs / (4 * TickMs));
  if (!windowRatios.empty()) {
    const double floorShare = floorCpuMs / floorWallMs * 100;
    std::printf("  the bare timer loop beside it: %.3f ms CPU in %.0f ms, %.4f %% of one core\n",
                floorCpuMs, floorWallMs, floorShare);
    std::sort(windowRatios.begin(), windowRatios.end());
    const std::size_t n = windowRatios.size();
    const double median =
        n % 2 ? windowRatios[n / 2] : (windowRatios[n / 2 - 1] + windowRatios[n / 2]) / 2;
    std::printf("  against it, window by window (%d s each):", IdleWindowSeconds);
    for (double ratio : windowRatios)
      std::printf(" %.2f", ratio);
    std::printf("; over the whole phase %.3f\n", idleShare / floorShare);
    std::printf(
        "goal: idle against the bare timer loop %.3f (median of the windows; at most 1.3)%s\n",
        median, median <= 1.3 ? "" : " SHORT");
  } else {
    std::printf("  the bare timer loop did not run: %s\n", floorSaid.c_str());
  }
  if (idleTickerChunks > 0) {
    const double perStep = static_cast<double>(idleWrites) / static_cast<double>(idleTickerChunks);
    std::printf("goal: write() calls per running-text step %.2f (1)%s\n", perStep,
                perStep <= 1.0 ? "" : " SHORT");
  }

  std::printf("\nTerminal output\n");
  std::printf(
      "  running-text step: %zu chunks, %.1f bytes each; rewriting the row once: %.1f bytes\n",
      tracker.TickerOnlyChunks,
      tracker.TickerOnlyChunks ? double(tracker.TickerOnlyBytes) / tracker.TickerOnlyChunks : 0.0,
      tracker.TickerOnlyChunks ? tracker.TickerReferenceBytes / tracker.TickerOnlyChunks : 0.0);
  std::printf("  largest step: %.2f of its row's rewrite; %zu steps cost more than the rewrite\n",
              tracker.TickerWorstShare, tracker.TickerOverRewrite);
  std::printf(
      "  with the %.0f bytes that end every update added to the rewrite: largest step %.2f "
      "of it; %zu steps cost more\n",
      ClosingBytes(), tracker.TickerWorstShareClosed, tracker.TickerOverClosedRewrite);
  std::printf(
      "  typed character: %zu chunks, %d characters, %.1f bytes each\n", tracker.TypingChunks,
      tracker.TypingChunkChars,
      tracker.TypingChunkChars ? double(tracker.TypingBytes) / tracker.TypingChunkChars : 0.0);
  std::printf("  whole run: %zu bytes in %zu chunks over %.1f s\n", meter.TotalBytes,
              meter.Chunks.size(), exitMs / 1000);
  std::printf(
      "  up to the final wait: %ld write() calls for %zu chunks (output within 0.3 ms read as "
      "one)\n",
      writesBeforeIdle, chunksBeforeIdle);

  std::printf("\nStart and memory\n");
  Print("  exec to first output   %10.1f ms\n", firstChunkMs);
  Print("  exec to first frame    %10.1f ms\n", firstFrameMs);
  std::printf(
      "  peak resident memory: %ld KiB (VmHWM of the installer at the final wait, after all its "
      "work)\n",
      peakBeforeExitKb);
  const double cpuMs = (children.ru_utime.tv_sec + children.ru_stime.tv_sec) * 1e3 +
                       (children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e3;
  std::printf("  CPU time of the whole run: %.1f ms (%.3f %% of its wall time)\n", cpuMs,
              cpuMs / exitMs * 100);
  std::printf("  exit code %d\n", meter.Session.ExitCode);
  return tracker.Anomalies == 0 && meter.Session.ExitCode == 0 ? 0 : 2;
}
