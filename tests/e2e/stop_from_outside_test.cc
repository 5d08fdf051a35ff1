// Stops from outside while the installer does no waiting of its own: in the middle of a large
// copy, and at sources that would hold a read for ever (a FIFO as the old control file or as a
// footer). The installer must act on a signal within one block of the copy, on a terminal
// closed without one (the stand-in shell passes no hang-up on) within the 64 blocks between
// two looks at the terminal, remove the file it was writing and give the terminal back as at
// every other stop, within a bound that only a stop that is not acted on can miss.
//
// The copy is caught in the middle for sure: once its scratch file holds a block, the
// installer is stopped (SIGSTOP), the test opens the file and notes its size, sends the stop
// and lets the installer go on. The open descriptor keeps the file readable after its removal,
// so what was written after the stop can be told exactly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "packet/packet_builder.h"
#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/side_by_side.h"
#include "tests/support/installer_run.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using side_by_side::CaseDir;
using side_by_side::Long;

constexpr std::uint32_t PacketStamp = 0x19767814;
constexpr std::int32_t BigSize = 1 << 30;  // ZEV.EXE: a gigabyte, all of it a hole in the packet
constexpr std::uint32_t Block = 4096;
constexpr std::uint32_t BlocksBetweenLooks = 64;
// A stop acted on ends the program in well under a second, however busy the machine; one that
// is not acted on waits for the whole copy or for ever.
constexpr auto StopBound = std::chrono::seconds(5);

// The sample package behind the stub, ZEV.EXE last and made BigSize bytes long.
bool WriteBigInstaller(const std::string& path, std::string& why) {
  std::vector<std::uint8_t> stub;
  if (!ReadHostBytes(ZEV_BUILD_DIR "/zev210-stub", stub, why)) return false;
  std::vector<PacketInput> inputs;
  for (const std::string& name : SamplePackageNames()) {
    const std::string bytes = ReadHostFile(std::string(ZEV_SOURCE_DIR) + "/package/" + name);
    PacketInput input{name, {}, PacketStamp};
    if (name != "ZEV.EXE") input.Contents.assign(bytes.begin(), bytes.end());
    inputs.push_back(input);
  }
  if (inputs.back().Name != "ZEV.EXE") {
    why = "ZEV.EXE is not the last file";
    return false;
  }
  std::vector<std::uint8_t> packet = AssemblePacket(inputs, why);
  if (packet.empty()) return false;
  const std::size_t sizeField = (inputs.size() - 1) * 25 + 17;
  std::memcpy(packet.data() + sizeField, &BigSize, sizeof BigSize);  // little-endian host
  std::string file(stub.begin(), stub.end());
  file.append(packet.begin(), packet.end());
  WriteHostFile(path, file);
  if (truncate(path.c_str(), static_cast<off_t>(file.size()) + BigSize) != 0) {
    why = "cannot make the hole";
    return false;
  }
  chmod(path.c_str(), 0755);
  return true;
}

// The scratch file ZEV.EXE is being copied into, and its size.
bool FindCopy(const std::string& dir, std::string& name, off_t& size) {
  for (const std::string& entry : HiddenEntries(dir)) {
    if (entry.rfind(".~zev210.ZEV.EXE.", 0) != 0) continue;
    struct stat st {};
    if (stat((dir + "/" + entry).c_str(), &st) != 0) continue;
    name = entry;
    size = st.st_size;
    return true;
  }
  return false;
}

enum class Stop { Terminate, HangUpSignal, TerminalClosed, OtherSignal };

std::string StopName(Stop stop, int signal) {
  switch (stop) {
    case Stop::Terminate:
      return "SIGTERM";
    case Stop::HangUpSignal:
      return "SIGHUP";
    case Stop::TerminalClosed:
      return "the terminal closed";
    case Stop::OtherSignal:
      if (signal == SIGRTMIN) return "SIGRTMIN";
      if (signal == SIGRTMAX) return "SIGRTMAX";
      return std::string("SIG") + sigabbrev_np(signal);
  }
  return "";
}

