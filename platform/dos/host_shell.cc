#include "platform/dos/host_shell.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace {

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file of the start-up lines, readable by its owner alone, in the temporary directory.
std::string MakeStartFile(const std::string& text) {
  const char* dir = std::getenv("TMPDIR");
  std::string name =
      std::string(dir != nullptr && *dir == '/' ? dir : "/tmp") + "/zev210-shell-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return std::string();
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written) {
    unlink(name.c_str());
    return std::string();
  }
  return name;
}

}  // namespace

HostShellStart StartHostShell(const std::string& program) {
  HostShellStart start;
  if (std::getenv("COMSPEC") != nullptr) return start;  // the operator's own choice
  const char* own = std::getenv("SHELL");
  const std::string fallback = own != nullptr && *own != '\0' ? own : "/bin/sh";
  if (program != fallback) return start;
  const std::string kind = BaseName(program);
  if (kind == "bash") {
    // --rcfile reads that file alone: the system's and the operator's files are read from it.
    start.StartFile = MakeStartFile(
        "[ -r /etc/bash.bashrc ] && . /etc/bash.bashrc\n"
        "[ -r \"$HOME/.bashrc\" ] && . \"$HOME/.bashrc\"\n"
        "alias EXIT=exit\n");
    if (start.StartFile.empty()) return HostShellStart{};
    start.ExtraArguments = {"--rcfile", start.StartFile};
  } else if (kind == "dash" || kind == "sh") {
    // An interactive sh reads the file ENV names; the operator's own ENV is read from ours.
    start.StartFile = MakeStartFile(
        "[ -n \"${ZEV210_OWN_ENV-}\" ] && . \"$ZEV210_OWN_ENV\"\n"
        "alias EXIT=exit\n");
    if (start.StartFile.empty()) return HostShellStart{};
    const char* env = std::getenv("ENV");
    start.Environment = {"ENV=" + start.StartFile,
                         std::string("ZEV210_OWN_ENV=") + (env != nullptr ? env : "")};
  }
  return start;
}

void EndHostShell(HostShellStart& start) {
  if (!start.StartFile.empty()) unlink(start.StartFile.c_str());
  start = HostShellStart{};
}
