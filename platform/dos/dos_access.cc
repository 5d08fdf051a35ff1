// Who may read an open file: the permission bits of the file and of every directory on the way
// to where it lies, judged for a user and their groups as the host judges them, without the
// powers of whoever runs the installer.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos/dos_scratch.h"

namespace {

constexpr mode_t ReadBit = 4;
constexpr mode_t SearchBit = 1;

// Someone the bits are read for: a user (or nobody's user, for the group and other classes)
// and the groups they are in.
struct Reader {
  bool IsUser = false;
  uid_t User = 0;
  std::vector<gid_t> Groups;
};

// The user's own groups from the user database; a user it does not know is in none.
Reader ReaderFor(const DosOwner& who) {
  Reader reader;
  reader.IsUser = true;
  reader.User = who.User;
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(who.User, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return reader;
  }
  int count = 64;
  reader.Groups.resize(static_cast<std::size_t>(count));
  if (getgrouplist(found->pw_name, found->pw_gid, reader.Groups.data(), &count) < 0) {
    reader.Groups.resize(static_cast<std::size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, reader.Groups.data(), &count) < 0) count = 0;
  }
  reader.Groups.resize(static_cast<std::size_t>(std::max(count, 0)));
  return reader;
}

bool Grants(const struct stat& st, const Reader& reader, mode_t bit) {
  if (reader.IsUser && reader.User == 0) return true;  // root reads and searches anything
  if (reader.IsUser && st.st_uid == reader.User) return ((st.st_mode >> 6) & bit) != 0;
  if (std::find(reader.Groups.begin(), reader.Groups.end(), st.st_gid) != reader.Groups.end()) {
    return ((st.st_mode >> 3) & bit) != 0;
  }
  return (st.st_mode & bit) != 0;
}

// Where the open file lies now, as the host names it; empty when it cannot tell.
std::string WhereItLies(DosHandle handle) {
  char target[4096];
  const std::string self = "/proc/self/fd/" + std::to_string(handle);
  const ssize_t length = readlink(self.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::string();
  return std::string(target, static_cast<std::size_t>(length));
}

// wholeWay: the directories on the way count too, not only the file's own bits.
bool MayRead(DosHandle source, const Reader& reader, bool wholeWay) {
  struct stat file {};
  if (fstat(source, &file) != 0 || !Grants(file, reader, ReadBit)) return false;
  if (!wholeWay) return true;
  const std::string path = WhereItLies(source);
  // Without /proc only the file's own bits can be judged.
  if (path.empty()) return true;
  if (path[0] != '/') return false;  // no longer in the tree ("(deleted)"), or not a file's
  int at = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return false;
  bool may = true;
  std::size_t start = 1;
  for (;;) {
    struct stat dir {};
    if (fstat(at, &dir) != 0 || !Grants(dir, reader, SearchBit)) {
      may = false;
      break;
    }
    const std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) break;  // what is left is the file's own name
    const std::string part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    const int next = openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      may = false;
      break;
    }
    close(at);
    at = next;
  }
  close(at);
  return may;
}

}  // namespace

bool DosOwnerMayRead(DosHandle source, const DosOwner& who) {
  return MayRead(source, ReaderFor(who), true);
}

bool DosNarrowScratchAccess(const ScratchFile& file, DosHandle source) {
  struct stat own {};
  struct stat from {};
  if (fstat(file.Handle, &own) != 0 || fstat(source, &from) != 0) return false;
  mode_t narrowed = own.st_mode & from.st_mode & 0777;
  // The group bits speak for another group when the two differ (a destination that gives new
  // files its own group does that): the scratch's group reads only as the source lets it.
  Reader group;
  group.Groups.push_back(own.st_gid);
  if (!MayRead(source, group, false)) narrowed &= ~(ReadBit << 3);
  if (narrowed != (own.st_mode & 0777)) {
    NoteFileChange(FileChange::Mode, file.Name);
    fchmod(file.Handle, narrowed);
  }
  return MayRead(
      source,
      ReaderFor(DosOwner{static_cast<unsigned>(own.st_uid), static_cast<unsigned>(own.st_gid)}),
      true);
}
