#pragma once
// The walk below a held directory and the looks at what a name holds, shared by the held
// directory's services and the scratch files; the DOS room's own.
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/dos/dos_error.h"

// The entry of the directory that is name in DOS terms: name itself when it is there as
// written or nothing matches, else the smallest match in byte order, as HostPath chooses.
std::string ResolveIn(int dir, const std::string& name);
bool IsLinkIn(int dir, const std::string& name);

// Opens the directory that holds the last component of name, and gives that component and,
// when asked, that directory's DOS path. The walk starts at the held directory's descriptor
// (dirPath: how it was named) and never leaves it by "..", a link or anything else.
DosError WalkTo(int dirDescriptor, const std::string& dirPath, std::string_view name, int& holder,
                std::string& last, std::string* where = nullptr);

// Whether what st describes may be used as a file: a regular file, and, when written, one the
// owner may write (DOS writes no read-only file). No link, directory, device or FIFO.
DosError FileKind(const struct stat& st, bool written);
// Whether a file may be written under the final name: missing, or a regular file the owner
// may write. present tells which, st what is there.
DosError CheckFinal(int dir, const std::string& name, bool& present, struct stat& st);
// A look at dir/name through a descriptor that opens nothing, no link followed: look is that
// descriptor when it is a file as FileKind wants it. FileNotFound when nothing is there.
DosError LookAt(int dir, const std::string& name, bool written, int& look);

// Renames fromDir/from to toDir/to; unless replace, never over anything there. where: the DOS
// path of toDir, for the change watch. The host error, 0 on success.
int RenameEntry(int fromDir, const std::string& from, int toDir, const std::string& to,
                bool replace, const std::string& where);
