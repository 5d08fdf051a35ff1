/*
 * Turns DOS paths into host paths, and host errors back into DOS codes. HostPath drops a drive
 * prefix and walks the components from left to right; where a name is missing as written, it
 * searches that directory for one differing only in case. It checks neither length nor zero bytes,
 * which DosNameFits does, so callers ask that first. PathErrorFromErrno works on the finished host
 * path and looks at its parent directory to split ENOENT into two DOS codes.
 */
#include "platform/dos/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>

#include "platform/dos/host_encoding.h"

namespace {

// DOS takes names of at most this many characters.
constexpr std::size_t MaxDosName = 79;

char FoldDos(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The entry itself is looked at, not what a link points to, so a dangling link counts as existing.
bool EntryExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A directory that cannot be opened counts as holding no match; TakeDosMatch closes the listing.
bool FindEntryIgnoringCase(const std::string& dir, const std::string& name, std::string& found) {
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  return listing != nullptr && TakeDosMatch(listing, name, found);
}

}  // namespace

bool TakeDosMatch(DIR* listing, std::string_view name, std::string& found) {
  bool any = false;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view candidate(entry->d_name);
    if (!SameDosName(candidate, name)) continue;
    // The first match is taken without comparing, since found may still hold old text from the
    // caller.
    if (!any || candidate < found) found = std::string(candidate);
    any = true;
  }
  closedir(listing);
  return any;
}

bool SameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldDos(a[i]) != FoldDos(b[i])) return false;
  }
  return true;
}

bool DosNameFits(std::string_view dosPath) {
  if (dosPath.find('\0') != std::string_view::npos) return false;  // the host would stop there
  if (dosPath.size() > MaxDosName && dosPath.find('/') == std::string_view::npos) return false;
  std::string host;
  return HostFromDos(dosPath, host);  // a letter the host cannot spell names nothing there
}

std::string HostPath(std::string_view dosPath) {
  std::string_view rest = dosPath;
  bool drive = false;
  if (rest.size() >= 2 && rest[1] == ':' && FoldDos(rest[0]) >= 'A' && FoldDos(rest[0]) <= 'Z') {
    drive = true;
    rest.remove_prefix(2);
  }
  if (rest.empty()) return drive ? "." : "";

  // Walk the components; each one that is missing as written is looked up in its directory
  // ignoring case. Once one is missing altogether the rest cannot exist and stays as written.
  const std::size_t rooted = IsPathSeparator(rest[0]) ? 1 : 0;
  std::string host(rooted, '/');
  std::size_t start = rooted;
  bool resolving = true;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsPathSeparator(rest[end]))
      ++end;
    std::string name;
    if (!HostFromDos(rest.substr(start, end - start), name)) return std::string();
    // Here host is empty or ends in a slash, so host + name is the path so far. If only
    // /BBS/zev.ctl exists, C:\bbs\ZEV.CTL grows from / to /BBS/ to /BBS/zev.ctl.
    if (!name.empty() && resolving && name != "." && name != "..") {
      std::string found;
      if (EntryExists(host + name)) {
        // as written
      } else if (FindEntryIgnoringCase(host, name, found)) {
        name = found;
      } else {
        resolving = false;
      }
    }
    host += name;
    if (end >= rest.size()) break;
    host += '/';
    start = end + 1;
  }
  return host;
}

DosError PathErrorFromErrno(int error, const std::string& hostPath) {
  if (error != ENOENT) return DosErrorFromErrno(error);
  std::string parent = hostPath;
  while (!parent.empty() && parent.back() == '/')
    parent.pop_back();
  const std::size_t slash = parent.rfind('/');
  if (slash == std::string::npos) return DosError::FileNotFound;  // in the current directory
  // /BBS/zev.ctl gives the parent /BBS, while /zev.ctl keeps the one slash, as an empty name would
  // fail in stat.
  parent.resize(slash == 0 ? 1 : slash);
  struct stat st {};
  if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DosError::PathNotFound;
  return DosError::FileNotFound;
}
