/*
 * Writes the file records of an open packet into one existing directory, in two passes.
 * ExtractPacket opens the directory, turns each record into a Target while checking its name,
 * range, date and whatever stands at that name, and only then has WriteTarget create the files.
 * Files are created, renamed and removed relative to that one directory descriptor, and a single
 * buffer serves all the copying. Failures come back as false with a one-line message.
 */
#include "tools/zevpack/extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "packet/packet_builder.h"

namespace {

// The same one buffer build copies through: memory stays the same whatever the package.
constexpr std::size_t CopyBlock = 256 * 1024;

// Born with its final mode: the umask only narrows it, and nothing widens it later.
constexpr mode_t FileMode = 0644;

// A record as the first pass leaves it: name checked, position made absolute, stamp turned into
// host seconds.
struct Target {
  std::string Name;
  std::int64_t From = 0;  // file position of the contents
  std::int64_t Size = 0;
  std::int64_t Modified = 0;
};

// Closes the descriptor on each way out. Copying is deleted because two owners would close the
// same number twice, the second time perhaps after another open had reused it.
struct Descriptor {
  int Fd = -1;
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (Fd >= 0) close(Fd);
  }
};

// For messages only; the file calls take the bare name with the directory descriptor. "out" and
// "out/" both show as "out/NAME". back() needs a dirPath that is not empty, which holds because
// OpenDirectory fails on an empty one first.
std::string Shown(const std::string& dirPath, const std::string& name) {
  if (dirPath == ".") return name;
  return dirPath.back() == '/' ? dirPath + name : dirPath + "/" + name;
}

bool OpenDirectory(const std::string& dirPath, Descriptor& dir, std::string& error) {
  dir.Fd = open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir.Fd >= 0) return true;
  // Saved at once, since the lstat below may overwrite errno.
  const int cause = errno;
  struct stat info {};
  // Asked before the error codes, because opening a link with these flags can fail with ENOTDIR as
  // well and would then be told as "not a directory".
  if (lstat(dirPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    error = "cannot extract into " + dirPath +
            ": it is a symbolic link; name the directory it leads to";
  } else if (cause == ENOENT) {
    error = "cannot extract into " + dirPath + ": the directory does not exist";
  } else if (cause == ENOTDIR) {
    error = "cannot extract into " + dirPath + ": not a directory";
  } else {
    error = "cannot extract into " + dirPath + ": " + std::strerror(cause);
  }
  return false;
}

// What stands at the name already: refused without force, and a directory always, since no
// rename replaces one.
bool NameIsFree(int dirFd, const std::string& shown, const std::string& name, bool force,
                std::string& error) {
  struct stat info {};
  // Looks at the link itself, so a link that leads nowhere still counts as present; followed, it
  // would give ENOENT and pass as a free name.
  if (fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    error = "cannot extract " + shown + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = "cannot extract " + shown + ": a directory of that name is there";
  } else if (!force) {
    error = shown + (S_ISLNK(info.st_mode) ? " is there already, as a symbolic link" : " exists") +
            "; give --force to replace it";
  } else {
    return true;
  }
  return false;
}

// Copies in blocks: a size of 600000 is read as 262144, 262144 and 75712 bytes, and a size of 0
// writes nothing. pread takes its position from done, so the file position of from is neither used
// nor moved.
bool CopyContents(int from, const Target& target, int to, const std::string& shown,
                  std::vector<std::uint8_t>& buffer, std::string& error) {
  std::int64_t done = 0;
  while (done < target.Size) {
    const auto want =
        static_cast<std::size_t>(std::min<std::int64_t>(std::ssize(buffer), target.Size - done));
    const ssize_t got = pread(from, buffer.data(), want, static_cast<off_t>(target.From + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = "cannot read the contents of " + target.Name + ": " +
              (got < 0 ? std::strerror(errno) : "the installer got shorter");
      return false;
    }
    // write may take less than it is given, so the rest is offered again from put.
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = write(to, buffer.data() + put, static_cast<std::size_t>(got - put));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = "cannot write " + shown + ": " + std::strerror(errno);
        return false;
      }
      put += n;
    }
    done += got;
  }
  return true;
}

