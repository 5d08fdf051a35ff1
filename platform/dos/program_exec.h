#pragma once
// DOS function 4Bh (load and execute) and 4Dh (the child's return word) over the host.
// The path is used as it is (no search along PATH, no shell in between); the command tail is
// split at blanks into the arguments and nothing in it is interpreted. Path and arguments go
// to the host in its encoding; either one holding a letter that encoding lacks, or a zero
// byte, fails with PathNotFound and runs nothing.
#include <cstdint>
#include <string_view>

#include "platform/dos/dos_error.h"

// Runs the program and waits for it. DOS errors from the host's: no such file 2, no such
// directory on the path 3, out of memory 8, not allowed 5, not an executable 11.
DosError DosExec(std::string_view path, std::string_view commandTail);
// Exit status in the low byte and 0 in the high byte for a normal end; a child ended by a
// signal gives 1 in the high byte and the signal number in the low byte. Given once.
std::uint16_t DosChildReturnWord();
