#pragma once
// The shell the installer starts on its own, where no COMSPEC names one ($SHELL, or /bin/sh):
// its banner says "type EXIT", which a Unix shell does not know. bash, dash (sh), zsh and fish
// are started so that EXIT leaves them as exit does, with the operator's own start-up files
// still read; any other shell, and a COMSPEC the operator set, runs as it stands.
#include <string>
#include <vector>

struct HostShellStart {
  std::vector<std::string> ExtraArguments;  // after the program's name
  std::vector<std::string> Environment;     // "NAME=value" over the installer's own
  std::string StartDir;                     // made for this start; removed by EndHostShell
  std::vector<std::string> StartFiles;      // the names in StartDir
};

// What starting program (a host path) with an empty command tail takes; nothing when it is not
// the installer's own shell of a kind it knows.
HostShellStart StartHostShell(const std::string& program);
void EndHostShell(HostShellStart& start);
