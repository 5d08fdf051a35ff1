// The environment and command line of the DOS program, from the host process.
#include "platform/dos/environment.h"

#include <climits>
#include <cstdlib>

#include "common/text_ops.h"
#include "platform/dos/host_encoding.h"

namespace {

constexpr std::size_t MaxEnvName = 31;

struct CommandLine {
  bool FromTests = false;  // true: argument 0 as the test gave it
  std::vector<std::string> Args;
};

CommandLine Command;

// A host value as the DOS program reads it, in the code page; see DosFromHost.
Text255 FromHost(std::string_view value) {
  std::string dos;
  DosFromHost(value, dos);
  return Text255(dos);
}

std::string OwnPath() {
  char buffer[PATH_MAX];
  if (realpath("/proc/self/exe", buffer) == nullptr) return std::string();
  return std::string(buffer);
}

}  // namespace

Text255 GetEnv(std::string_view name) {
  std::string key;
  if (!HostFromDos(UpperCased(name.substr(0, MaxEnvName)), key) || key.empty()) return Text255();
  if (const char* value = std::getenv(key.c_str())) return FromHost(value);
  // A DOS machine always names its command interpreter.
  if (key == "COMSPEC") {
    const char* shell = std::getenv("SHELL");
    return FromHost(shell != nullptr && *shell != '\0' ? shell : "/bin/sh");
  }
  return Text255();
}

void SetCommandLine(int argc, char** argv) {
  Command = CommandLine{};
  for (int i = 0; i < argc; ++i)
    Command.Args.emplace_back(argv[i] != nullptr ? argv[i] : "");
}

void SetCommandLine(const std::vector<std::string>& args) {
  Command = CommandLine{};
  Command.FromTests = true;
  Command.Args = args;
}

int ParamCount() {
  return Command.Args.size() > 1 ? static_cast<int>(Command.Args.size() - 1) : 0;
}

Text255 ParamStr(int index) {
  if (index == 0) {
    if (Command.FromTests && !Command.Args.empty()) return FromHost(Command.Args[0]);
    return FromHost(OwnPath());
  }
  if (index < 0 || index > ParamCount()) return Text255();
  return FromHost(Command.Args[static_cast<std::size_t>(index)]);
}
