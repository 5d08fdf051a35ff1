#include "packet/packet_builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

namespace {

// The one buffer every file goes through: large enough that the copy costs little more than
// the kernel's, small beside any package.
constexpr std::size_t CopyBlock = 256 * 1024;

// Reads errno, so it has to be called before another system call can change it.
std::string HostError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// A write may take fewer bytes than asked, so the loop goes on with the rest. On false, errno
// still holds the cause for the caller's HostError.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

// "out/a" gives "out", "/a" gives "/" and a bare "a" gives ".".
std::string DirName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Opens a plain file for reading; false with error naming it.
bool OpenPlainFile(const std::string& path, HostFile& file, std::string& error) {
  file.Fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.Fd < 0) {
    error = HostError("cannot open", path);
    return false;
  }
  // Only a regular file has a length that can be relied on for the offsets. On failure the
  // descriptor stays with file, whose destructor closes it.
  if (fstat(file.Fd, &file.Info) != 0 || !S_ISREG(file.Info.st_mode)) {
    error = "not a plain file: " + path;
    return false;
  }
  return true;
}

// Copies exactly size bytes of from, read from its start, to the end of to, and makes sure
// from ends there: a file that changes while it is packed is an error, not a short entry.
bool CopyExactly(const HostFile& from, const std::string& fromPath, std::uint64_t size, int to,
                 const std::string& toPath, std::vector<std::uint8_t>& buffer, std::string& error) {
  std::uint64_t at = 0;
  while (at < size) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
    // Reading at an explicit offset leaves the file position out of it, and a short read just
    // makes the next one start earlier. With full reads, 600 KiB goes through the 256 KiB buffer
    // as 256, 256 and 88.
    const ssize_t n = pread(from.Fd, buffer.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = HostError("cannot read", fromPath);
      return false;
    }
    if (n == 0) {
      error = fromPath + " got shorter while it was packed";
      return false;
    }
    if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(n))) {
      error = HostError("cannot write", toPath);
      return false;
    }
    at += static_cast<std::uint64_t>(n);
  }
  // One byte is asked for just past the expected end: getting none proves the file still ends
  // there.
  std::uint8_t more = 0;
  ssize_t n = 0;
  do {
    n = pread(from.Fd, &more, 1, static_cast<off_t>(size));
  } while (n < 0 && errno == EINTR);
  if (n != 0) {
    error = n < 0 ? HostError("cannot read", fromPath) : fromPath + " grew while it was packed";
    return false;
  }
  return true;
}

// Creates the temporary file beside output; the error names a missing or unusable directory
// as such.
int CreateTemporary(const std::string& output, std::string& temporary, std::string& error) {
  const std::string dir = DirName(output);
  // Beside the output, so the final rename stays within one directory. For "out/ZEV210.EXE" the
  // pattern is "out/.ZEV210.EXE.XXXXXX", and mkstemp fills in the last six letters in place,
  // leaving the real name in temporary.
  temporary = dir + "/." + PacketNameOfPath(output) + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd >= 0) return fd;
  // Kept because the stat calls below may overwrite errno; it is put back before HostError reads
  // it.
  const int cause = errno;
  struct stat info {};
  if (stat(dir.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    error = "cannot write " + output + ": the directory " + dir + " does not exist";
  } else if (stat(dir.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
    error = "cannot write " + output + ": " + dir + " is not a directory";
  } else {
    errno = cause;
    error = HostError("cannot write " + output + " in the directory", dir);
  }
  return -1;
}

// Device and inode together identify a file, so another path or a hard link to the same one is
// recognised.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string PacketNameOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty result means failure, as a valid directory has at least one record. Offsets count from
// the first content byte, not from the start of the packet: files of 100 and 50 bytes get offsets
// 0 and 100.
std::vector<std::uint8_t> PacketDirectoryBytes(const std::vector<PacketFileInfo>& files,
                                               std::string& error) {
  if (files.empty()) {
    error = "no package files given";
    return {};
  }
  if (files.size() > MaxPacketEntries) {
    error = "at most " + std::to_string(MaxPacketEntries) + " package files fit in a packet, " +
            std::to_string(files.size()) + " given";
    return {};
  }
  std::vector<std::uint8_t> directory;
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const PacketFileInfo& file = files[i];
    const std::string fault = PacketNameFault(file.Name);
    if (!fault.empty()) {
      error = "bad packet name \"" + file.Name + "\": " + fault;
      return {};
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (files[j].Name == file.Name) {
        error = "the name " + file.Name + " is given twice";
        return {};
      }
    }
    constexpr auto Limit = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    // Subtracting from the limit can't wrap, since offset never passes it. At offset 2147483000 a
    // file of 647 bytes still fits and one of 648 is refused.
    if (file.Size > Limit - offset) {
      error = "the contents do not fit the 32-bit offsets of the packet at " + file.Name;
      return {};
    }
    PacketEntry entry;
    SetEntryName(entry, file.Name);
    entry.Offset = static_cast<std::int32_t>(offset);
    entry.Size = static_cast<std::int32_t>(file.Size);
    entry.Stamp = file.Stamp;
    const PacketRecordBytes record = EncodePacketEntry(entry);
    directory.insert(directory.end(), record.begin(), record.end());
    offset += file.Size;
  }
  // A blank record marks the end of a directory that isn't full. With MaxPacketEntries files there
  // is none, so the count alone ends it.
  if (files.size() < MaxPacketEntries) {
    const PacketRecordBytes end = EncodePacketEntry(PacketEntry{});
    directory.insert(directory.end(), end.begin(), end.end());
  }
  return directory;
}

