#include "platform/dos/host_shell.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string_view>

namespace {

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string OwnSetting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A directory of the start-up files, its owner's alone, in the temporary directory.
bool MakeStartDir(HostShellStart& start) {
  const char* dir = std::getenv("TMPDIR");
  std::string name =
      std::string(dir != nullptr && *dir == '/' ? dir : "/tmp") + "/zev210-shell-XXXXXX";
  if (mkdtemp(name.data()) == nullptr) return false;
  start.StartDir = name;
  return true;
}

// One start-up file in the start directory; its path, or "" when it could not be written.
std::string AddStartFile(HostShellStart& start, const std::string& name, std::string_view text) {
  const std::string path = start.StartDir + "/" + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::string();
  start.StartFiles.push_back(name);
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && written ? path : std::string();
}

// zsh reads its files from ZDOTDIR: ours reads the operator's (and follows a ZDOTDIR their
// .zshenv sets), then gives ZDOTDIR back as it was.
constexpr std::string_view ZshEnv =
    "zev210_dotdir=$ZDOTDIR\n"
    "if (( ${+ZEV210_OWN_ZDOTDIR} )); then ZDOTDIR=$ZEV210_OWN_ZDOTDIR; else unset ZDOTDIR; fi\n"
    "[[ -r ${ZDOTDIR:-$HOME}/.zshenv ]] && . ${ZDOTDIR:-$HOME}/.zshenv\n"
    "if (( ${+ZDOTDIR} )); then ZEV210_OWN_ZDOTDIR=$ZDOTDIR; else unset ZEV210_OWN_ZDOTDIR; fi\n"
    "ZDOTDIR=$zev210_dotdir\n"
    "unset zev210_dotdir\n";
constexpr std::string_view ZshRc =
    "if (( ${+ZEV210_OWN_ZDOTDIR} )); then export ZDOTDIR=$ZEV210_OWN_ZDOTDIR; else unset "
    "ZDOTDIR; fi\n"
    "unset ZEV210_OWN_ZDOTDIR\n"
    "[[ -r ${ZDOTDIR:-$HOME}/.zshrc ]] && . ${ZDOTDIR:-$HOME}/.zshrc\n"
    "alias EXIT=exit\n";

bool PrepareStart(HostShellStart& start, const std::string& kind) {
  if (kind == "fish") {
    // fish reads its own configuration, then this.
    start.ExtraArguments = {"--init-command", "function EXIT; exit $argv; end"};
    return true;
  }
  if (kind != "bash" && kind != "dash" && kind != "sh" && kind != "zsh") return true;
  if (!MakeStartDir(start)) return false;
  if (kind == "bash") {
    // --rcfile reads that file alone: the system's and the operator's files are read from it.
    const std::string file = AddStartFile(start, "bashrc",
                                          "[ -r /etc/bash.bashrc ] && . /etc/bash.bashrc\n"
                                          "[ -r \"$HOME/.bashrc\" ] && . \"$HOME/.bashrc\"\n"
                                          "alias EXIT=exit\n");
    start.ExtraArguments = {"--rcfile", file};
    return !file.empty();
  }
  if (kind == "zsh") {
    if (AddStartFile(start, ".zshenv", ZshEnv).empty()) return false;
    if (AddStartFile(start, ".zshrc", ZshRc).empty()) return false;
    start.Environment = {"ZDOTDIR=" + start.StartDir};
    if (std::getenv("ZDOTDIR") != nullptr)
      start.Environment.push_back("ZEV210_OWN_ZDOTDIR=" + OwnSetting("ZDOTDIR"));
    return true;
  }
  // An interactive sh reads the file ENV names; the operator's own ENV is read from ours.
  const std::string file = AddStartFile(start, "env",
                                        "[ -n \"${ZEV210_OWN_ENV-}\" ] && . \"$ZEV210_OWN_ENV\"\n"
                                        "alias EXIT=exit\n");
  start.Environment = {"ENV=" + file, "ZEV210_OWN_ENV=" + OwnSetting("ENV")};
  return !file.empty();
}

}  // namespace

HostShellStart StartHostShell(const std::string& program) {
  HostShellStart start;
  if (std::getenv("COMSPEC") != nullptr) return start;  // the operator's own choice
  const char* own = std::getenv("SHELL");
  const std::string fallback = own != nullptr && *own != '\0' ? own : "/bin/sh";
  if (program != fallback) return start;
  // A start that cannot be prepared runs the shell as it stands.
  if (!PrepareStart(start, BaseName(program))) EndHostShell(start);
  return start;
}

void EndHostShell(HostShellStart& start) {
  for (const std::string& name : start.StartFiles)
    unlink((start.StartDir + "/" + name).c_str());
  if (!start.StartDir.empty()) rmdir(start.StartDir.c_str());
  start = HostShellStart{};
}
