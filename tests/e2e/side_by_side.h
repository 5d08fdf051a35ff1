#pragma once
// Helpers for end-to-end cases that run side by side, one thread each: a directory per case
// that nobody has to change into, files made before any program starts, starts one at a time,
// and the operator's answers to a whole installation.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/installer_operator.h"
#include "tests/support/scratch_dir.h"

namespace side_by_side {

inline constexpr auto Long = std::chrono::seconds(90);  // a report page takes ten seconds

using ::PressUntil;
using ::PressWhenWaiting;
using ::Shows;

// A directory of the case's own; the threads share one working directory, so none changes it.
// Make every file in it before any case starts: a program forked by another thread meanwhile
// would hold it open for writing, and running it would fail ("text file busy").
struct CaseDir {
  CaseDir() : Path(MakeTempDir("zev-side-")) {}
  ~CaseDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  CaseDir(const CaseDir&) = delete;
  CaseDir& operator=(const CaseDir&) = delete;
  std::string Script(const std::string& name, const std::string& body) const {
    const std::string path = Path + "/" + name;
    WriteHostFile(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string Path;
};

// One start at a time: a terminal's other side is open in this process until its program is
// forked, and a program forked meanwhile by another thread would keep it open too.
inline bool StartOneAtATime(PtySession& s, const std::string& program,
                            const std::vector<std::string>& args, const PtyOptions& options) {
  static std::mutex starting;
  const std::lock_guard<std::mutex> lock(starting);
  return StartPty(s, program, args, options);
}

// Begin, Enter on the proposal, Enter at every "<more>", Space at the end; false with the
// screen in why when the run stalls.
inline bool InstallToTheEnd(PtySession& s, std::string& why) {
  if (!WaitForText(s, " Let's go? ", Long) ||
      !PressUntil(s, PtyKeys::Enter, [&] { return Shows(s, "Install ZEV into"); }) ||
      !PressUntil(s, PtyKeys::Enter, [&] { return !Shows(s, "Install ZEV into"); })) {
    why = "never got past the greeting and the destination box\n" + ScreenText(s);
    return false;
  }
  for (int pages = 0; pages < 10; ++pages) {
    if (!WaitFor(
            s, [&] { return Shows(s, "<more>") || Shows(s, "Press ENTER to exit to DOS"); },
            Long)) {
      why = "the report stalled\n" + ScreenText(s);
      return false;
    }
    if (Shows(s, "Press ENTER to exit to DOS")) break;
    if (!PressUntil(s, PtyKeys::Enter, [&] { return !Shows(s, "<more>"); })) {
      why = "a page prompt took no key\n" + ScreenText(s);
      return false;
    }
  }
  if (!PressUntil(s, " ", [&] { return s.OutputEnded; }) || !WaitForExit(s, Long)) {
    why = "the final wait took no key\n" + ScreenText(s);
    return false;
  }
  return true;
}

// Runs every case on a thread of its own and returns their results in order.
template <typename Result, typename Case>
std::vector<Result> RunAll(const std::vector<Case>& cases,
                           const std::function<Result(const Case&, std::size_t)>& run) {
  std::vector<Result> results(cases.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < cases.size(); ++i)
    threads.emplace_back([&, i] { results[i] = run(cases[i], i); });
  for (std::thread& thread : threads)
    thread.join();
  return results;
}

}  // namespace side_by_side
