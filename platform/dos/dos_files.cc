// Handle-based DOS file services over host file descriptors.
#include "platform/dos/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <unordered_map>

#include "platform/dos/dos_path.h"
#include "platform/dos/dos_stop.h"

namespace {

constexpr std::uint32_t MaxDosSize = 0xFFFFFFFFu;

// Stamps set on open handles. DOS writes the stamp when the file is closed, so later writes
// through the handle cannot move it; the host moves it on every write, so it is set again.
std::unordered_map<DosHandle, std::uint32_t> PendingStamps;

std::uint32_t Clamp32(off_t value) {
  if (value < 0) return 0;
  return static_cast<unsigned long long>(value) > MaxDosSize ? MaxDosSize
                                                             : static_cast<std::uint32_t>(value);
}

// Reads until count bytes are in or the file ends; at the file position when at is negative,
// otherwise at that position. A process with more than one thread shares its open files
// between them, and then every read or write that moves the position takes the file's
// position lock; one at a given position takes none (see docs/performance.md).
DosError ReadWhole(int fd, void* buffer, std::uint32_t count, off_t at, std::uint32_t& got) {
  if (StopWaitsBeforeRead()) return DosError::StopRequested;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (got < count) {
    const std::size_t want = count - got;
    const ssize_t n = at < 0 ? read(fd, bytes + got, want) : pread(fd, bytes + got, want, at + got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (n == 0) break;
    got += static_cast<std::uint32_t>(n);
  }
  return DosError::None;
}

DosError WriteWhole(int fd, const void* buffer, std::uint32_t count, off_t at, std::uint32_t& put) {
  if (StopWaitsBeforeWrite()) return DosError::StopRequested;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  while (put < count) {
    const std::size_t want = count - put;
    const ssize_t n =
        at < 0 ? write(fd, bytes + put, want) : pwrite(fd, bytes + put, want, at + put);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk shows as the count falling short, as DOS reports it.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return DosError::None;
      return DosWriteErrorFromErrno(errno);
    }
    if (n == 0) break;
    put += static_cast<std::uint32_t>(n);
  }
  return DosError::None;
}

bool OwnerMayWrite(const struct stat& st) {
  return (st.st_mode & S_IWUSR) != 0;
}

DosError OpenDescriptor(const std::string& host, int flags, DosHandle& handle, mode_t mode = 0666) {
  const int fd = open(host.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return PathErrorFromErrno(errno, host);
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return DosError::AccessDenied;  // DOS opens no directory as a file
  }
  handle = fd;
  return DosError::None;
}

// Observes every descriptor opened for data; tests set it.
DataOpenWatch DataOpenWatcher = nullptr;

DosError ApplyStamp(DosHandle handle, std::uint32_t stamp) {
  const std::uint32_t time = stamp & 0xFFFFu;
  const std::uint32_t date = stamp >> 16;
  std::tm local{};
  local.tm_year = static_cast<int>((date >> 9) & 0x7Fu) + 80;
  local.tm_mon = static_cast<int>((date >> 5) & 0x0Fu) - 1;
  local.tm_mday = static_cast<int>(date & 0x1Fu);
  local.tm_hour = static_cast<int>((time >> 11) & 0x1Fu);
  local.tm_min = static_cast<int>((time >> 5) & 0x3Fu);
  local.tm_sec = static_cast<int>(time & 0x1Fu) * 2;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return DosError::InvalidFunction;
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  NoteHandleChange(FileChange::Stamp, handle);
  if (futimens(handle, times) != 0) return DosErrorFromErrno(errno);
  return DosError::None;
}

}  // namespace

void SetDataOpenWatch(DataOpenWatch watch) {
  DataOpenWatcher = watch;
}

