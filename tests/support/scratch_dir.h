#pragma once
// A fresh temporary directory for one test, made the current directory while it lives.
#include <string>

struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string Path;  // absolute host path
  std::string OldCwd;
};

// A fresh directory under the temporary one, named prefix and six random characters. Never
// one whose name ends in "ZEV": the installer takes such a current directory for the
// destination itself, so the chance of a name would change what a run does.
std::string MakeTempDir(const std::string& prefix);

// Small file helpers for fixtures.
void WriteHostFile(const std::string& path, const std::string& bytes);
std::string ReadHostFile(const std::string& path);
bool HostFileExists(const std::string& path);