std::vector<std::uint8_t> AssemblePacket(const std::vector<PacketInput>& inputs,
                                         std::string& error) {
  std::vector<PacketFileInfo> files;
  for (const PacketInput& input : inputs)
    files.push_back({input.Name, input.Contents.size(), input.Stamp});
  std::vector<std::uint8_t> packet = PacketDirectoryBytes(files, error);
  if (packet.empty()) return packet;
  // The contents must follow in input order, because each offset is the sum of the sizes before
  // it.
  for (const PacketInput& input : inputs)
    packet.insert(packet.end(), input.Contents.begin(), input.Contents.end());
  return packet;
}

// The stamp holds local time, so the same file can get another stamp under another time zone.
// False means the time can't be converted or packed.
bool StampFromHostTime(std::int64_t hostSeconds, std::uint32_t& stamp) {
  const auto when = static_cast<std::time_t>(hostSeconds);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return false;
  DosDateTime fields;
  // The C library counts years from 1900 and months from 0: 95 and 11 become 1995 and 12.
  fields.Year = local.tm_year + 1900;
  fields.Month = local.tm_mon + 1;
  fields.Day = local.tm_mday;
  fields.Hour = local.tm_hour;
  fields.Minute = local.tm_min;
  fields.Second = std::min(local.tm_sec, 59);  // a leap second has no packed form
  return PackDosStamp(fields, stamp);
}

bool HostTimeFromStamp(std::uint32_t stamp, std::int64_t& hostSeconds) {
  if (!ValidPacketStamp(stamp)) return false;
  const DosDateTime fields = UnpackDosStamp(stamp);
  std::tm local{};
  local.tm_year = fields.Year - 1900;
  local.tm_mon = fields.Month - 1;
  local.tm_mday = fields.Day;
  local.tm_hour = fields.Hour;
  local.tm_min = fields.Minute;
  local.tm_sec = fields.Second;
  local.tm_isdst = -1;  // the zone's own rule for that day
  const std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return false;
  hostSeconds = when;
  return true;
}

bool ReadHostBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.clear();
  HostFile file;
  if (!OpenPlainFile(path, file, error)) return false;
  // Reads until the end of the file rather than trusting the size seen at opening. After a read
  // error, bytes may hold the part already read.
  std::uint8_t block[65536];
  for (;;) {
    const ssize_t n = read(file.Fd, block, sizeof block);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = HostError("cannot read", path);
      return false;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), block, block + n);
  }
  return true;
}

