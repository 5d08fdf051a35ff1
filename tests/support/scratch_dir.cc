/*
 * Gives a test its own temporary directory to work in, with file helpers for building and checking
 * fixtures. The constructor remembers the current directory and moves into the new one; the
 * destructor moves back and then deletes the tree. The current directory belongs to the whole
 * process, so scratch directories that live at the same time must be nested.
 */
#include "tests/support/scratch_dir.h"

#include <dirent.h>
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
    // mkdtemp writes the chosen name into pattern and creates the directory, so a name that is
    // turned down has to be removed again. A failure is reported as an empty string.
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
  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool HostFileExists(const std::string& path) {
  // stat follows links: a directory counts as existing, a link to nothing does not.
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::string MakeDirOfLength(const std::string& parent, std::size_t length,
                            const std::string& ending) {
  // With a parent of 6 characters and an ending of 2, fixed is 9 with the slash: length 12 gives
  // three p, and length 9 is refused because no p would be left.
  const std::size_t fixed = parent.size() + 1 + ending.size();
  if (length <= fixed) throw std::runtime_error("no directory of that length under " + parent);
  const std::string path = parent + "/" + std::string(length - fixed, 'p') + ending;
  std::filesystem::create_directories(path);
  return path;
}

std::set<std::string> HostListing(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* listing = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(listing))
      names.insert(entry->d_name);
    closedir(listing);
  }
  return names;
}

std::vector<std::string> HiddenEntries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* listing = opendir(dir.c_str());
  // A directory that cannot be opened gives an empty list, not an error.
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name[0] == '.' && name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  return names;
}
