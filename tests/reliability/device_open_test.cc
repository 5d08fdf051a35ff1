// Devices where the installer reads or writes: each footer, in the destination and elsewhere,
// the old control file, SETUP.FD under FD, a package file. Opening a device can act (a tape
// rewinds, a watchdog arms), so what an entry is must be learnt without opening it, and only
// regular files are opened for data. Seen twice: from inside, by the file layer's watch on
// every descriptor it opens for data, and from outside, by strace on a second run of these
// very cases, which lists every open the process made.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability/whole_run.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using reliability::PacketStamp;
// Set in the run under strace: the directory to build the cases in.
constexpr const char* InnerRoot = "ZEV_DEVICE_TEST_ROOT";

// Every device the cases made, by its whole path.
std::set<std::string> Devices;

void MakeDevice(const std::string& path, unsigned minor) {
  // 1,3 is null and 1,5 zero; a FIFO stands in where no device may be made.
  unlink(path.c_str());
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) mkfifo(path.c_str(), 0666);
  Devices.insert(fs::weakly_canonical(path).string());
}

// Descriptors the file layer opened for data on anything but a regular file.
std::vector<std::string> NotFiles;
void WatchOpen(int descriptor) {
  struct stat st {};
  if (fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode)) {
    NotFiles.push_back("descriptor " + std::to_string(descriptor) + " of mode " +
                       std::to_string(st.st_mode & S_IFMT));
  }
}

struct Case {
  const char* Name;
  std::string Control;  // the old control file; empty for a full installation
  std::function<void(const std::string& root)> Plant;
  std::string Line;  // a report line that must be there
};

const std::string Footers = "; board\r\nFOOTALL     FOOTALL.ZEV\r\nFOOTNEW     FOOTNEW.ZEV\r\n";

std::vector<Case> Cases() {
  const std::string copying = "Copying FOOTALL+FOOTNEW into FOOT - ";
  return {
      {"SETUP.FD under FD a device", "",
       [](const std::string& root) {
         fs::create_directories(root + "/fd");
         MakeDevice(root + "/fd/SETUP.FD", 5);
         setenv("FD", (root + "/fd").c_str(), 1);
       },
       "I guess you do it first time. Let's install it full!"},
      {"README.ZEV a device", "",
       [](const std::string& root) { MakeDevice(root + "/ZEV/README.ZEV", 3); },
       "Writing README.ZEV - is not a file! leaving it as is."},
      {"ZEV.CTL a device", "; board\r\n",
       [](const std::string& root) {
         fs::remove(root + "/ZEV/ZEV.CTL");
         MakeDevice(root + "/ZEV/ZEV.CTL", 5);
       },
       "Reading old ZEV.CTL - read error! leaving all as is."},
      {"FOOTALL a device in the destination", Footers,
       [](const std::string& root) { MakeDevice(root + "/ZEV/FOOTALL.ZEV", 3); },
       copying + "append error"},
      {"FOOTNEW a device in the destination", Footers,
       [](const std::string& root) { MakeDevice(root + "/ZEV/FOOTNEW.ZEV", 5); },
       copying + "read error"},
      {"FOOTALL a device elsewhere",
       "; board\r\nFOOTALL     outside\\null\r\nFOOTNEW     ZEV\\FOOTNEW.ZEV\r\n",
       [](const std::string& root) { MakeDevice(root + "/outside/null", 3); },
       copying + "append error"},
      {"FOOTNEW a device elsewhere",
       "; board\r\nFOOTALL     FOOTALL.ZEV\r\nFOOTNEW     ZEV/../outside/zero\r\n",
       [](const std::string& root) { MakeDevice(root + "/outside/zero", 5); },
       copying + "read error"},
  };
}

// Every case, one whole headless run each, in a directory of its own below root, so that a
// path names one thing in the whole log.
void RunCases(const std::string& top) {
  Devices.clear();
  NotFiles.clear();
  int number = 0;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const std::string root = top + "/case" + std::to_string(++number);
    for (const char* name : {"RA", "FD", "COMSPEC"})
      unsetenv(name);
    fs::create_directories(root + "/ZEV");
    fs::create_directories(root + "/outside");
    ASSERT_EQ(chdir(root.c_str()), 0);
    WriteSampleInstaller(root, PacketStamp);
    if (!c.Control.empty()) {
      WriteHostFile(root + "/ZEV/ZEV.CTL", c.Control);
      WriteHostFile(root + "/ZEV/FOOTALL.ZEV", "All the files.\r\n");
      WriteHostFile(root + "/ZEV/FOOTNEW.ZEV", "New files.\r\n");
    }
    c.Plant(root);

    SetDataOpenWatch(WatchOpen);
    const InstallerRun run = RunInstallerHeadless(AgreeableOperator);
    SetDataOpenWatch(nullptr);

    ASSERT_EQ(run.ExitCode, 0) << run.FinalScreen;
    const std::vector<std::string> report = ReportTexts(run);
    EXPECT_NE(std::find(report.begin(), report.end(), c.Line), report.end())
        << "no line \"" << c.Line << "\"";
    EXPECT_EQ(NotFiles, std::vector<std::string>{}) << "opened for data";
    NotFiles.clear();
  }
  unsetenv("FD");
  ASSERT_EQ(chdir(top.c_str()), 0);
}

std::string OwnProgram() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// One open of a strace log (-yy: descriptors with their paths and kinds), as far as needed.
struct TracedOpen {
  std::string Whole;  // the name opened, made whole with the directory it is relative to
  std::string Flags;  // as strace spells them
  bool Failed = false;
  std::string Opened;    // the path of the descriptor it gave
  bool Special = false;  // that descriptor is a device, a FIFO or a socket ("<char 1:3>")
};