HostFile::HostFile(HostFile&& other) noexcept : Fd(other.Fd), Info(other.Info) {
  other.Fd = -1;
}

HostFile::~HostFile() {
  if (Fd >= 0) close(Fd);
}

bool OpenPacketSources(const std::string& stub, const std::string& output,
                       const std::vector<std::string>& files,
                       std::optional<std::uint32_t> expectedOffset, PacketSources& sources,
                       std::string& error) {
  sources.StubPath = stub;
  sources.FilePaths = files;
  if (!OpenPlainFile(stub, sources.Stub, error)) return false;
  const auto stubSize = static_cast<std::uint64_t>(sources.Stub.Info.st_size);
  if (expectedOffset && stubSize != *expectedOffset) {
    error = "the stub " + stub + " has " + std::to_string(stubSize) +
            " bytes, but --offset puts the packet at " + std::to_string(*expectedOffset) +
            "; the packet starts at the stub's own length";
    return false;
  }

  std::vector<PacketFileInfo> infos;
  for (const std::string& path : files) {
    PacketFileInfo info;
    info.Name = PacketNameOfPath(path);
    const std::string fault = PacketNameFault(info.Name);
    if (!fault.empty()) {
      error = "bad packet name \"" + info.Name + "\" (from " + path + "): " + fault;
      return false;
    }
    HostFile source;
    if (!OpenPlainFile(path, source, error)) return false;
    if (!StampFromHostTime(source.Info.st_mtim.tv_sec, info.Stamp)) {
      error = "the modification time of " + path + " lies outside the DOS dates 1980 to 2107";
      return false;
    }
    info.Size = static_cast<std::uint64_t>(source.Info.st_size);
    infos.push_back(info);
    sources.Files.push_back(std::move(source));
  }
  sources.Infos = infos;
  sources.Directory = PacketDirectoryBytes(infos, error);
  if (sources.Directory.empty()) return false;

  // Renaming over the stub or a package file would lose it.
  struct stat existing {};
  if (stat(output.c_str(), &existing) == 0) {
    if (SameFile(existing, sources.Stub.Info)) {
      error = "the output " + output + " is the stub itself; name another file";
      return false;
    }
    for (std::size_t i = 0; i < sources.Files.size(); ++i) {
      if (SameFile(existing, sources.Files[i].Info)) {
        error = "the output " + output + " is the package file " + files[i] + "; name another file";
        return false;
      }
    }
  }
  return true;
}

bool WritePacketFile(const PacketSources& sources, const std::string& output, std::string& error) {
  std::string temporary;
  const int fd = CreateTemporary(output, temporary, error);
  if (fd < 0) return false;
  std::vector<std::uint8_t> buffer(CopyBlock);
  const auto stubSize = static_cast<std::uint64_t>(sources.Stub.Info.st_size);
  bool written =
      CopyExactly(sources.Stub, sources.StubPath, stubSize, fd, temporary, buffer, error);
  if (written && !WriteAll(fd, sources.Directory.data(), sources.Directory.size())) {
    error = HostError("cannot write", temporary);
    written = false;
  }
  for (std::size_t i = 0; written && i < sources.Files.size(); ++i) {
    written = CopyExactly(sources.Files[i], sources.FilePaths[i], sources.Infos[i].Size, fd,
                          temporary, buffer, error);
  }
  if (written && fchmod(fd, sources.Stub.Info.st_mode & 07777) != 0) {
    error = HostError("cannot set the permissions of", temporary);
    written = false;
  }
  if (close(fd) != 0 && written) {
    error = HostError("cannot write", temporary);
    written = false;
  }
  if (!written) {
    unlink(temporary.c_str());
    return false;
  }
  if (rename(temporary.c_str(), output.c_str()) != 0) {
    error = HostError("cannot rename the temporary file to", output);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool BuildPacketFile(const std::string& stub, const std::string& output,
                     const std::vector<std::string>& files,
                     std::optional<std::uint32_t> expectedOffset, std::string& error) {
  PacketSources sources;
  return OpenPacketSources(stub, output, files, expectedOffset, sources, error) &&
         WritePacketFile(sources, output, error);
}
