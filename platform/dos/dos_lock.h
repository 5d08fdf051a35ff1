#pragma once
// One run at a time in a directory: an exclusive lock on a held directory (DOS's function 5Ch
// locked a file's bytes; a host directory takes a whole-file lock), kept until the directory
// is released, and by the host when the process ends however it ends. Another process's run
// finds it taken: LockViolation. Where the file system keeps no locks (some network ones),
// or the directory cannot be opened to be locked, nothing is locked and None is answered:
// nobody could take it there either. Not counted by the fault switch.
#include "platform/dos/dos_scratch.h"

DosError DosLockDir(DosDir& dir);
