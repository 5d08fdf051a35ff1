/*
 * Turns a 25-byte directory record into a PacketEntry and back, field by field at fixed positions,
 * and converts names and DOS stamps. Decoding judges nothing: damaged values come through
 * unchanged, so that CheckEntry can refuse them later.
 */
#include "packet/packet_entry.h"

#include <algorithm>

namespace {

// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 80h or more
// would run into the sign bit.
std::uint32_t ReadLe32(std::span<const std::uint8_t, PacketEntryBytes> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void WriteLe32(PacketRecordBytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The length byte is at 0 and the name fills 1 to 12, so the three 4-byte numbers start at 13, 17
// and 21 and end at 25.
constexpr std::size_t NameAt = 1;
constexpr std::size_t OffsetAt = 13;
constexpr std::size_t SizeAt = 17;
constexpr std::size_t StampAt = 21;

}  // namespace

PacketEntry DecodePacketEntry(std::span<const std::uint8_t, PacketEntryBytes> bytes) {
  PacketEntry entry;
  entry.NameLength = bytes[0];
  for (std::size_t i = 0; i < PacketNameCapacity; ++i) {
    entry.Name[i] = static_cast<char>(bytes[NameAt + i]);
  }
  // Stored bytes FF FF FF FF become -1 here, which CheckEntry reports as a negative offset.
  entry.Offset = static_cast<std::int32_t>(ReadLe32(bytes, OffsetAt));
  entry.Size = static_cast<std::int32_t>(ReadLe32(bytes, SizeAt));
  entry.Stamp = ReadLe32(bytes, StampAt);
  return entry;
}

PacketRecordBytes EncodePacketEntry(const PacketEntry& entry) {
  PacketRecordBytes bytes{};
  bytes[0] = entry.NameLength;
  for (std::size_t i = 0; i < PacketNameCapacity; ++i) {
    bytes[NameAt + i] = static_cast<std::uint8_t>(entry.Name[i]);
  }
  WriteLe32(bytes, OffsetAt, static_cast<std::uint32_t>(entry.Offset));
  WriteLe32(bytes, SizeAt, static_cast<std::uint32_t>(entry.Size));
  WriteLe32(bytes, StampAt, entry.Stamp);
  return bytes;
}

// The view points into entry itself, so it must not outlive the entry or a change to its name.
std::string_view EntryName(const PacketEntry& entry) {
  const std::size_t length = std::min<std::size_t>(entry.NameLength, PacketNameCapacity);
  return std::string_view(entry.Name.data(), length);
}

void SetEntryName(PacketEntry& entry, std::string_view name) {
  const std::size_t length = std::min(name.size(), PacketNameCapacity);
  entry.Name.fill('\0');
  std::copy_n(name.data(), length, entry.Name.begin());
  entry.NameLength = static_cast<std::uint8_t>(length);
}

// A time word of 6B5Dh gives 13:26:58: 13 in the top five bits, 26 in the next six, and 29
// doubled. Nothing is range-checked, so a zero stamp yields month 0 and day 0, which PackDosStamp
// refuses.
DosDateTime UnpackDosStamp(std::uint32_t stamp) {
  const std::uint32_t time = stamp & 0xFFFFu;
  const std::uint32_t date = stamp >> 16;
  DosDateTime when;
  when.Year = 1980 + static_cast<int>(date >> 9);
  when.Month = static_cast<int>((date >> 5) & 0x0Fu);
  when.Day = static_cast<int>(date & 0x1Fu);
  when.Hour = static_cast<int>(time >> 11);
  when.Minute = static_cast<int>((time >> 5) & 0x3Fu);
  when.Second = static_cast<int>(time & 0x1Fu) * 2;
  return when;
}

bool PackDosStamp(const DosDateTime& when, std::uint32_t& stamp) {
  // Seven bits hold 0 to 127 years after 1980, hence 2107. Day 31 passes for every month, and
  // stamp stays untouched on failure.
  if (when.Year < 1980 || when.Year > 2107 || when.Month < 1 || when.Month > 12 || when.Day < 1 ||
      when.Day > 31 || when.Hour < 0 || when.Hour > 23 || when.Minute < 0 || when.Minute > 59 ||
      when.Second < 0 || when.Second > 59) {
    return false;
  }
  const auto date =
      static_cast<std::uint32_t>((when.Year - 1980) << 9 | when.Month << 5 | when.Day);
  const auto time =
      static_cast<std::uint32_t>(when.Hour << 11 | when.Minute << 5 | when.Second / 2);
  stamp = date << 16 | time;
  return true;
}
