#pragma once
// The installer stub zevpack builds on: the executable without a packet, whose MyExeSize is
// its own length. An installed zevpack finds the installed stub beside it, so packagers need
// not know where the kit was put.
#include <string>
#include <string_view>

// Where the kit installs the stub, from the directory that holds zevpack.
inline constexpr std::string_view StubFromBinDir = "../lib/zev/zev210-stub";

// The stub path for a zevpack at selfPath: the parent of its directory, then lib/zev/.
// Purely by the names; nothing is looked up.
std::string InstalledStubPath(std::string_view selfPath);

// The running program's own path with every link resolved; empty when it cannot be read.
std::string OwnExecutablePath();

// The installed stub of the zevpack at selfPath; false with error naming the path tried.
bool FindInstalledStub(std::string_view selfPath, std::string& stub, std::string& error);

// The stub must be the installer's own executable exactly as it was built: an ELF file that
// ends where its image ends (anything behind it, most often the packet of an installer given
// in its place, would sit between the executable and the new packet, where the installer does
// not look), and whose compiled-in MyExeSize, the offset at which it looks for its packet, is
// its own length. Reads the headers and the symbol table, not the whole file. False with a
// one-line error otherwise.
bool CheckStub(const std::string& path, std::string& error);
