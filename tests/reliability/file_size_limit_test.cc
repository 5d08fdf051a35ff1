// A real file-size limit (what `ulimit -f 4` sets) in a child process that starts with the
// signal the limit raises at its default, which ends a process: the installer must take the
// limit as a write that fails, report it like a full disk and run to its end.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/reliability/whole_run.h"
#include "tests/support/scratch_dir.h"

namespace {

using reliability::PacketStamp;
constexpr rlim_t Limit = 4 * 1024;  // ulimit -f counts blocks of 1024 bytes

// The child's report lines and whether it reached the final wait, one line each.
std::string RunLimitedChild(const std::string& dir, int& status) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = Limit;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || chdir(dir.c_str()) != 0) _exit(3);
    std::string out;
    try {
      const InstallerRun run = RunInstallerHeadless(AgreeableOperator);
      for (const std::string& line : ReportTexts(run))
        out += line + "\n";
      out += run.Asked.empty() ? "(no wait)" : "(last wait: " + run.Asked.back() + ")";
      const ssize_t written = write(channel[1], out.data(), out.size());
      _exit(written == static_cast<ssize_t>(out.size()) ? run.ExitCode : 4);
    } catch (...) {
      _exit(5);
    }
  }
  close(channel[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(channel[0]);
  waitpid(child, &status, 0);
  return text;
}

TEST(FileSizeLimit, ARealLimitIsAWriteErrorAndTheRunGoesToItsEnd) {
  for (const char* name : {"RA", "FD", "COMSPEC"})
    unsetenv(name);
  ScratchDir scratch;
  WriteSampleInstaller(scratch.Path, PacketStamp);
  int status = 0;
  const std::string report = RunLimitedChild(scratch.Path, status);

  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << report;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << report;
  EXPECT_NE(report.find("(last wait: exit)"), std::string::npos) << report;

  // Each file is whole or not there, and its line says which.
  const std::string zev = scratch.Path + "/ZEV/";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"EXAMPLE\\QX-ZEV.CTL", "ZEV.CTL"},
      {"EXAMPLE\\TITLE.ZEV", "TITLE.ZEV"},
      {"ZEV.EXE", "ZEV.EXE"},
      {"ZEV.CTL", "ZEV.CTL"},
      {"FOOT.ZEV", "FOOT.ZEV"},
      {"NEWS.ZEV", "NEWS.ZEV"},
      {"README.ZEV", "README.ZEV"}};
  for (const auto& [shown, name] : files) {
    SCOPED_TRACE(shown);
    const std::string bytes = ReadHostFile(std::string(ZEV_SOURCE_DIR) + "/package/" + name);
    std::string host = shown;
    if (host.rfind("EXAMPLE\\", 0) == 0) host[7] = '/';
    const bool fits = bytes.size() <= Limit;
    EXPECT_NE(report.find("Writing " + shown + " - " + (fits ? "Ok" : "write error") + "\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(HostFileExists(zev + host), fits);
    if (fits) {
      EXPECT_EQ(ReadHostFile(zev + host), bytes);
    }
  }
  EXPECT_TRUE(HiddenEntries(zev).empty());
  EXPECT_TRUE(HiddenEntries(zev + "EXAMPLE").empty());
}

}  // namespace
