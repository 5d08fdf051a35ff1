// The packet offset, from the declaration the build writes by running the installer in its
// size mode. The header is included first so the constant has external linkage.
#include <cstdint>

#include "packet/my_exe_size.h"

#include "KQ-size.h"
