#include "tests/support/scratch_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::string MakeTempDir(const std::string& prefix) {
  for (;;) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return std::string();
    if (!pattern.ends_with("ZEV")) return pattern;
    rmdir(pattern.c_str());
  }
}

ScratchDir::ScratchDir() {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr) OldCwd = cwd;
  Path = MakeTempDir("zev-test-");
  if (Path.empty()) throw std::runtime_error("mkdtemp failed");
  if (chdir(Path.c_str()) != 0) throw std::runtime_error("chdir failed");
}

ScratchDir::~ScratchDir() {
  if (!OldCwd.empty() && chdir(OldCwd.c_str()) != 0) {
    // nothing sensible to do in a destructor
  }
  std::error_code ignored;
  // Read-only files and directories some tests make must not stop the clean-up.
  std::filesystem::permissions(Path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(Path, ignored);
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool HostFileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}
