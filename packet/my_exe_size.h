#pragma once
// The byte offset of the packet in the installer's file: the length of the executable the
// packet is appended to. The build writes its value by running the installer in its size mode;
// an executable on this host is far larger than 64 KiB, so the constant is 32 bits wide.
#include <cstdint>

extern const std::uint32_t MyExeSize;
