#pragma once
// The installer stub zevpack builds on: the executable without a packet, whose MyExeSize is
// its own length. An installed zevpack finds the installed stub beside it, so packagers need
// not know where the kit was put.
#include <cstdint>
#include <span>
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

// A stub must end where its ELF image ends: anything behind it (most often the packet of an
// installer given in its place) would sit between the executable and the new packet, where
// the installer does not look. False with error otherwise.
bool CheckStubImage(std::span<const std::uint8_t> stub, const std::string& path,
                    std::string& error);
