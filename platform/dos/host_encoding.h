#pragma once
// The one crossing between the PC's code page and the host's encoding, for every name and
// value that passes between DOS and the host: paths going out, and the current directory,
// directory entries, environment values and the command line coming in. File contents never
// pass here: a DOS text file keeps its bytes.
//
// The host's encoding is the character set of the locale (LC_CTYPE); where that is plain ASCII
// (the C or POSIX locale) names are taken as UTF-8, as the desktop's programs take them.
#include <string>
#include <string_view>

// DOS text in the host's encoding. False when the host's encoding lacks one of its characters:
// the text then names nothing on the host, and host is left incomplete.
bool HostFromDos(std::string_view dos, std::string& host);

// Host text in the code page. Each character the code page lacks, and each byte that is no
// character of the host's encoding, becomes a zero byte, which no DOS name holds: the text
// keeps its shape (its separators, its length in characters) and names nothing (DosNameFits).
// False when that happened.
bool DosFromHost(std::string_view host, std::string& dos);
