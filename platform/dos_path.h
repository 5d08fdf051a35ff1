#pragma once
// How DOS paths map onto the one host file tree:
// - "\" and "/" both separate components; a drive letter and colon in front names the one
//   tree ("C:\BBS" is "/BBS", "C:NAME" is "NAME");
// - a path is relative to the current directory unless it begins with a separator or a drive;
// - names are cut to 79 characters;
// - a component that does not exist as written is looked up case-insensitively in its
//   directory, so ZEV.CTL finds zev.ctl; new names are created as written.
#include <string>
#include <string_view>

std::string HostPath(std::string_view dosPath);

// True for "\" and "/".
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }
