/*
 * Locates the stub that goes in front of a packet and examines it before a build may use it. When
 * the user names none, the program's own resolved path leads to the installed stub, and that
 * lookup only makes sure a plain file is there. CheckStub judges the contents, whichever way the
 * path was obtained. Failures come back as false with a message in error, and nothing is printed
 * here.
 */
#include "tools/zevpack/stub.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "packet/packet_builder.h"

std::string InstalledStubPath(std::string_view selfPath) {
  const std::filesystem::path self(selfPath);
  // For /usr/bin/zevpack the join gives /usr/bin/../lib/zev/zev210-stub, normalised to
  // /usr/lib/zev/zev210-stub.
  return (self.parent_path() / std::string(StubFromBinDir)).lexically_normal().string();
}

std::string OwnExecutablePath() {
  char buffer[PATH_MAX];
  // The empty result is what FindInstalledStub recognises as an unknown location.
  if (realpath("/proc/self/exe", buffer) == nullptr) return std::string();
  return buffer;
}

bool FindInstalledStub(std::string_view selfPath, std::string& stub, std::string& error) {
  if (selfPath.empty()) {
    error = "cannot tell where zevpack lies (no /proc/self/exe); name the stub with --stub";
    return false;
  }
  stub = InstalledStubPath(selfPath);
  struct stat info {};
  if (stat(stub.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "no installer stub at " + stub + "; name one with --stub";
    return false;
  }
  return true;
}

bool CheckStub(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open the stub " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  std::uint64_t end = 0;
  std::uint32_t compiled = 0;
  std::string why;
  // Set only when the whole chain passes: for a stub of 40000 bytes, both the image end and
  // MyExeSize must be 40000. Every other branch sets error, and all of them reach the close.
  bool taken = false;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "the stub " + path + " is not a plain file";
  } else if (const auto size = static_cast<std::uint64_t>(info.st_size);
             !ElfImageEndOfFile(fd, size, end, why)) {
    error = "the stub " + path + " is not the installer's stub: " + why;
  } else if (end != size) {
    error = "the stub " + path + " has " + std::to_string(size - end) +
            " bytes behind its executable image (an installer with its packet?); give the "
            "stub itself";
  } else if (!ElfObjectWord(fd, size, "MyExeSize", compiled, why)) {
    error = "the stub " + path + " is not the installer's stub: " + why;
  } else if (compiled != size) {
    error = "the stub " + path + " is not the installer's stub as built: it has " +
            std::to_string(size) + " bytes, but looks for its packet at " +
            std::to_string(compiled) + " (its MyExeSize)";
  } else {
    taken = true;
  }
  close(fd);
  return taken;
}
