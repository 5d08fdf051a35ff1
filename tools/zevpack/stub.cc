#include "tools/zevpack/stub.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "packet/packet_builder.h"

std::string InstalledStubPath(std::string_view selfPath) {
  const std::filesystem::path self(selfPath);
  return (self.parent_path() / std::string(StubFromBinDir)).lexically_normal().string();
}

std::string OwnExecutablePath() {
  char buffer[PATH_MAX];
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

bool CheckStubImage(std::span<const std::uint8_t> stub, const std::string& path,
                    std::string& error) {
  std::uint64_t end = 0;
  std::string why;
  if (!ElfImageEnd(stub, end, why)) {
    error = "the stub " + path + " is no installer executable: " + why;
    return false;
  }
  if (end != stub.size()) {
    error = "the stub " + path + " has " + std::to_string(stub.size() - end) +
            " bytes behind its executable image (an installer with its packet?); give the "
            "stub itself";
    return false;
  }
  return true;
}
