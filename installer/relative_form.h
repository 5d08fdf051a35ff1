#pragma once
// Another name for a directory whose absolute form is too long to propose.
#include <string>
#include <string_view>

// path, an absolute path (host or DOS separators, a drive letter allowed), written relative
// to from, the current directory as the host gives it (absolute, every component a real
// directory): ".." for each component of from that path does not share, then the rest of
// path as written; "." when path is from itself. Empty when path is not absolute.
std::string RelativeForm(std::string_view path, std::string_view from);
