#pragma once
// A picture of a host file tree, links not followed, to tell exactly which paths a run changed.
#include <map>
#include <set>
#include <string>

struct HostEntry {
  char Kind = '?';          // f file, d directory, l link, p FIFO, c or b device, s socket
  unsigned long Inode = 0;  // a file replaced under the same name is another file
  unsigned Mode = 0;        // permission bits
  unsigned Owner = 0;
  std::string Data;          // a file's bytes, a link's target, a device's number
  long long ModifiedNs = 0;  // files only
  bool operator==(const HostEntry&) const = default;
};
using HostTree = std::map<std::string, HostEntry>;  // path below the root -> entry

// Every entry below root (root itself not included).
HostTree SnapshotTree(const std::string& root);
// The paths added, removed or changed from one picture to the next.
std::set<std::string> ChangedPaths(const HostTree& before, const HostTree& after);
