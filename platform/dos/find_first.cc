// DOS find-first over the host file system.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/host_encoding.h"

namespace {

constexpr std::uint8_t AttrReadOnly = 0x01;
constexpr std::uint8_t AttrDirectory = 0x10;
constexpr std::uint8_t AttrArchive = 0x20;

char FoldDos(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// "*" takes any run of characters, "?" any one character, letters match in either case.
bool GlobMatch(std::string_view pattern, std::string_view name) {
  // Greedy matching with one point to return to: starP is the latest star and starN the place in
  // the name where its run ends. On a mismatch that star swallows one more character and matching
  // resumes behind it. "*AB" on "AAB": the star takes nothing, A matches, B fails on the second A,
  // so the star takes the first A and the rest fits.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starP = std::string_view::npos;
  std::size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || FoldDos(pattern[p]) == FoldDos(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  // With the name used up only stars may remain, as they also match nothing: "A*" takes "A", "A?"
  // does not.
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

// DOS reading of a pattern: "NAME.*" also takes a name without any dot, and "NAME." takes only
// names without one.
bool DosWildMatch(std::string_view pattern, std::string_view name) {
  const bool dotless = name.find('.') == std::string_view::npos;
  // The ".*" is cut off and the rest matched alone, so "*.*" becomes "*" and takes README as well.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && dotless &&
      GlobMatch(pattern.substr(0, pattern.size() - 2), name)) {
    return true;
  }
  // "A*." is matched as "A*", but A.B is refused for its dot. "." and ".." are kept out because
  // their final dot is part of the name.
  if (!pattern.empty() && pattern.back() == '.' && pattern != "." && pattern != "..") {
    return dotless && GlobMatch(pattern.substr(0, pattern.size() - 1), name);
  }
  return GlobMatch(pattern, name);
}

// A link whose target is gone fails stat but passes lstat, so it is still found and described as
// the link itself. When both fail, errno is the one lstat left.
bool StatEntry(const std::string& host, struct stat& st) {
  return stat(host.c_str(), &st) == 0 || lstat(host.c_str(), &st) == 0;
}

void Describe(const struct stat& st, std::string name, FindResult& found) {
  found.Name = std::move(name);
  if (S_ISDIR(st.st_mode)) {
    found.Attr = AttrDirectory;
    found.Size = 0;
    return;
  }
  // Read-only follows the owner's write bit alone, not whether this process could write the file.
  found.Attr = AttrArchive;
  if ((st.st_mode & S_IWUSR) == 0) found.Attr |= AttrReadOnly;
  const auto size = static_cast<unsigned long long>(st.st_size < 0 ? 0 : st.st_size);
  // Sizes beyond 32 bits are held at the maximum; a plain cast would turn 5 GiB into 1 GiB.
  found.Size = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
}

}  // namespace

DosError DosFindFirst(std::string_view pattern, std::uint8_t attrMask, FindResult& found) {
  // Cleared before any check, so a failed search does not leave an earlier result behind.
  found = FindResult{};
  if (const int fault = CountFileOp(FileOp::FindFirst)) return DosErrorFromErrno(fault);
  if (!DosNameFits(pattern)) return DosError::PathNotFound;
  std::string_view rest = pattern;
  if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);

  // sep stops just behind the last separator. "C:\BBS\*.TXT" loses its drive, sep becomes 5, last
  // is "*.TXT" and HostPath gets "\BBS". A separator at the very front means the root, which would
  // otherwise be cut to an empty path.
  std::size_t sep = rest.size();
  while (sep > 0 && !IsPathSeparator(rest[sep - 1]))
    --sep;
  const std::string_view last = rest.substr(sep);
  std::string dir;
  if (sep == 0) {
    dir = ".";
  } else if (sep == 1) {
    dir = "/";
  } else {
    dir = HostPath(rest.substr(0, sep - 1));
  }

  if (last.empty()) return DosError::FileNotFound;
  const bool wild = last.find_first_of("*?") != std::string_view::npos;
  struct stat st {};
  if (!wild) {
    const std::string host = HostPath(pattern);
    if (!StatEntry(host, st)) return PathErrorFromErrno(errno, host);
    // The mask only lets directories in; ordinary files are returned whatever it holds.
    if (S_ISDIR(st.st_mode) && (attrMask & AttrDirectory) == 0) return DosError::FileNotFound;
    // The name comes from the resolved host path, so the caller sees the host's spelling rather
    // than the one it asked for.
    const std::size_t slash = host.rfind('/');
    std::string name;
    DosFromHost(slash == std::string::npos ? host : host.substr(slash + 1), name);
    Describe(st, std::move(name), found);
    return DosError::None;
  }

  // Every DOS directory holds its "." entry, so "*.*" finds something in any directory.
  if ((last == "*.*" || last == "*") && (attrMask & AttrDirectory) != 0) {
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DosError::PathNotFound;
    Describe(st, ".", found);
    return DosError::None;
  }

  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return DosError::PathNotFound;
  // Host name and DOS name of each match; a name the code page cannot spell is no DOS name.
  std::vector<std::pair<std::string, std::string>> names;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name(entry->d_name);
    std::string dosName;
    if (name == "." || name == ".." || !DosFromHost(name, dosName)) continue;
    if (DosWildMatch(last, dosName)) names.emplace_back(name, std::move(dosName));
  }
  closedir(listing);
  // readdir promises no order; sorting by host name makes the first match the same on each run
  // over the same entries.
  std::sort(names.begin(), names.end());
  const std::string prefix = dir == "/" ? dir : dir + "/";
  for (auto& [hostName, dosName] : names) {
    // An entry can vanish between the listing and this call; the next match is then tried.
    if (!StatEntry(prefix + hostName, st)) continue;
    if (S_ISDIR(st.st_mode) && (attrMask & AttrDirectory) == 0) continue;
    Describe(st, std::move(dosName), found);
    return DosError::None;
  }
  return DosError::NoMoreFiles;
}
