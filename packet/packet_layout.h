#pragma once
// The packet behind the executable: a directory of 1 to 15 records, then the data area. These
// rules are shared by the installer, which reads the directory from its own file, and by the
// packer, which checks packets in memory.
//
// Damaged packets, which the directory layout alone cannot rule out, are handled like this:
// - a directory that the end of the file cuts short (a record read whole is missing) is marked
//   CutShort; the records before the cut are kept, the partial one is dropped;
// - an entry is sound when its name length is 1 to 12, Offset and Size are 0 or more, and its
//   contents lie wholly inside the file; anything else is damage, and such an entry is never
//   copied, so no byte that is not the entry's own can reach a written file.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "packet/packet_entry.h"

inline constexpr std::uint8_t MaxPacketEntries = 15;

struct PacketDirectory {
  std::array<PacketEntry, MaxPacketEntries> Entries{};  // record k is Entries[k - 1]
  std::uint8_t Count = 0;  // records taken, the terminating one included
  std::int32_t DataStart = 0;
  bool CutShort = false;  // the file ended inside the directory
};

// Starts an empty directory whose first record lies at the given file position.
void BeginPacketDirectory(PacketDirectory& dir, std::uint32_t position);
// Takes the next record as read from the file: got is how many of its 25 bytes arrived. False
// once the directory is complete (empty name or 15 records) or cut short; DataStart then holds
// the position after the last byte taken.
bool TakePacketRecord(PacketDirectory& dir, std::span<const std::uint8_t> got);

// 1 to Count for the first record of exactly that name (same length, same bytes), 0 for none.
std::uint8_t FindEntryIn(const PacketDirectory& dir, std::string_view name);

enum class EntryDamage : std::uint8_t {
  None,
  NameTooLong,     // a name length above 12
  NegativeOffset,  // Offset below 0
  NegativeSize,    // Size below 0
  PastEnd,         // contents reach past the end of the file
};
EntryDamage CheckEntry(const PacketEntry& entry, std::int64_t dataStart, std::uint64_t fileSize);

// Reads the directory from a whole file held in memory, as the installer reads it from disk.
PacketDirectory ScanPacketDirectory(std::span<const std::uint8_t> file, std::uint32_t offset);