enum class Where { LargeCopy, ControlFifo, FooterFifo, Greeting };

struct Case {
  Where At;
  Stop How;
  int Signal = 0;  // for OtherSignal
  std::string Name() const {
    const char* where = At == Where::LargeCopy     ? "during a large copy"
                        : At == Where::ControlFifo ? "during a FIFO as the old control file"
                        : At == Where::FooterFifo  ? "during a FIFO as FOOTNEW"
                                                   : "at the greeting's wait";
    return StopName(How, Signal) + " " + where;
  }
  int EndingSignal() const {
    return How == Stop::Terminate ? SIGTERM : How == Stop::OtherSignal ? Signal : SIGHUP;
  }
};

// Every other signal whose default ends a process, but the crash signals and SIGXFSZ (ignored,
// so that a file-size limit is a write error): the run ends as at SIGTERM.
std::vector<int> OtherEndingSignals() {
  std::vector<int> signals = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,  SIGPIPE,
                              SIGXCPU, SIGSYS,  SIGTRAP, SIGPWR,  SIGIO,     SIGSTKFLT};
  signals.push_back(SIGRTMIN);
  signals.push_back(SIGRTMAX);
  return signals;
}

struct Prepared {
  CaseDir Dir;
  PtyOptions Options;
  std::string Why;
};

void Prepare(const Case& c, Prepared& prepared) {
  const std::string& dir = prepared.Dir.Path;
  prepared.Options.Directory = dir;
  prepared.Options.Environment = {"RA", "FD", "COMSPEC"};
  if (c.At == Where::LargeCopy) {
    WriteBigInstaller(dir + "/ZEV210.EXE", prepared.Why);
    return;
  }
  if (c.At == Where::Greeting) {
    fs::copy_file(ZEV_BUILD_DIR "/ZEV210.EXE", dir + "/ZEV210.EXE");
    return;
  }
  fs::copy_file(ZEV_BUILD_DIR "/ZEV210.EXE", dir + "/ZEV210.EXE");
  fs::create_directories(dir + "/ZEV");
  WriteHostFile(dir + "/ZEV/FOOTALL.ZEV", "All the files.\r\n");
  if (c.At == Where::ControlFifo) {
    mkfifo((dir + "/ZEV/ZEV.CTL").c_str(), 0666);
    WriteHostFile(dir + "/ZEV/FOOTNEW.ZEV", "New files.\r\n");
  } else {
    WriteHostFile(dir + "/ZEV/ZEV.CTL", "FOOTALL     FOOTALL.ZEV\r\nFOOTNEW     FOOTNEW.ZEV\r\n");
    mkfifo((dir + "/ZEV/FOOTNEW.ZEV").c_str(), 0666);
  }
}

struct Result {
  std::string Name;
  bool Passed = false;
  std::string Why;
  long long StoppedMs = -1;       // from the stop to the end of the program
  long long BytesAfterStop = -1;  // of the copy, when there was one
};

void Send(PtySession& s, const Case& c) {
  if (c.How == Stop::TerminalClosed) {
    HangUpPty(s);
  } else {
    SignalPty(s, c.EndingSignal());
  }
}

// Begin, the proposal, Enter at every "<more>", until ready() holds.
bool DriveUntil(PtySession& s, const std::function<bool()>& ready, std::string& why) {
  if (!WaitForText(s, " Let's go? ", Long) ||
      !PressUntil(s, PtyKeys::Enter, [&] { return Shows(s, "Install ZEV into"); }) ||
      !PressUntil(s, PtyKeys::Enter, [&] { return !Shows(s, "Install ZEV into"); })) {
    why = "never got past the greeting and the destination box";
    return false;
  }
  auto answered = Clock::now();
  const bool reached = WaitFor(
      s,
      [&] {
        if (ready()) return true;
        if (Shows(s, "<more>") && Clock::now() - answered > std::chrono::milliseconds(300)) {
          SendKeys(s, PtyKeys::Enter);
          answered = Clock::now();
        }
        return false;
      },
      Long);
  if (!reached) why = "the moment never came";
  return reached;
}

