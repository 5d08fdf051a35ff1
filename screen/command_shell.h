#pragma once
// Running another program from inside the installer, and bringing the installer's screen back
// afterwards as if nothing had happened.
#include <string_view>

// The command line is a program path, optionally followed by a blank and its parameters; an
// empty title shows "Executing '<command line>'". A run the system refuses is reported in a
// box, a non-zero return word with a message and a wait.
void ExecCommand(std::string_view commandLine, std::string_view title);
