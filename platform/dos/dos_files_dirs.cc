// Name-based DOS services: delete, rename, make directory, current drive and directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/host_encoding.h"

DosError DosDelete(std::string_view path) {
  if (const int fault = CountFileOp(FileOp::Delete)) return DosErrorFromErrno(fault);
  if (!DosNameFits(path)) return DosError::PathNotFound;
  const std::string host = HostPath(path);
  struct stat st {};
  if (lstat(host.c_str(), &st) != 0) return PathErrorFromErrno(errno, host);
  // DOS deletes no directory and no read-only file; the host would delete both.
  if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0)) {
    return DosError::AccessDenied;
  }
  NoteFileChange(FileChange::Delete, host);
  if (unlink(host.c_str()) != 0) return PathErrorFromErrno(errno, host);
  return DosError::None;
}

DosError DosRename(std::string_view from, std::string_view to) {
  if (const int fault = CountFileOp(FileOp::Rename)) return DosErrorFromErrno(fault);
  if (!DosNameFits(from) || !DosNameFits(to)) return DosError::PathNotFound;
  const std::string source = HostPath(from);
  const std::string target = HostPath(to);
  struct stat st {};
  if (lstat(source.c_str(), &st) != 0) return PathErrorFromErrno(errno, source);
  // The host would silently replace the target; DOS refuses.
  if (lstat(target.c_str(), &st) == 0) return DosError::FileExists;
  NoteFileChange(FileChange::Rename, source, target);
  if (std::rename(source.c_str(), target.c_str()) != 0) return PathErrorFromErrno(errno, target);
  return DosError::None;
}

DosError DosMakeDir(std::string_view path) {
  if (const int fault = CountFileOp(FileOp::MakeDir)) return DosErrorFromErrno(fault);
  if (!DosNameFits(path)) return DosError::PathNotFound;
  const std::string host = HostPath(path);
  if (host.empty()) return DosError::PathNotFound;
  NoteFileChange(FileChange::MakeDir, host);
  if (mkdir(host.c_str(), 0777) != 0) {
    // DOS answers "access denied" when the name is taken.
    if (errno == EEXIST) return DosError::AccessDenied;
    return PathErrorFromErrno(errno, host);
  }
  return DosError::None;
}

std::string DosCurrentDir() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return std::string();
  std::string current;
  DosFromHost(buffer, current);
  return current;
}

DosError DosSelectDrive(char letter) {
  if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) return DosError::None;
  return DosError::InvalidDrive;
}

DosError DosChangeDir(std::string_view path) {
  if (!DosNameFits(path)) return DosError::PathNotFound;
  const std::string host = HostPath(path);
  if (host.empty()) return DosError::PathNotFound;
  if (chdir(host.c_str()) != 0) {
    // Every missing piece of a directory path is a missing path to DOS.
    return errno == ENOENT ? DosError::PathNotFound : DosErrorFromErrno(errno);
  }
  return DosError::None;
}