// A name of our own beside the file, hidden, never a packet name (those start with no dot).
int CreateTemporary(int dirFd, const std::string& name, std::string& temporary) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temporary = "." + name + "." + std::to_string(getpid()) + "-" + std::to_string(attempt);
    const int fd = openat(dirFd, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FileMode);
    // Only a name already taken is worth another attempt. Any other failure returns at once with
    // errno intact, and temporary keeps the name last tried; the caller uses both in its message.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool WriteTarget(int from, int dirFd, const std::string& dirPath, const Target& target, bool force,
                 std::vector<std::uint8_t>& buffer, std::string& error) {
  const std::string shown = Shown(dirPath, target.Name);
  std::string written = target.Name;
  // Without force the file is created under its final name, and O_EXCL makes a name that appeared
  // since NameIsFree looked an error instead of an overwrite.
  const int fd = force ? CreateTemporary(dirFd, target.Name, written)
                       : openat(dirFd, target.Name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FileMode);
  if (fd < 0) {
    error = "cannot create " + Shown(dirPath, written) + ": " + std::strerror(errno);
    return false;
  }
  bool done = CopyContents(from, target, fd, shown, buffer, error);
  // Set after the copying, since each write would move the modification time again.
  const struct timespec times[2] = {{target.Modified, 0}, {target.Modified, 0}};
  if (done && futimens(fd, times) != 0) {
    error = "cannot set the time of " + shown + ": " + std::strerror(errno);
    done = false;
  }
  // Closed whatever happened before, as some file systems report a failed write only now; the
  // first error keeps its message.
  if (close(fd) != 0 && done) {
    error = "cannot write " + shown + ": " + std::strerror(errno);
    done = false;
  }
  // Renamed last, so the old file stays in place until the new one is complete.
  if (done && force && renameat(dirFd, written.c_str(), dirFd, target.Name.c_str()) != 0) {
    error = "cannot rename the temporary file to " + shown + ": " + std::strerror(errno);
    done = false;
  }
  // Removes only what this call created: a failed creation has returned above, and when the rename
  // fails it is the temporary file that goes.
  if (!done) unlinkat(dirFd, written.c_str(), 0);
  return done;
}

}  // namespace

bool ExtractPacket(int fd, const PacketDirectory& dir, const std::string& dirPath, bool force,
                   std::string& error) {
  Descriptor directory;
  if (!OpenDirectory(dirPath, directory, error)) return false;
  std::vector<Target> targets;
  const std::size_t files = PacketFileNames(dir).size();
  for (std::size_t k = 0; k < files; ++k) {
    // Relies on the file records standing first in Entries, in the order PacketFileNames counts
    // them.
    const PacketEntry& entry = dir.Entries[k];
    Target target;
    target.Name = EntryName(entry);
    // Only a plain 8.3 name: no directory, no "..", nothing that could lead out of dirPath.
    if (!ValidPacketName(target.Name) || entry.Offset < 0 || entry.Size < 0) {
      error = "record " + std::to_string(k + 1) + " is not fit to extract";
      return false;
    }
    // Added in 64 bits, so the sum cannot wrap at 32.
    target.From = std::int64_t{dir.DataStart} + entry.Offset;
    target.Size = entry.Size;
    if (!HostTimeFromStamp(entry.Stamp, target.Modified)) {
      error = "the date of " + target.Name + " has no host time";
      return false;
    }
    if (!NameIsFree(directory.Fd, Shown(dirPath, target.Name), target.Name, force, error)) {
      return false;
    }
    targets.push_back(target);
  }
  std::vector<std::uint8_t> buffer(CopyBlock);
  for (const Target& target : targets) {
    if (!WriteTarget(fd, directory.Fd, dirPath, target, force, buffer, error)) return false;
  }
  return true;
}
