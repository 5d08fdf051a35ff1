#pragma once
// Assembling and inspecting packets on the host: the packer's logic, kept apart from its
// command line so that tests can drive it directly. Host paths here are plain host paths, not
// DOS ones, since the build tree may lie anywhere.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "packet/packet_layout.h"

// A name the directory may hold: 8.3 form, upper case, 1 to 8 characters, then optionally a
// dot and 1 to 3 more, of letters, digits and the punctuation DOS allows in names.
bool ValidPacketName(std::string_view name);

struct PacketInput {
  std::string Name;
  std::vector<std::uint8_t> Contents;
  std::uint32_t Stamp = 0;
};

// The directory and the contents as they follow the executable: the files in the order given,
// without gaps, the first at offset 0, and the terminating record when there are fewer than
// 15. Empty with error set when the inputs cannot form a packet.
std::vector<std::uint8_t> AssemblePacket(const std::vector<PacketInput>& inputs,
                                         std::string& error);

// The DOS stamp of a host modification time, taken in local time; odd seconds go down to the
// even one below. False when the date lies outside 1980 to 2107.
bool StampFromHostTime(std::int64_t hostSeconds, std::uint32_t& stamp);

// Reads the stub and the package files and writes stub + packet to output. The output is
// written under a temporary name in its own directory and renamed at the end, so a failure
// leaves nothing behind. With expectedOffset set, a stub of another size is refused.
bool BuildPacketFile(const std::string& stub, const std::string& output,
                     const std::vector<std::string>& files,
                     std::optional<std::uint32_t> expectedOffset, std::string& error);

// Where an ELF executable's own bytes end (headers, tables, sections and segments), which is
// where a packet appended to it begins. False for anything that is not a little-endian ELF
// file whose tables lie inside it.
bool ElfImageEnd(std::span<const std::uint8_t> file, std::uint64_t& end, std::string& error);

// One line per fault of the packet read at that offset; empty when the packet is sound (the
// directory complete and every entry inside the file).
std::vector<std::string> PacketProblems(const PacketDirectory& dir, std::uint64_t fileSize);

// The directory as a table: name, offset, size, date and time of every file record.
std::string FormatPacketListing(const PacketDirectory& dir);

bool ReadHostBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);
