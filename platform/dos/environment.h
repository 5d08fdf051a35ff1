#pragma once
// The environment and the command line as a DOS program sees them: in the code page, where a
// letter the code page lacks is a zero byte, so that such a value names nothing (DosNameFits).
#include <string>
#include <string_view>
#include <vector>

#include "common/bounded_text.h"

// The value of a variable: the name is cut to 31 characters and raised to upper case before
// the look-up; the value has at most 255 characters; a missing variable gives the empty text.
// COMSPEC, which a DOS machine always has, falls back to the host's SHELL, else /bin/sh, when
// the host environment has none.
Text255 GetEnv(std::string_view name);

// Argument 1 onwards exactly as given; argument 0 the program's own full host path.
void SetCommandLine(int argc, char** argv);
void SetCommandLine(const std::vector<std::string>& args);  // tests; args[0] is the program
int ParamCount();
Text255 ParamStr(int index);
