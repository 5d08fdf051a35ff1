#pragma once
// Assembling and inspecting packets on the host: the packer's logic, kept apart from its
// command line so that tests can drive it directly. Host paths here are plain host paths, not
// DOS ones, since the build tree may lie anywhere. Files are read and written through one
// fixed buffer and a packet is inspected from its directory alone, so memory stays the same
// whatever the size of the package.
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "packet/packet_builder_elf.h"
#include "packet/packet_layout.h"

// A name the directory may hold: 8.3 form, upper case, 1 to 8 characters, then optionally a
// dot and 1 to 3 more, of letters, digits and the punctuation DOS allows in names.
bool ValidPacketName(std::string_view name);
// Why a name is not one; empty when it is. Shared by build, which refuses the file, and check,
// which reports the record.
std::string PacketNameFault(std::string_view name);

// The name a host file is packed under: its own name without the directory.
std::string PacketNameOfPath(const std::string& path);

// A stamp build could have written: a real date from 1980 to 2107 and a time of day.
bool ValidPacketStamp(std::uint32_t stamp);

// The names the installer reads from its packet; it asks for no other.
inline constexpr std::array<std::string_view, 9> InstallerFileNames = {
    "ZEV.EXE", "ZEV.CTL",     "TITLE.ZEV", "HAT.ZEV",   "FOOT.ZEV",
    "BDL.ZEV", "CONVERT.EXE", "NEWS.ZEV",  "README.ZEV"};

// A packet of other names installs what it can and reports "no such file in packet!" for the
// rest, with nothing to tell the operator that the package is not there.
struct FileSetFaults {
  std::vector<std::string> Missing;  // of the installer's names, in their order
  std::vector<std::string> Unread;   // names given that the installer never asks for
};
FileSetFaults CheckFileSet(const std::vector<std::string>& names);
// One line for the missing names and one for those never read; none for the nine.
std::vector<std::string> FileSetMessages(const FileSetFaults& faults);

struct PacketInput {
  std::string Name;
  std::vector<std::uint8_t> Contents;
  std::uint32_t Stamp = 0;
};

// The directory for files of these names, sizes and stamps, their contents to follow without
// gaps in that order, the first at offset 0, with the terminating record when there are fewer
// than 15. Empty with error set when no packet can hold them.
struct PacketFileInfo {
  std::string Name;
  std::uint64_t Size = 0;
  std::uint32_t Stamp = 0;
};
std::vector<std::uint8_t> PacketDirectoryBytes(const std::vector<PacketFileInfo>& files,
                                               std::string& error);

// The directory and the contents as they follow the executable; empty with error set when the
// inputs cannot form a packet.
std::vector<std::uint8_t> AssemblePacket(const std::vector<PacketInput>& inputs,
                                         std::string& error);

// The DOS stamp of a host modification time, taken in local time; odd seconds go down to the
// even one below. False when the date lies outside 1980 to 2107.
bool StampFromHostTime(std::int64_t hostSeconds, std::uint32_t& stamp);
// The other way, as the installer sets the time of the files it writes: the stamp taken as
// local time. False for a stamp that is no date.
bool HostTimeFromStamp(std::uint32_t stamp, std::int64_t& hostSeconds);

// Writes stub + packet of the files to output, copying each through one fixed buffer. The
// output is written under a temporary name in its own directory and renamed at the end, so a
// failure leaves nothing behind; an output that is the stub or one of the files is refused.
// With expectedOffset set, a stub of another size is refused.
bool BuildPacketFile(const std::string& stub, const std::string& output,
                     const std::vector<std::string>& files,
                     std::optional<std::uint32_t> expectedOffset, std::string& error);

// BuildPacketFile in its two steps, so that a caller may judge the sources before anything is
// written: every file opened, named and dated and the directory made first, then the writing.
// An open host file that closes itself on every path out.
struct HostFile {
  int Fd = -1;
  struct stat Info {};
  HostFile() = default;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  HostFile(HostFile&& other) noexcept;
  ~HostFile();
};
struct PacketSources {
  std::string StubPath;
  HostFile Stub;
  std::vector<std::string> FilePaths;
  std::vector<HostFile> Files;
  std::vector<PacketFileInfo> Infos;
  std::vector<std::uint8_t> Directory;
};
bool OpenPacketSources(const std::string& stub, const std::string& output,
                       const std::vector<std::string>& files,
                       std::optional<std::uint32_t> expectedOffset, PacketSources& sources,
                       std::string& error);
bool WritePacketFile(const PacketSources& sources, const std::string& output, std::string& error);

// Reads the directory of the packet at offset in the open file fd of the given size, as the
// installer reads it, and nothing else of the file.
PacketDirectory ReadPacketDirectoryOf(int fd, std::uint64_t fileSize, std::uint32_t offset,
                                      std::string& error);

// The names of the file records, in directory order.
std::vector<std::string> PacketFileNames(const PacketDirectory& dir);

// One line per fault of the packet read at that offset: damage the installer cannot read past
// (a directory cut short, a name length above 12, a negative offset or size, contents past the
// end) and what build would never write (a bad name, a name twice, a stamp that is no date).
// Empty when there is none; the file set is checked apart, by CheckFileSet.
std::vector<std::string> PacketProblems(const PacketDirectory& dir, std::uint64_t fileSize);
// Whether any of the faults is damage rather than a name or a date.
bool PacketDamaged(const PacketDirectory& dir, std::uint64_t fileSize);

// The directory as a table: name, offset, size, date and time of every file record, the
// records the installer never reads marked as such, and a last line naming the installer's
// files that are missing.
std::string FormatPacketListing(const PacketDirectory& dir);

bool ReadHostBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);
