#pragma once
// The packet directory of the installer's own file, read once and kept for the whole run.
#include <cstdint>
#include <string_view>

#include "packet/packet_layout.h"

extern PacketDirectory PacketDir;

// Reads the directory at MyExeSize in InstallerFile; writes nothing on the console.
void ReadPacketDirectory();
// 1 to PacketDir.Count for the first record of that name (case-sensitive), or 0.
std::uint8_t FindPacketEntry(std::string_view name);
