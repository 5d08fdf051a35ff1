// Names below an operator's directory, walked one directory descriptor at a time with no link
// followed, and files written there under scratch names.
#include "platform/dos/dos_scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/dos/dos_path.h"
#include "platform/dos/host_encoding.h"

namespace {

constexpr int ScratchTries = 64;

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

// Opens the directory that holds the last component of name, and gives that component.
DosError WalkTo(std::string_view dir, std::string_view name, int& holder, std::string& last) {
  holder = -1;
  if (!DosNameFits(std::string(dir) + "\\" + std::string(name))) return DosError::PathNotFound;
  const std::vector<std::string> parts = Components(name);
  if (parts.empty()) return DosError::FileNotFound;
  const std::string host = HostPath(std::string(dir) + "\\");
  int at = open(host.empty() ? "." : host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0)
    return errno == ENOENT || errno == ENOTDIR ? DosError::PathNotFound : DosErrorFromErrno(errno);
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
    const int next = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
  }
  close(at);
  return DosError::FileNotFound;
}

// Whether a file may be written under the final name: missing, or a regular file the owner
// may write. present tells which, st what is there.
DosError CheckFinal(int dir, const std::string& name, bool& present, struct stat& st) {
  present = false;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? DosError::None : DosErrorFromErrno(errno);
  }
  present = true;
  if (S_ISLNK(st.st_mode)) return DosError::LinkRefused;
  if (S_ISDIR(st.st_mode)) return DosError::AccessDenied;
  if (!S_ISREG(st.st_mode)) return DosError::NotRegularFile;
  if ((st.st_mode & S_IWUSR) == 0) return DosError::AccessDenied;
  return DosError::None;
}

// "." and the final name and six random letters or digits: hidden, and telling what it is.
std::string ScratchNameFor(const std::string& finalName) {
  static constexpr char Letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char noise[6] = {};
  if (getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
    static unsigned counter = 0;
    for (unsigned char& c : noise)
      c = static_cast<unsigned char>((++counter * 37u) ^ static_cast<unsigned>(getpid()));
  }
  std::string name = "." + finalName + ".";
  for (const unsigned char c : noise)
    name += Letters[c % (sizeof Letters - 1)];
  return name;
}

void CloseDirectory(ScratchFile& file) {
  if (file.Directory >= 0) close(file.Directory);
  file.Directory = -1;
}

