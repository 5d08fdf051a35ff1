// The walk below a held directory, one directory descriptor at a time with no link followed.
#include "platform/dos/dos_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/host_encoding.h"

namespace {

// The components of a DOS name, each in the host's encoding.
std::vector<std::string> Components(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsPathSeparator(name[end]))
      ++end;
    if (end > start) HostFromDos(name.substr(start, end - start), parts.emplace_back());
    start = end + 1;
  }
  return parts;
}

}  // namespace

// The entry of the directory that is name in DOS terms: name itself when it is there as
// written or nothing matches, else the smallest match in byte order, as HostPath chooses.
std::string ResolveIn(int dir, const std::string& name) {
  struct stat st {};
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  const int listed = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return name;
  DIR* listing = fdopendir(listed);
  if (listing == nullptr) {
    close(listed);
    return name;
  }
  std::string found;
  return TakeDosMatch(listing, name, found) ? found : name;
}

bool IsLinkIn(int dir, const std::string& name) {
  struct stat st {};
  return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Opens the directory that holds the last component of name, and gives that component and,
// when asked, that directory's DOS path. The walk starts at the held descriptor and never
// leaves it by "..", a link or anything else.
DosError WalkTo(int dirDescriptor, const std::string& dirPath, std::string_view name, int& holder,
                std::string& last, std::string* where) {
  holder = -1;
  if (where != nullptr) *where = dirPath;
  if (dirDescriptor < 0) return DosError::PathNotFound;
  if (!DosNameFits(dirPath + "\\" + std::string(name))) return DosError::PathNotFound;
  const std::vector<std::string> parts = Components(name);
  if (parts.empty()) return DosError::FileNotFound;
  int at = fcntl(dirDescriptor, F_DUPFD_CLOEXEC, 0);
  if (at < 0) return DosErrorFromErrno(errno);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string part = ResolveIn(at, parts[i]);
    if (part == "." || part == "..") {  // no way out of the directory
      close(at);
      return DosError::PathNotFound;
    }
    if (i + 1 == parts.size()) {
      holder = at;
      last = part;
      return DosError::None;
    }
    const int next = openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int error = errno;
      const bool link = IsLinkIn(at, part);
      close(at);
      if (link) return DosError::LinkRefused;
      return error == ENOENT || error == ENOTDIR ? DosError::PathNotFound
                                                 : DosErrorFromErrno(error);
    }
    close(at);
    at = next;
    if (where != nullptr) *where += "\\" + part;
  }
  close(at);
  return DosError::FileNotFound;
}

// Whether what st describes may be used as a file: a regular file, and, when written, one the
// owner may write (DOS writes no read-only file). No link, directory, device or FIFO.
DosError FileKind(const struct stat& st, bool written) {
  if (S_ISLNK(st.st_mode)) return DosError::LinkRefused;
  if (S_ISDIR(st.st_mode)) return DosError::AccessDenied;
  if (!S_ISREG(st.st_mode)) return DosError::NotRegularFile;
  if (written && (st.st_mode & S_IWUSR) == 0) return DosError::AccessDenied;
  return DosError::None;
}

// Whether a file may be written under the final name: missing, or a regular file the owner
// may write. present tells which, st what is there.
DosError CheckFinal(int dir, const std::string& name, bool& present, struct stat& st) {
  present = false;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? DosError::None : DosErrorFromErrno(errno);
  }
  present = true;
  return FileKind(st, true);
}

// A look at dir/name through a descriptor that opens nothing, no link followed: look is that
// descriptor when it is a file as FileKind wants it. FileNotFound when nothing is there.
DosError LookAt(int dir, const std::string& name, bool written, int& look) {
  look = openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (look < 0) return DosErrorFromErrno(errno);
  struct stat st {};
  const DosError result = fstat(look, &st) != 0 ? DosErrorFromErrno(errno) : FileKind(st, written);
  if (Failed(result)) {
    close(look);
    look = -1;
  }
  return result;
}

int RenameEntry(int fromDir, const std::string& from, int toDir, const std::string& to,
                bool replace, const std::string& where) {
  NoteFileChange(FileChange::Rename, from, where + "\\" + to);
  if (replace) return renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
  if (renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: the check and the rename are two steps there.
  struct stat st {};
  if (fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}
