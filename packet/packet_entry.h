#pragma once
// One record of the packet directory as it lies in the installer's file: 25 bytes, numbers
// little-endian. Records are decoded byte by byte, never by laying a struct over the file, so
// the layout holds whatever the host's padding and byte order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr std::size_t PacketEntryBytes = 25;
inline constexpr std::size_t PacketNameCapacity = 12;

struct PacketEntry {
  std::uint8_t NameLength = 0;  // 0 marks the end of the directory; above 12 is damage
  std::array<char, PacketNameCapacity> Name{};
  std::int32_t Offset = 0;  // from the data start
  std::int32_t Size = 0;
  std::uint32_t Stamp = 0;  // DOS packed: low word time, high word date
};

using PacketRecordBytes = std::array<std::uint8_t, PacketEntryBytes>;

PacketEntry DecodePacketEntry(std::span<const std::uint8_t, PacketEntryBytes> bytes);
PacketRecordBytes EncodePacketEntry(const PacketEntry& entry);

// The name as the directory gives it. A length above 12 is cut to the 12 bytes the field has,
// as every text here keeps its first characters up to its capacity.
std::string_view EntryName(const PacketEntry& entry);
// Sets the length and the name, the rest of the field zero; a longer name is cut at 12.
void SetEntryName(PacketEntry& entry, std::string_view name);

// The fields of a DOS packed date and time. Seconds are stored halved, so an odd second reads
// back one lower.
struct DosDateTime {
  int Year = 1980;  // 1980 to 2107
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

DosDateTime UnpackDosStamp(std::uint32_t stamp);
// False when a field lies outside what the packed form can hold.
bool PackDosStamp(const DosDateTime& when, std::uint32_t& stamp);
