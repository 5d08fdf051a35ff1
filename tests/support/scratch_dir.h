#pragma once
// A fresh temporary directory for one test, made the current directory while it lives.
#include <string>
#include <vector>

struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string Path;  // absolute host path
  std::string OldCwd;
};

// Small file helpers for fixtures.
void WriteHostFile(const std::string& path, const std::string& bytes);
std::string ReadHostFile(const std::string& path);
bool HostFileExists(const std::string& path);
// The names in dir that begin with a dot, as the installer's scratch files do.
std::vector<std::string> HiddenEntries(const std::string& dir);