// Moves the scratch to its final name; without Replaces, never over anything there.
int RenameIntoPlace(const ScratchFile& file) {
  if (file.Replaces) {
    return renameat(file.Directory, file.Name.c_str(), file.Directory, file.FinalName.c_str()) == 0
               ? 0
               : errno;
  }
  if (renameat2(file.Directory, file.Name.c_str(), file.Directory, file.FinalName.c_str(),
                RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: the check and the rename are two steps there.
  struct stat st {};
  if (fstatat(file.Directory, file.FinalName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(file.Directory, file.Name.c_str(), file.Directory, file.FinalName.c_str()) == 0
             ? 0
             : errno;
}

}  // namespace

EntryKind DosEntryKind(std::string_view dir, std::string_view name) {
  int holder = -1;
  std::string last;
  if (Failed(WalkTo(dir, name, holder, last))) return EntryKind::Missing;
  struct stat st {};
  const bool there = fstatat(holder, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  close(holder);
  if (!there) return EntryKind::Missing;
  if (S_ISLNK(st.st_mode)) return EntryKind::Link;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
}

bool DosNameIn(std::string_view dir, std::string_view path, std::string& name) {
  name.clear();
  if (!DosNameFits(path) || !DosNameFits(dir)) return false;
  const std::string host = HostPath(path);
  const std::size_t slash = host.rfind('/');
  const std::string last = slash == std::string::npos ? host : host.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return false;
  std::string parent = ".";
  if (slash != std::string::npos) parent = slash == 0 ? std::string("/") : host.substr(0, slash);
  const std::string home = HostPath(std::string(dir) + "\\");
  struct stat there {};
  struct stat own {};
  if (stat(parent.c_str(), &there) != 0 || stat(home.empty() ? "." : home.c_str(), &own) != 0) {
    return false;
  }
  if (there.st_dev != own.st_dev || there.st_ino != own.st_ino) return false;
  if (DosFromHost(last, name)) return true;
  name.clear();
  return false;
}

DosError DosOpenBelow(std::string_view dir, std::string_view name, DosHandle& handle) {
  handle = NoHandle;
  if (const int fault = CountFileOp(FileOp::Open)) return DosErrorFromErrno(fault);
  int holder = -1;
  std::string last;
  if (const DosError walked = WalkTo(dir, name, holder, last); Failed(walked)) return walked;
  const int fd = openat(holder, last.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  const int error = errno;
  const bool link = fd < 0 && IsLinkIn(holder, last);
  close(holder);
  if (link) return DosError::LinkRefused;
  if (fd < 0) return error == ENOENT ? DosError::FileNotFound : DosErrorFromErrno(error);
  struct stat st {};
  DosError result = DosError::None;
  if (fstat(fd, &st) != 0) {
    result = DosErrorFromErrno(errno);
  } else if (S_ISDIR(st.st_mode)) {
    result = DosError::AccessDenied;
  } else if (!S_ISREG(st.st_mode)) {
    result = DosError::NotRegularFile;
  }
  if (Failed(result)) {
    close(fd);
    return result;
  }
  handle = fd;
  return DosError::None;
}

DosError DosDeleteBelow(std::string_view dir, std::string_view name) {
  if (const int fault = CountFileOp(FileOp::Delete)) return DosErrorFromErrno(fault);
  int holder = -1;
  std::string last;
  if (const DosError walked = WalkTo(dir, name, holder, last); Failed(walked)) return walked;
  bool present = false;
  struct stat st {};
  DosError result = CheckFinal(holder, last, present, st);
  if (!Failed(result) && !present) result = DosError::FileNotFound;
  if (!Failed(result) && unlinkat(holder, last.c_str(), 0) != 0) result = DosErrorFromErrno(errno);
  close(holder);
  return result;
}

DosError DosCreateScratch(std::string_view dir, std::string_view name, ScratchFile& file) {
  file = ScratchFile{};
  if (const int fault = CountFileOp(FileOp::Create)) return DosErrorFromErrno(fault);
  int holder = -1;
  std::string last;
  if (const DosError walked = WalkTo(dir, name, holder, last); Failed(walked)) return walked;
  bool present = false;
  struct stat old {};
  if (const DosError checked = CheckFinal(holder, last, present, old); Failed(checked)) {
    close(holder);
    return checked;
  }
  const mode_t mode = RunsAsProgram(last) ? 0777 : 0666;
  for (int tries = 0; tries < ScratchTries; ++tries) {
    const std::string scratch = ScratchNameFor(last);
    const int fd =
        openat(holder, scratch.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;  // taken, by chance or planted: another name
    if (fd < 0) {
      const int error = errno;
      close(holder);
      return DosErrorFromErrno(error);
    }
    if (present) {
      // The file to be replaced keeps its owner and its permissions.
      if (geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) {
        // the new file is root's then, which is no wider access than before
      }
      fchmod(fd, old.st_mode & 0777);
    }
    file.Handle = fd;
    file.Directory = holder;
    file.Name = scratch;
    file.FinalName = last;
    file.Replaces = present;
    return DosError::None;
  }
  close(holder);
  return DosError::FileExists;
}

void DosNarrowScratchAccess(const ScratchFile& file, DosHandle source) {
  struct stat own {};
  struct stat from {};
  if (fstat(file.Handle, &own) != 0 || fstat(source, &from) != 0) return;
  const mode_t narrowed = own.st_mode & from.st_mode & 0777;
  if (narrowed != (own.st_mode & 0777)) fchmod(file.Handle, narrowed);
}

DosError DosCommitScratch(ScratchFile& file) {
  DosError result = DosError::None;
  if (file.Handle != NoHandle) {
    result = DosClose(file.Handle);
    file.Handle = NoHandle;
  }
  if (!Failed(result)) {
    if (const int fault = CountFileOp(FileOp::Rename)) {
      result = DosErrorFromErrno(fault);
    } else if (const int error = RenameIntoPlace(file); error != 0) {
      result = DosErrorFromErrno(error);
    }
  }
  if (Failed(result) && file.Directory >= 0) unlinkat(file.Directory, file.Name.c_str(), 0);
  CloseDirectory(file);
  return result;
}

void DosDropScratch(ScratchFile& file) {
  if (file.Handle != NoHandle) {
    DosClose(file.Handle);
    file.Handle = NoHandle;
  }
  if (file.Directory >= 0 && CountFileOp(FileOp::Delete) == 0) {
    unlinkat(file.Directory, file.Name.c_str(), 0);
  }
  CloseDirectory(file);
}
