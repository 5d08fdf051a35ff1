// Reads and writes at an explicit position. A process with more than one thread shares its
// open files between them, and then every read or write that moves the position takes the
// file's position lock; at a given position it takes none (see docs/performance.md).
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_stop.h"

DosError DosReadAt(DosHandle handle, std::uint32_t position, void* buffer, std::uint32_t count,
                   std::uint32_t& got) {
  got = 0;
  if (const int fault = CountFileOp(FileOp::Seek)) return DosErrorFromErrno(fault);
  if (const int fault = CountFileOp(FileOp::Read)) return DosErrorFromErrno(fault);
  if (StopWaitsBeforeRead()) return DosError::StopRequested;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (got < count) {
    const ssize_t n = pread(handle, bytes + got, count - got, static_cast<off_t>(position) + got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (n == 0) break;
    got += static_cast<std::uint32_t>(n);
  }
  return DosError::None;
}

DosError DosWriteAt(DosHandle handle, std::uint32_t position, const void* buffer,
                    std::uint32_t count, std::uint32_t& put) {
  put = 0;
  if (const int fault = CountFileOp(FileOp::Seek)) return DosWriteErrorFromErrno(fault);
  if (const int fault = CountFileOp(FileOp::Write)) {
    if (fault == ENOSPC) return DosError::None;  // a full disk stores nothing
    return DosWriteErrorFromErrno(fault);
  }
  if (StopWaitsBeforeWrite()) return DosError::StopRequested;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  while (put < count) {
    const ssize_t n = pwrite(handle, bytes + put, count - put, static_cast<off_t>(position) + put);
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
