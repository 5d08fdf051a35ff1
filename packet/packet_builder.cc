#include "packet/packet_builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

namespace {

bool NameCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

std::string HostError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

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

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Little-endian fields of an ELF file, with every read checked against its end.
struct ElfReader {
  std::span<const std::uint8_t> File;
  bool Inside = true;

  std::uint64_t Get(std::uint64_t at, unsigned width) {
    if (at > File.size() || File.size() - at < width) {
      Inside = false;
      return 0;
    }
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
      value |= std::uint64_t{File[at + i]} << (8 * i);
    return value;
  }
};

// a + b * c, or false when it does not fit.
bool TableEnd(std::uint64_t start, std::uint64_t count, std::uint64_t width, std::uint64_t& end) {
  if (width != 0 && count > (std::numeric_limits<std::uint64_t>::max() - start) / width) {
    return false;
  }
  end = start + count * width;
  return true;
}

std::string Printable(std::string_view name) {
  std::string shown;
  for (const char c : name)
    shown += (c >= 0x20 && c < 0x7F) ? c : '?';
  return shown;
}

std::string RecordLabel(std::size_t k, const PacketEntry& entry) {
  return "record " + std::to_string(k + 1) + " (" + Printable(EntryName(entry)) + ")";
}

}  // namespace

bool ValidPacketName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
  return std::all_of(base.begin(), base.end(), NameCharacter) &&
         std::all_of(extension.begin(), extension.end(), NameCharacter);
}

std::vector<std::uint8_t> AssemblePacket(const std::vector<PacketInput>& inputs,
                                         std::string& error) {
  if (inputs.empty()) {
    error = "no package files given";
    return {};
  }
  if (inputs.size() > MaxPacketEntries) {
    error = "at most " + std::to_string(MaxPacketEntries) + " package files fit in a packet, " +
            std::to_string(inputs.size()) + " given";
    return {};
  }
  std::vector<std::uint8_t> directory;
  std::vector<std::uint8_t> contents;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const PacketInput& input = inputs[i];
    if (!ValidPacketName(input.Name)) {
      error = "bad packet name \"" + input.Name + "\": names are 8.3, upper case, 12 at most";
      return {};
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (inputs[j].Name == input.Name) {
        error = "the name " + input.Name + " is given twice";
        return {};
      }
    }
    constexpr auto Limit = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    if (input.Contents.size() > Limit - contents.size()) {
      error = "the contents do not fit the 32-bit offsets of the packet at " + input.Name;
      return {};
    }
    PacketEntry entry;
    SetEntryName(entry, input.Name);
    entry.Offset = static_cast<std::int32_t>(contents.size());
    entry.Size = static_cast<std::int32_t>(input.Contents.size());
    entry.Stamp = input.Stamp;
    const PacketRecordBytes record = EncodePacketEntry(entry);
    directory.insert(directory.end(), record.begin(), record.end());
    contents.insert(contents.end(), input.Contents.begin(), input.Contents.end());
  }
  if (inputs.size() < MaxPacketEntries) {
    const PacketRecordBytes end = EncodePacketEntry(PacketEntry{});
    directory.insert(directory.end(), end.begin(), end.end());
  }
  directory.insert(directory.end(), contents.begin(), contents.end());
  return directory;
}

bool StampFromHostTime(std::int64_t hostSeconds, std::uint32_t& stamp) {
  const auto when = static_cast<std::time_t>(hostSeconds);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return false;
  DosDateTime fields;
  fields.Year = local.tm_year + 1900;
  fields.Month = local.tm_mon + 1;
  fields.Day = local.tm_mday;
  fields.Hour = local.tm_hour;
  fields.Minute = local.tm_min;
  fields.Second = std::min(local.tm_sec, 59);  // a leap second has no packed form
  return PackDosStamp(fields, stamp);
}

bool ReadHostBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = HostError("cannot open", path);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a plain file: " + path;
    close(fd);
    return false;
  }
  std::uint8_t block[65536];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = HostError("cannot read", path);
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), block, block + n);
  }
  close(fd);
  return true;
}

bool BuildPacketFile(const std::string& stub, const std::string& output,
                     const std::vector<std::string>& files,
                     std::optional<std::uint32_t> expectedOffset, std::string& error) {
  std::vector<std::uint8_t> image;
  if (!ReadHostBytes(stub, image, error)) return false;
  if (expectedOffset && image.size() != *expectedOffset) {
    error = "the stub " + stub + " has " + std::to_string(image.size()) +
            " bytes, but the packet offset compiled into it is " + std::to_string(*expectedOffset);
    return false;
  }
  struct stat stubInfo {};
  if (stat(stub.c_str(), &stubInfo) != 0) {
    error = HostError("cannot examine", stub);
    return false;
  }

  std::vector<PacketInput> inputs;
  for (const std::string& path : files) {
    PacketInput input;
    input.Name = BaseName(path);
    if (!ValidPacketName(input.Name)) {
      error = "bad packet name \"" + input.Name + "\" (from " + path +
              "): names are 8.3, upper case, 12 at most";
      return false;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      error = HostError("cannot examine", path);
      return false;
    }
    if (!StampFromHostTime(st.st_mtim.tv_sec, input.Stamp)) {
      error = "the modification time of " + path + " lies outside the DOS dates 1980 to 2107";
      return false;
    }
    if (!ReadHostBytes(path, input.Contents, error)) return false;
    inputs.push_back(std::move(input));
  }
  const std::vector<std::uint8_t> packet = AssemblePacket(inputs, error);
  if (packet.empty()) return false;

  std::string temporary = DirName(output) + "/." + BaseName(output) + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = HostError("cannot create a temporary file for", output);
    return false;
  }
  const bool written = WriteAll(fd, image.data(), image.size()) &&
                       WriteAll(fd, packet.data(), packet.size()) &&
                       fchmod(fd, stubInfo.st_mode & 07777) == 0;
  const int writeErrno = errno;
  if (close(fd) != 0 || !written) {
    if (!written) errno = writeErrno;
    error = HostError("cannot write", temporary);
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

bool ElfImageEnd(std::span<const std::uint8_t> file, std::uint64_t& end, std::string& error) {
  static constexpr std::uint8_t Magic[] = {0x7F, 'E', 'L', 'F'};
  if (file.size() < 16 || !std::equal(std::begin(Magic), std::end(Magic), file.begin())) {
    error = "not an ELF executable";
    return false;
  }
  const std::uint8_t elfClass = file[4];
  if (file[5] != 1 || (elfClass != 1 && elfClass != 2)) {
    error = "not a little-endian 32- or 64-bit ELF file";
    return false;
  }
  const bool wide = elfClass == 2;
  const unsigned word = wide ? 8 : 4;
  ElfReader elf{file};
  const std::uint64_t phoff = elf.Get(wide ? 0x20 : 0x1C, word);
  const std::uint64_t shoff = elf.Get(wide ? 0x28 : 0x20, word);
  const std::uint64_t ehsize = elf.Get(wide ? 0x34 : 0x28, 2);
  const std::uint64_t phentsize = elf.Get(wide ? 0x36 : 0x2A, 2);
  std::uint64_t phnum = elf.Get(wide ? 0x38 : 0x2C, 2);
  const std::uint64_t shentsize = elf.Get(wide ? 0x3A : 0x2E, 2);
  std::uint64_t shnum = elf.Get(wide ? 0x3C : 0x30, 2);
  // Extended numbering keeps the true counts in the first section header.
  if (shoff != 0 && shnum == 0) shnum = elf.Get(shoff + (wide ? 0x20 : 0x14), word);
  if (shoff != 0 && phnum == 0xFFFF) phnum = elf.Get(shoff + (wide ? 0x2C : 0x1C), 4);
  if (shoff == 0) shnum = 0;
  if (phoff == 0) phnum = 0;

  std::uint64_t last = ehsize;
  std::uint64_t tableEnd = 0;
  bool fits = TableEnd(phoff, phnum, phentsize, tableEnd);
  last = std::max(last, tableEnd);
  fits = fits && TableEnd(shoff, shnum, shentsize, tableEnd);
  last = std::max(last, tableEnd);
  if (!fits || !elf.Inside || last > file.size()) {
    error = "the ELF headers reach past the end of the file";
    return false;
  }
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const std::uint64_t at = phoff + i * phentsize;
    const std::uint64_t offset = elf.Get(at + (wide ? 0x08 : 0x04), word);
    const std::uint64_t size = elf.Get(at + (wide ? 0x20 : 0x10), word);
    if (offset > std::numeric_limits<std::uint64_t>::max() - size) elf.Inside = false;
    last = std::max(last, offset + size);
  }
  constexpr std::uint64_t NoBits = 8;  // a section that takes no room in the file
  for (std::uint64_t i = 0; i < shnum; ++i) {
    const std::uint64_t at = shoff + i * shentsize;
    if (elf.Get(at + 4, 4) == NoBits) continue;
    const std::uint64_t offset = elf.Get(at + (wide ? 0x18 : 0x10), word);
    const std::uint64_t size = elf.Get(at + (wide ? 0x20 : 0x14), word);
    if (offset > std::numeric_limits<std::uint64_t>::max() - size) elf.Inside = false;
    last = std::max(last, offset + size);
  }
  if (!elf.Inside || last > file.size()) {
    error = "the ELF sections reach past the end of the file";
    return false;
  }
  end = last;
  return true;
}

