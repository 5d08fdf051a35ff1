#pragma once
// The program's own file, known by device and inode, so that another file put under its name
// is never taken for it (a renamed installer beside some other ZEV210.EXE).
#include <string>

#include "platform/dos/dos_files.h"

// Taken at start. From the kernel: the executable it started (/proc/self/exe, or without
// /proc the name it was started by). The headless machine starts no file, so the host names
// the one that stands for the program.
void TakeProgramFile();
void TakeProgramFile(const std::string& hostPath);
// Whether the open file is the program's own; false when that file is not known.
bool IsProgramFile(DosHandle handle);
