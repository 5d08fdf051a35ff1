#pragma once
// A fresh temporary directory for one test, made the current directory while it lives.
#include <cstddef>
#include <set>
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

// A fresh directory under the temporary one, named prefix and six random characters. Never
// one whose name ends in "ZEV": the installer takes such a current directory for the
// destination itself, so the chance of a name would change what a run does.
std::string MakeTempDir(const std::string& prefix);

// Small file helpers for fixtures.
void WriteHostFile(const std::string& path, const std::string& bytes);
std::string ReadHostFile(const std::string& path);
bool HostFileExists(const std::string& path);
// Makes parent/ppp...ending, as many p as make the whole path length characters long (at
// least one), with every directory on the way; returns the path.
std::string MakeDirOfLength(const std::string& parent, std::size_t length,
                            const std::string& ending);
// Every name in dir, "." and ".." among them.
std::set<std::string> HostListing(const std::string& dir);
// The names in dir that begin with a dot, as the installer's scratch files do.
std::vector<std::string> HiddenEntries(const std::string& dir);
