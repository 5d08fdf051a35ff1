/*
 * Records a directory tree as a map from relative path to entry, and compares two such records to
 * find what was added, removed or altered. Walk fills the map depth first. Entries that can't be
 * examined are left out without an error.
 */
#include "tests/support/host_tree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <vector>

#include "tests/support/scratch_dir.h"

namespace {

char KindOf(mode_t mode) {
  if (S_ISREG(mode)) return 'f';
  if (S_ISDIR(mode)) return 'd';
  if (S_ISLNK(mode)) return 'l';
  if (S_ISFIFO(mode)) return 'p';
  if (S_ISCHR(mode)) return 'c';
  if (S_ISBLK(mode)) return 'b';
  return 's';
}

void Walk(const std::string& root, const std::string& below, HostTree& tree) {
  DIR* listing = opendir((root + below).c_str());
  if (listing == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  // The listing is closed before going deeper, so nested directories don't each hold a descriptor
  // open.
  for (const std::string& name : names) {
    const std::string path = below + "/" + name;
    struct stat st {};
    // lstat describes a link itself, so links to directories aren't followed and can't cause a
    // loop.
    if (lstat((root + path).c_str(), &st) != 0) continue;
    HostEntry entry;
    entry.Kind = KindOf(st.st_mode);
    entry.Inode = static_cast<unsigned long>(st.st_ino);
    entry.Mode = static_cast<unsigned>(st.st_mode & 07777);
    entry.Owner = static_cast<unsigned>(st.st_uid);
    // Contents and time are taken for regular files only. A new file is thus reported by its own
    // path, without its parent directory's changed time.
    if (entry.Kind == 'f') {
      entry.Data = ReadHostFile(root + path);
      entry.ModifiedNs =
          static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    } else if (entry.Kind == 'l') {
      char target[4096];
      const ssize_t length = readlink((root + path).c_str(), target, sizeof target);
      if (length > 0) entry.Data.assign(target, static_cast<std::size_t>(length));
    } else if (entry.Kind == 'c' || entry.Kind == 'b') {
      entry.Data = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    }
    // The path starts with a slash, which is dropped: "/a/b" is stored as "a/b".
    tree[path.substr(1)] = entry;
    if (entry.Kind == 'd') Walk(root, path, tree);
  }
}

}  // namespace

HostTree SnapshotTree(const std::string& root) {
  HostTree tree;
  Walk(root, "", tree);
  return tree;
}

std::set<std::string> ChangedPaths(const HostTree& before, const HostTree& after) {
  std::set<std::string> changed;
  for (const auto& [path, entry] : before) {
    const auto now = after.find(path);
    if (now == after.end() || !(now->second == entry)) changed.insert(path);
  }
  // The first loop finds removed and altered paths, so only new ones remain.
  for (const auto& [path, entry] : after) {
    if (before.count(path) == 0) changed.insert(path);
  }
  return changed;
}
