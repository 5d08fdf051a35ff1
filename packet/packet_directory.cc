/*
 * Holds the run's one shared packet directory and searches it by name.
 */
#include "packet/packet_directory.h"

PacketDirectory PacketDir;

std::uint8_t FindPacketEntry(std::string_view name) {
  return FindEntryIn(PacketDir, name);
}
