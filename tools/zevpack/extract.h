#pragma once
// Giving a packet's files back: each file record written into a directory under its own name,
// so that a packager can read what an installer holds and build it again with the kit alone.
#include <string>

#include "packet/packet_layout.h"

// Writes every file record of dir, its contents read from the open installer fd, into the
// directory dirPath, with its stamp as its modification time and mode 0644 less the umask.
// The records must be those PacketProblems finds nothing wrong with; any other name is
// refused here too. Everything is checked before the first file is written: the directory
// (never a link), and each name, which without force must not exist in any form, links
// included. With force a file is written under a temporary name and renamed over the old
// one, so a link at the name is replaced and whatever it leads to is never written. A failure
// while writing leaves the files done before it and nothing of the one it stopped.
// False with a one-line error.
bool ExtractPacket(int fd, const PacketDirectory& dir, const std::string& dirPath, bool force,
                   std::string& error);
