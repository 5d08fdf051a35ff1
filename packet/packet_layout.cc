/*
 * Builds a packet directory one record at a time, from whichever source supplies the bytes.
 * BeginPacketDirectory comes first, then TakePacketRecord until it returns false. DataStart moves
 * on with the bytes taken: from 1000, three whole records bring it to 1075, where the data area
 * begins.
 */
#include "packet/packet_layout.h"

#include <algorithm>

void BeginPacketDirectory(PacketDirectory& dir, std::uint32_t position) {
  dir = PacketDirectory{};
  dir.DataStart = static_cast<std::int32_t>(position);
}

bool TakePacketRecord(PacketDirectory& dir, std::span<const std::uint8_t> got) {
  // Keeps a further call from writing past Entries. It does not detect an earlier empty name, so
  // callers must stop at the first false.
  if (dir.Count >= MaxPacketEntries || dir.CutShort) return false;
  if (got.size() < PacketEntryBytes) {
    // The record never arrived whole: keep nothing of it, so no half-read entry is used.
    dir.CutShort = true;
    dir.DataStart += static_cast<std::int32_t>(got.size());
    return false;
  }
  const PacketEntry entry = DecodePacketEntry(got.first<PacketEntryBytes>());
  dir.Entries[dir.Count] = entry;
  ++dir.Count;
  dir.DataStart += static_cast<std::int32_t>(PacketEntryBytes);
  return entry.NameLength != 0 && dir.Count < MaxPacketEntries;
}

std::uint8_t FindEntryIn(const PacketDirectory& dir, std::string_view name) {
  for (std::uint8_t k = 0; k < dir.Count; ++k) {
    // The length test keeps an empty search name from matching the terminating record.
    if (EntryName(dir.Entries[k]) == name && dir.Entries[k].NameLength != 0) {
      return static_cast<std::uint8_t>(k + 1);
    }
  }
  return 0;
}

EntryDamage CheckEntry(const PacketEntry& entry, std::int64_t dataStart, std::uint64_t fileSize) {
  if (entry.NameLength > PacketNameCapacity) return EntryDamage::NameTooLong;
  if (entry.Offset < 0) return EntryDamage::NegativeOffset;
  if (entry.Size < 0) return EntryDamage::NegativeSize;
  // The sum is made in 64 bits, so large offsets and sizes cannot wrap; contents ending exactly at
  // fileSize pass.
  const std::int64_t end = dataStart + entry.Offset + entry.Size;
  if (dataStart < 0 || static_cast<std::uint64_t>(end) > fileSize) return EntryDamage::PastEnd;
  return EntryDamage::None;
}

PacketDirectory ScanPacketDirectory(std::span<const std::uint8_t> file, std::uint32_t offset) {
  PacketDirectory dir;
  BeginPacketDirectory(dir, offset);
  std::size_t at = std::min<std::size_t>(offset, file.size());
  if (offset > file.size()) {
    dir.CutShort = true;
    return dir;
  }
  for (;;) {
    const std::size_t got = std::min(PacketEntryBytes, file.size() - at);
    if (!TakePacketRecord(dir, file.subspan(at, got))) break;
    at += got;
  }
  return dir;
}