Result RunCase(const Case& c, const Prepared& prepared) {
  Result result{c.Name(), false, prepared.Why};
  if (!result.Why.empty()) return result;
  const std::string zev = prepared.Dir.Path + "/ZEV";
  PtySession s;
  if (!side_by_side::StartOneAtATime(s, prepared.Dir.Path + "/ZEV210.EXE", {}, prepared.Options)) {
    result.Why = "did not start";
    return result;
  }

  int copy = -1;
  off_t atStop = 0;
  if (c.At == Where::LargeCopy) {
    std::string name;
    off_t size = 0;
    if (!DriveUntil(
            s, [&] { return FindCopy(zev, name, size) && size >= Block; }, result.Why)) {
      result.Why += " (the copy of ZEV.EXE was not seen under way)\n" + ScreenText(s);
      return result;
    }
    SignalPty(s, SIGSTOP);
    if (!WaitFor(
            s, [&] { return PtyProgramStopped(s); }, std::chrono::seconds(10))) {
      result.Why = "the installer did not stop";
      return result;
    }
    copy = open((zev + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (copy < 0 || fstat(copy, &st) != 0 || st.st_size >= BigSize) {
      result.Why = "the copy was not under way when the installer stopped";
      if (copy >= 0) close(copy);
      return result;
    }
    atStop = st.st_size;
  } else if (c.At == Where::Greeting) {
    if (!WaitForText(s, " Let's go? ", Long) ||
        !WaitFor(s, [&] { return PtyProgramWaitsForKey(s); })) {
      result.Why = "no greeting\n" + ScreenText(s);
      return result;
    }
  } else {
    // The stop goes once the step has given its outcome, or once it has shown no outcome for
    // a while: a read that waits for the FIFO would hold it there.
    const std::string step = c.At == Where::ControlFifo ? "Reading old ZEV.CTL - "
                                                        : "Copying FOOTALL+FOOTNEW into FOOT - ";
    const std::string outcome =
        step + (c.At == Where::ControlFifo ? "read error! leaving all as is." : "read error");
    std::optional<Clock::time_point> stepShown;
    const bool reached = DriveUntil(
        s,
        [&] {
          if (Shows(s, outcome)) return true;
          if (!Shows(s, step)) return false;
          if (!stepShown) stepShown = Clock::now();
          return Clock::now() - *stepShown > std::chrono::seconds(2);
        },
        result.Why);
    if (!reached) {
      result.Why += "\n" + ScreenText(s);
      return result;
    }
  }

  const Clock::time_point sent = Clock::now();
  Send(s, c);
  if (c.At == Where::LargeCopy) SignalPty(s, SIGCONT);
  const bool ended = WaitForExit(s, Long);
  const auto took = Clock::now() - sent;

  result.StoppedMs = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  std::string wrong;
  if (!ended) wrong += " did not end;";
  if (took > StopBound) {
    wrong += " took " +
             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
             " ms to stop;";
  }
  const int signal = c.EndingSignal();
  if (ended && s.ExitSignal != signal) {
    wrong += " ended by signal " + std::to_string(s.ExitSignal) + ", code " +
             std::to_string(s.ExitCode) + ";";
  }
  if (c.How != Stop::TerminalClosed && ended && !TerminalRestored(s)) {
    wrong += " terminal not given back;";
  }
  if (copy >= 0) {
    struct stat st {};
    fstat(copy, &st);
    close(copy);
    result.BytesAfterStop = static_cast<long long>(st.st_size - atStop);
    if (st.st_nlink != 0) wrong += " the half-copied file stays;";
    const std::uint32_t most = c.How == Stop::TerminalClosed ? BlocksBetweenLooks : 1;
    // A crash signal may be served by another thread while the copy goes on for a moment, into
    // a file already removed: that the file goes is what counts.
    const bool crash = c.How == Stop::OtherSignal &&
                       (c.Signal == SIGSEGV || c.Signal == SIGBUS || c.Signal == SIGFPE ||
                        c.Signal == SIGILL || c.Signal == SIGABRT);
    if (!crash && st.st_size > atStop + static_cast<off_t>(most * Block)) {
      wrong += " " + std::to_string(st.st_size - atStop) + " bytes written after the stop;";
    }
    if (HostFileExists(zev + "/ZEV.EXE")) wrong += " ZEV.EXE is there;";
  } else if (c.At != Where::Greeting) {
    // The FIFO was neither read nor replaced; the operator's files are as they were.
    struct stat st {};
    const std::string fifo = zev + (c.At == Where::ControlFifo ? "/ZEV.CTL" : "/FOOTNEW.ZEV");
    if (lstat(fifo.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) wrong += " the FIFO is gone;";
    if (ReadHostFile(zev + "/FOOTALL.ZEV") != "All the files.\r\n") wrong += " FOOTALL changed;";
    if (HostFileExists(zev + "/FOOT.ZEV")) wrong += " FOOT.ZEV made;";
  }
  if (fs::exists(zev) && !HiddenEntries(zev).empty()) wrong += " a scratch file stays;";
  result.Passed = wrong.empty();
  result.Why = wrong + (result.Passed ? "" : "\n" + ScreenText(s));
  return result;
}

void RunCases(const std::vector<Case>& cases) {
  // Every file is made before any program starts (see CaseDir).
  std::vector<Prepared> prepared(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    Prepare(cases[i], prepared[i]);
  const std::vector<Result> results = side_by_side::RunAll<Result, Case>(
      cases, [&](const Case& c, std::size_t i) { return RunCase(c, prepared[i]); });
  for (const Result& result : results) {
    EXPECT_TRUE(result.Passed) << result.Name << ":" << result.Why;
    std::cout << "[ stop     ] " << result.Name << ": ended " << result.StoppedMs
              << " ms after the stop";
    if (result.BytesAfterStop >= 0) std::cout << ", " << result.BytesAfterStop << " bytes after it";
    std::cout << "\n";
  }
}

TEST(StopFromOutside, ACopyOrASourceThatWouldWaitStopsWithinABlock) {
  std::vector<Case> cases;
  for (const Stop how : {Stop::Terminate, Stop::HangUpSignal, Stop::TerminalClosed})
    cases.push_back({Where::LargeCopy, how});
  for (const Where at : {Where::ControlFifo, Where::FooterFifo})
    cases.push_back({at, Stop::Terminate});
  cases.push_back({Where::ControlFifo, Stop::TerminalClosed});
  RunCases(cases);
}

// Every signal whose default ends a process, at a wait for a key and in the middle of a copy:
// the run ends by it, the half-written file removed and the terminal given back.
TEST(StopFromOutside, EverySignalThatEndsAProcessEndsTheRunAsAStop) {
  std::vector<Case> cases;
  for (const int signal : OtherEndingSignals()) {
    for (const Where at : {Where::Greeting, Where::LargeCopy})
      cases.push_back({at, Stop::OtherSignal, signal});
  }
  RunCases(cases);
}

// A crash signal sent from outside in the middle of a copy cannot wait for the copy to notice
// it: the handler removes the file being written itself, and gives the terminal back.
#if defined(__SANITIZE_THREAD__)
constexpr bool ThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool ThreadSanitizer = true;
#else
constexpr bool ThreadSanitizer = false;
#endif
#else
constexpr bool ThreadSanitizer = false;
#endif

TEST(StopFromOutside, ACrashSignalFromOutsideLeavesNoHalfWrittenFile) {
  // ThreadSanitizer takes the crash signals for its own report and ends the program itself.
  if (ThreadSanitizer) GTEST_SKIP() << "the crash signals are ThreadSanitizer's";
  std::vector<Case> cases;
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    cases.push_back({Where::LargeCopy, Stop::OtherSignal, signal});
  RunCases(cases);
}

}  // namespace