DosError OpenRegularAt(int at, const std::string& name, bool followLink, DosAccess access,
                       DosHandle& handle) {
  handle = NoHandle;
  // A path only: what stands at the name is learnt without opening it, which no device
  // notices and no FIFO waits for.
  const int probe = openat(at, name.c_str(), O_PATH | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
  if (probe < 0) return at == AT_FDCWD ? PathErrorFromErrno(errno, name) : DosErrorFromErrno(errno);
  struct stat kind {};
  DosError result = DosError::None;
  if (fstat(probe, &kind) != 0) {
    result = DosErrorFromErrno(errno);
  } else if (S_ISLNK(kind.st_mode)) {
    result = DosError::LinkRefused;
  } else if (S_ISDIR(kind.st_mode)) {
    result = DosError::AccessDenied;  // DOS opens no directory as a file
    errno = EISDIR;                   // which is DOS's refusal, not the kernel's
  } else if (!S_ISREG(kind.st_mode)) {
    result = DosError::NotRegularFile;
  } else if (access != DosAccess::Read && !OwnerMayWrite(kind)) {
    result = DosError::AccessDenied;  // the host lets root write anything, DOS nobody
    errno = EROFS;
  }
  if (Failed(result)) {
    const int error = errno;
    close(probe);
    errno = error;
    return result;
  }
  // Opened again through that very entry, so that nothing put at the name meanwhile is taken.
  // O_NONBLOCK stays on: it changes nothing for a regular file on a disk, and a file system
  // file that would wait anyway answers with an error instead.
  const int flags = (access == DosAccess::Read    ? O_RDONLY
                     : access == DosAccess::Write ? O_WRONLY
                                                  : O_RDWR) |
                    O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const std::string self = "/proc/self/fd/" + std::to_string(probe);
  int fd = open(self.c_str(), flags);
  int error = errno;
  struct stat proc {};
  if (fd < 0 && error == ENOENT && stat("/proc/self/fd", &proc) != 0) {
    // No /proc: by the name again, and the identity below tells whether it is the same file.
    fd = openat(at, name.c_str(), flags | (followLink ? 0 : O_NOFOLLOW));
    error = errno;
  }
  struct stat opened {};
  if (fd >= 0) {
    // A failed look is that failure (an I/O error is never a missing file); another file at
    // the name is as good as none.
    const bool seen = fstat(fd, &opened) == 0;
    if (!seen || opened.st_dev != kind.st_dev || opened.st_ino != kind.st_ino) {
      error = seen ? ENOENT : errno;
      close(fd);
      fd = -1;
    }
  }
  close(probe);
  if (fd < 0) {
    errno = error;  // the caller may look at it, as after open()
    return DosErrorFromErrno(error);
  }
  if (DataOpenWatcher != nullptr) DataOpenWatcher(fd);
  handle = fd;
  return DosError::None;
}

bool RunsAsProgram(std::string_view host) {
  const std::size_t dot = host.rfind('.');
  if (dot == std::string_view::npos || host.find('/', dot) != std::string_view::npos) return false;
  std::string extension(host.substr(dot + 1));
  for (char& c : extension)
    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return extension == "EXE" || extension == "COM" || extension == "BAT";
}

DosError DosOpen(std::string_view path, DosAccess access, DosHandle& handle) {
  handle = NoHandle;
  if (const int fault = CountFileOp(FileOp::Open)) {
    errno = fault;
    return DosErrorFromErrno(fault);
  }
  if (!DosNameFits(path)) return DosError::PathNotFound;
  if (access != DosAccess::Read && access != DosAccess::Write && access != DosAccess::ReadWrite) {
    return DosError::InvalidAccess;
  }
  const std::string host = HostPath(path);
  return OpenRegularAt(AT_FDCWD, host, true, access, handle);
}

DosError DosCreate(std::string_view path, DosHandle& handle) {
  handle = NoHandle;
  if (const int fault = CountFileOp(FileOp::Create)) return DosErrorFromErrno(fault);
  if (!DosNameFits(path)) return DosError::PathNotFound;
  const std::string host = HostPath(path);
  struct stat st {};
  if (stat(host.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || !OwnerMayWrite(st))) {
    return DosError::AccessDenied;
  }
  NoteFileChange(FileChange::Create, host);
  return OpenDescriptor(host, O_RDWR | O_CREAT | O_TRUNC, handle,
                        RunsAsProgram(host) ? 0777 : 0666);
}

DosError DosRead(DosHandle handle, void* buffer, std::uint32_t count, std::uint32_t& got) {
  got = 0;
  if (const int fault = CountFileOp(FileOp::Read)) return DosErrorFromErrno(fault);
  return ReadWhole(handle, buffer, count, -1, got);
}

DosError DosWrite(DosHandle handle, const void* buffer, std::uint32_t count, std::uint32_t& put) {
  put = 0;
  if (const int fault = CountFileOp(FileOp::Write)) {
    if (fault == ENOSPC) return DosError::None;  // a full disk stores nothing
    return DosWriteErrorFromErrno(fault);
  }
  NoteHandleChange(FileChange::Write, handle);
  return WriteWhole(handle, buffer, count, -1, put);
}

DosError DosReadAt(DosHandle handle, std::uint32_t position, void* buffer, std::uint32_t count,
                   std::uint32_t& got) {
  got = 0;
  if (const int fault = CountFileOp(FileOp::Seek)) return DosErrorFromErrno(fault);
  if (const int fault = CountFileOp(FileOp::Read)) return DosErrorFromErrno(fault);
  return ReadWhole(handle, buffer, count, static_cast<off_t>(position), got);
}

DosError DosWriteAt(DosHandle handle, std::uint32_t position, const void* buffer,
                    std::uint32_t count, std::uint32_t& put) {
  put = 0;
  if (const int fault = CountFileOp(FileOp::Seek)) return DosWriteErrorFromErrno(fault);
  if (const int fault = CountFileOp(FileOp::Write)) {
    if (fault == ENOSPC) return DosError::None;  // a full disk stores nothing
    return DosWriteErrorFromErrno(fault);
  }
  NoteHandleChange(FileChange::Write, handle);
  return WriteWhole(handle, buffer, count, static_cast<off_t>(position), put);
}

DosError DosSeek(DosHandle handle, std::uint32_t position) {
  if (const int fault = CountFileOp(FileOp::Seek)) return DosErrorFromErrno(fault);
  if (lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0) return DosErrorFromErrno(errno);
  return DosError::None;
}

DosError DosTell(DosHandle handle, std::uint32_t& position) {
  position = 0;
  if (const int fault = CountFileOp(FileOp::Seek)) return DosErrorFromErrno(fault);
  const off_t at = lseek(handle, 0, SEEK_CUR);
  if (at < 0) return DosErrorFromErrno(errno);
  position = Clamp32(at);
  return DosError::None;
}

DosError DosFileSize(DosHandle handle, std::uint32_t& size) {
  size = 0;
  if (const int fault = CountFileOp(FileOp::Seek)) return DosErrorFromErrno(fault);
  struct stat st {};
  if (fstat(handle, &st) != 0) return DosErrorFromErrno(errno);
  size = Clamp32(st.st_size);
  return DosError::None;
}

DosError DosTruncateHere(DosHandle handle) {
  if (const int fault = CountFileOp(FileOp::Truncate)) return DosWriteErrorFromErrno(fault);
  const off_t at = lseek(handle, 0, SEEK_CUR);
  if (at < 0) return DosErrorFromErrno(errno);
  NoteHandleChange(FileChange::Truncate, handle);
  if (ftruncate(handle, at) != 0) {
    return errno == EINVAL ? DosError::AccessDenied : DosWriteErrorFromErrno(errno);
  }
  return DosError::None;
}

DosError DosClose(DosHandle handle) {
  if (const int fault = CountFileOp(FileOp::Close)) return DosErrorFromErrno(fault);
  if (handle < 0) return DosError::InvalidHandle;
  const auto pending = PendingStamps.find(handle);
  if (pending != PendingStamps.end()) {
    ApplyStamp(handle, pending->second);
    PendingStamps.erase(pending);
  }
  if (close(handle) != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return DosError::None;
}

DosError DosFlush(DosHandle handle, std::string_view name) {
  if (const int fault = CountFileOp(FileOp::Flush)) return DosWriteErrorFromErrno(fault);
  if (handle < 0) return DosError::InvalidHandle;
  // The stamp goes down with the bytes; the close then has nothing left to change.
  if (const auto pending = PendingStamps.find(handle); pending != PendingStamps.end()) {
    ApplyStamp(handle, pending->second);
    PendingStamps.erase(pending);
  }
  NoteFileChange(FileChange::Flush, name);
  if (FileChanges.NoFlush) return DosError::None;
  while (fsync(handle) != 0) {
    if (errno == EINTR) continue;
    // A file system that keeps nothing to flush (a pipe-backed or special one) has lost nothing.
    if (errno == EINVAL || errno == EROFS) return DosError::None;
    return DosWriteErrorFromErrno(errno);
  }
  return DosError::None;
}

DosError DosSetFileStamp(DosHandle handle, std::uint32_t stamp) {
  if (const int fault = CountFileOp(FileOp::SetStamp)) return DosErrorFromErrno(fault);
  const DosError result = ApplyStamp(handle, stamp);
  if (result == DosError::None) PendingStamps[handle] = stamp;
  return result;
}

DosError DosGetFileStamp(DosHandle handle, std::uint32_t& stamp) {
  stamp = 0;
  struct stat st {};
  if (fstat(handle, &st) != 0) return DosErrorFromErrno(errno);
  const std::time_t when = st.st_mtim.tv_sec;
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return DosError::GeneralFailure;
  // The packed form holds the years 1980 to 2107.
  if (local.tm_year < 80) return DosError::None;
  if (local.tm_year > 80 + 127) {
    stamp = 0xFF9FBF7Du;  // 31 December 2107, 23:59:58
    return DosError::None;
  }
  const auto date = static_cast<std::uint32_t>(((local.tm_year - 80) << 9) |
                                               ((local.tm_mon + 1) << 5) | local.tm_mday);
  const auto time =
      static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  stamp = (date << 16) | time;
  return DosError::None;
}
