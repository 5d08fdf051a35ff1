// Test programs do not carry a packet of their own: their fixtures build installer files with
// this many filler bytes in front of the directory.
#include <cstdint>

#include "packet/my_exe_size.h"

const std::uint32_t MyExeSize = 4096;
