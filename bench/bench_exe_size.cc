// Benchmark programs build their own installer files: the packet stands behind this many
// filler bytes, as in the tests.
#include <cstdint>

#include "packet/my_exe_size.h"

const std::uint32_t MyExeSize = 4096;
