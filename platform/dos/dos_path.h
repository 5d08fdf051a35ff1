#pragma once
// How DOS paths map onto the one host file tree:
// - "\" and "/" both separate components; a drive letter and colon in front names the one
//   tree ("C:\BBS" is "/BBS", "C:NAME" is "NAME");
// - a path is relative to the current directory unless it begins with a separator or a drive;
// - a name fits when it holds a "/" (the host's own form, whose length only the host limits)
//   or has at most 79 characters (the DOS limit), holds no zero byte, and the host's encoding
//   has each of its letters; a call given a name that does not fit acts on nothing and fails
//   with PathNotFound, as DOS does for a bad path;
// - the host path is in the host's encoding (host_encoding.h), the DOS path in the code page;
// - a component that does not exist as written is looked up case-insensitively in its
//   directory, so ZEV.CTL finds zev.ctl; new names are created as written.
#include <dirent.h>

#include <string>
#include <string_view>

#include "platform/dos/dos_error.h"

// Empty when the host's encoding lacks a letter of dosPath (DosNameFits is false then).
std::string HostPath(std::string_view dosPath);

// Whether a call may act on dosPath at all (see above); never cut a name to make it fit.
bool DosNameFits(std::string_view dosPath);

// DOS names compare with the letters a to z folded to upper case; other bytes as they are.
bool SameDosName(std::string_view a, std::string_view b);

// The entry of an open listing that equals name in DOS terms; the smallest in byte order when
// several do, so the choice does not depend on the order the host lists them in. The listing
// is closed. False when none does.
bool TakeDosMatch(DIR* listing, std::string_view name, std::string& found);

// The DOS code for a host errno met on hostPath: a missing last component is FileNotFound, a
// missing or non-directory component on the way to it PathNotFound.
DosError PathErrorFromErrno(int error, const std::string& hostPath);

// True for "\" and "/".
inline bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}
