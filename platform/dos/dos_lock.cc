#include "platform/dos/dos_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

DosError DosLockDir(DosDir& dir) {
  if (dir.Descriptor < 0) return DosError::InvalidHandle;
  if (dir.Lock >= 0) return DosError::None;
  // A lock needs a descriptor opened for reading; the held one is a path only. Not inherited
  // by a program the shell runs.
  const int fd = openat(dir.Descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosError::None;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? DosError::LockViolation : DosError::None;
  }
  dir.Lock = fd;
  return DosError::None;
}
