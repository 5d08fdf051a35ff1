#include "platform/dos/program_exec.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_path.h"
#include "platform/dos/host_encoding.h"
#include "platform/dos/host_shell.h"

extern char** environ;

namespace {

// A command tail fills at most the 126 bytes DOS keeps for it in the child's prefix.
constexpr std::size_t MaxCommandTail = 126;

// What 4Dh gives: set by every run, read once.
std::uint16_t ChildReturnWord = 0;

std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A missing program is "file not found" when its directory is there, else "path not found".
DosError MissingProgramError(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return DosError::FileNotFound;
  const std::string directory = slash == 0 ? std::string("/") : hostPath.substr(0, slash);
  return IsDirectory(directory) ? DosError::FileNotFound : DosError::PathNotFound;
}

DosError SpawnError(int error, const std::string& hostPath) {
  switch (error) {
    case ENOENT:
      return MissingProgramError(hostPath);
    case ENOTDIR:
      return DosError::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return DosError::AccessDenied;
    case ENOEXEC:
      return DosError::InvalidFormat;
    case ENOMEM:
      return DosError::NotEnoughMemory;
    default:
      return DosErrorFromErrno(error);
  }
}

std::uint16_t ReturnWordOf(int status) {
  if (WIFSIGNALED(status)) return static_cast<std::uint16_t>(0x100 | (WTERMSIG(status) & 0xFF));
  return static_cast<std::uint16_t>(WEXITSTATUS(status) & 0xFF);
}

// The child starts with every signal at its default and none blocked: whatever the installer
// ignores or blocks for itself (Ctrl-C while the child runs, the tick thread's mask) would
// otherwise be inherited through the exec.
struct SpawnAttributes {
  posix_spawnattr_t Attr{};
  bool Ready = false;

  SpawnAttributes() {
    if (posix_spawnattr_init(&Attr) != 0) return;
    Ready = true;
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&Attr, &all);
    posix_spawnattr_setsigmask(&Attr, &none);
    posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() {
    if (Ready) posix_spawnattr_destroy(&Attr);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

int WaitForChild(pid_t child) {
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WUNTRACED);
    if (done == child) {
      // A DOS program cannot be put aside: one stopped on its own is woken again.
      if (WIFSTOPPED(status)) {
        ::kill(child, SIGCONT);
        continue;
      }
      return status;
    }
    if (done < 0 && errno != EINTR) return 0;
  }
}

}  // namespace

DosError DosExec(std::string_view path, std::string_view commandTail) {
  if (path.empty()) return DosError::FileNotFound;
  if (!DosNameFits(path)) return DosError::PathNotFound;
  const std::string hostPath = HostPath(path);
  if (hostPath.empty()) return DosError::FileNotFound;

  // The arguments are names and words for the host too; one that the host's encoding cannot
  // spell, or that holds a zero byte, would reach the child as another word.
  std::string hostTail;
  if (!HostFromDos(commandTail.substr(0, MaxCommandTail), hostTail) ||
      hostTail.find('\0') != std::string::npos) {
    return DosError::PathNotFound;
  }
  std::vector<std::string> arguments = SplitAtBlanks(hostTail);
  HostShellStart shell;
  if (arguments.empty()) shell = StartHostShell(hostPath);
  arguments.insert(arguments.begin(), shell.ExtraArguments.begin(), shell.ExtraArguments.end());
  arguments.insert(arguments.begin(), hostPath);
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The environment as it is, with what the shell's start takes over it.
  std::vector<std::string> settings = shell.Environment;
  std::vector<char*> envp;
  for (std::string& setting : settings)
    envp.push_back(setting.data());
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const std::string& setting : settings)
      replaced = replaced || std::string_view(setting).substr(0, setting.find('=')) == name;
    if (!replaced) envp.push_back(*entry);
  }
  envp.push_back(nullptr);

  SpawnAttributes attributes;
  if (!attributes.Ready) {
    EndHostShell(shell);
    return DosError::NotEnoughMemory;
  }
  pid_t child = 0;
  const int error =
      ::posix_spawn(&child, hostPath.c_str(), nullptr, &attributes.Attr, argv.data(), envp.data());
  if (error != 0) {
    EndHostShell(shell);
    return SpawnError(error, hostPath);
  }
  ChildReturnWord = ReturnWordOf(WaitForChild(child));
  EndHostShell(shell);
  return DosError::None;
}

std::uint16_t DosChildReturnWord() {
  const std::uint16_t word = ChildReturnWord;
  ChildReturnWord = 0;
  return word;
}