std::vector<std::string> PacketProblems(const PacketDirectory& dir, std::uint64_t fileSize) {
  std::vector<std::string> problems;
  if (dir.CutShort) {
    problems.push_back("the directory is cut short by the end of the file after " +
                       std::to_string(dir.Count) + " complete records");
  }
  for (std::size_t k = 0; k < dir.Count; ++k) {
    const PacketEntry& entry = dir.Entries[k];
    if (entry.NameLength == 0) break;
    const std::string label = RecordLabel(k, entry);
    switch (CheckEntry(entry, dir.DataStart, fileSize)) {
      case EntryDamage::None:
        break;
      case EntryDamage::NameTooLong:
        problems.push_back(label + ": name length " + std::to_string(entry.NameLength) +
                           " is above 12");
        break;
      case EntryDamage::NegativeOffset:
        problems.push_back(label + ": offset " + std::to_string(entry.Offset) + " is negative");
        break;
      case EntryDamage::NegativeSize:
        problems.push_back(label + ": size " + std::to_string(entry.Size) + " is negative");
        break;
      case EntryDamage::PastEnd:
        problems.push_back(label + ": contents end at byte " +
                           std::to_string(std::int64_t{dir.DataStart} + entry.Offset + entry.Size) +
                           ", past the end of the file at " + std::to_string(fileSize));
        break;
    }
  }
  return problems;
}

std::string FormatPacketListing(const PacketDirectory& dir) {
  std::string table = "Name           Offset       Size  Date        Time\n";
  char line[96];
  for (std::size_t k = 0; k < dir.Count; ++k) {
    const PacketEntry& entry = dir.Entries[k];
    if (entry.NameLength == 0) break;
    const DosDateTime when = UnpackDosStamp(entry.Stamp);
    std::snprintf(line, sizeof line, "%-12s %8ld %10ld  %04d-%02d-%02d  %02d:%02d:%02d\n",
                  Printable(EntryName(entry)).c_str(), static_cast<long>(entry.Offset),
                  static_cast<long>(entry.Size), when.Year, when.Month, when.Day, when.Hour,
                  when.Minute, when.Second);
    table += line;
  }
  return table;
}