bool ParseOpen(const std::string& line, TracedOpen& open) {
  std::size_t call = std::string::npos;
  for (const char* name : {"openat(", "openat2(", " open("}) {
    call = line.find(name);
    if (call != std::string::npos) break;
  }
  if (call == std::string::npos) return false;
  const std::size_t quote = line.find('"', call);
  const std::size_t end = quote == std::string::npos ? quote : line.find('"', quote + 1);
  const std::size_t result = line.rfind(" = ");
  if (end == std::string::npos || result == std::string::npos || result < end) return false;
  const std::string name = line.substr(quote + 1, end - quote - 1);
  std::string dir;
  const std::size_t dirStart = line.find('<', call);
  if (dirStart != std::string::npos && dirStart < quote) {
    dir = line.substr(dirStart + 1, line.find('>', dirStart) - dirStart - 1);
  }
  open.Whole =
      (name.rfind('/', 0) == 0 ? fs::path(name) : fs::path(dir) / name).lexically_normal().string();
  const std::size_t flagsEnd = line.find_first_of(",)", end + 3);
  open.Flags = line.substr(end + 3, flagsEnd - end - 3);
  const std::string outcome = line.substr(result + 3);
  open.Failed = outcome.rfind('-', 0) == 0;
  const std::size_t path = outcome.find('<');
  if (path != std::string::npos) {
    const std::size_t inner = outcome.find('<', path + 1);
    const std::size_t close = outcome.find('>', path + 1);
    open.Special = inner != std::string::npos && inner < close;
    open.Opened = outcome.substr(path + 1, (open.Special ? inner : close) - path - 1);
  }
  return true;
}

// The opens that opened one of the devices for data, whatever name they used: a failed one may
// still have reached the device, one that succeeded shows what it got.
std::vector<std::string> DataOpensOfDevices(const std::string& log) {
  std::vector<std::string> found;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    TracedOpen open;
    if (!ParseOpen(line, open)) continue;
    if (open.Flags.find("O_PATH") != std::string::npos) continue;  // a look, not an open
    if ((open.Failed && Devices.count(open.Whole) != 0) ||
        (open.Special && Devices.count(open.Opened) != 0)) {
      found.push_back(line);
    }
  }
  return found;
}

// Opens of a footer for anything but reading: the join only ever reads them.
std::vector<std::string> WritableOpensOfFooters(const std::string& log, int& footerOpens) {
  std::vector<std::string> found;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    TracedOpen open;
    if (!ParseOpen(line, open) || open.Failed) continue;
    if (open.Flags.find("O_PATH") != std::string::npos) continue;
    // The cases write their footers themselves; the installer makes none under those names.
    if (open.Flags.find("O_CREAT") != std::string::npos) continue;
    if (!open.Opened.ends_with("/FOOTALL.ZEV") && !open.Opened.ends_with("/FOOTNEW.ZEV")) continue;
    ++footerOpens;
    if (open.Flags.find("O_RDONLY") == std::string::npos) found.push_back(line);
  }
  return found;
}

TEST(DeviceOpens, NoDeviceIsOpenedForDataWhereverItStands) {
  if (const char* root = getenv(InnerRoot)) {
    // The run under strace: the cases only, the outer run reads the log.
    RunCases(root);
    std::ofstream(std::string(root) + "/devices.txt") << [] {
      std::string all;
      for (const std::string& device : Devices)
        all += device + "\n";
      return all;
    }();
    return;
  }
  ScratchDir scratch;
  RunCases(scratch.Path);

  // From outside: every open the process makes, seen by strace.
  const std::string cases = scratch.Path + "/traced";
  fs::create_directories(cases);
  const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(self->test_suite_name()) + "." + self->name();
  // LeakSanitizer, where it is built in, cannot run under a tracer; the traced run is the
  // same code the untraced one above ran with it.
  const std::string command = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 " +
                              std::string(InnerRoot) + "='" + cases +
                              "' strace -f -qq -yy -e trace=open,openat,openat2 -o '" + cases +
                              "/strace.log' '" + OwnProgram() + "' --gtest_filter=" + filter +
                              " > '" + cases + "/out.txt' 2>&1";
  ASSERT_EQ(system("command -v strace > /dev/null"), 0)
      << "strace is missing (scripts/lib/packages.sh installs it)";
  const int status = system(command.c_str());
  const std::string log = ReadHostFile(cases + "/strace.log");
  if (log.find("PTRACE_TRACEME") != std::string::npos ||
      ReadHostFile(cases + "/out.txt").find("Operation not permitted") != std::string::npos) {
    GTEST_SKIP() << "this machine lets no process be traced";
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the traced run failed:\n"
                                                             << ReadHostFile(cases + "/out.txt");
  Devices.clear();
  std::istringstream listed(ReadHostFile(cases + "/devices.txt"));
  for (std::string device; std::getline(listed, device);)
    Devices.insert(device);
  ASSERT_EQ(Devices.size(), Cases().size()) << "every case made its device";
  ASSERT_NE(log.find("ZEV210.EXE"), std::string::npos) << "the log shows the opens";
  const std::vector<std::string> opens = DataOpensOfDevices(log);
  EXPECT_TRUE(opens.empty()) << opens.size() << " opens of a device for data, the first:\n"
                             << opens.front();
  int footerOpens = 0;
  const std::vector<std::string> writable = WritableOpensOfFooters(log, footerOpens);
  EXPECT_GT(footerOpens, 0) << "the log shows the footers opened";
  EXPECT_TRUE(writable.empty()) << writable.size() << " opens of a footer for writing, the first:\n"
                                << writable.front();
}

}  // namespace
