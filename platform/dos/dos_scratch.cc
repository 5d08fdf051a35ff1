// Names below an operator's directory, walked one directory descriptor at a time with no link
// followed, and files written there under scratch names.
#include "platform/dos/dos_scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dos/dos_path.h"
#include "platform/dos/host_encoding.h"

namespace {

constexpr int ScratchTries = 64;

// The components of a DOS name, each in the host's encoding.
std::vector<std::string> Components(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsPathSeparator(name[end]))
      ++end;
    if (end > start) HostFromDos(name.substr(start, end - start), parts.emplace_back());
    start = end + 1;
  }
  return parts;
}

// The entry of the directory that is name in DOS terms: name itself when it is there as
// written or nothing matches, else the smallest match in byte order, as HostPath chooses.
std::string ResolveIn(int dir, const std::string& name) {
  struct stat st {};
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  const int listed = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return name;
  DIR* listing = fdopendir(listed);
  if (listing == nullptr) {
    close(listed);
    return name;
  }
  std::string found;
  return TakeDosMatch(listing, name, found) ? found : name;
}

bool IsLinkIn(int dir, const std::string& name) {
  struct stat st {};
  return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Opens the directory that holds the last component of name, and gives that component and,
// when asked, that directory's DOS path.
DosError WalkTo(std::string_view dir, std::string_view name, int& holder, std::string& last,
                std::string* where = nullptr) {
  holder = -1;
  if (where != nullptr) *where = dir;
  if (!DosNameFits(std::string(dir) + "\\" + std::string(name))) return DosError::PathNotFound;
  const std::vector<std::string> parts = Components(name);
  if (parts.empty()) return DosError::FileNotFound;
  const std::string host = HostPath(std::string(dir) + "\\");
  int at = open(host.empty() ? "." : host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0)
    return errno == ENOENT || errno == ENOTDIR ? DosError::PathNotFound : DosErrorFromErrno(errno);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string part = ResolveIn(at, parts[i]);
    if (part == "." || part == "..") {  // no way out of the directory
      close(at);
      return DosError::PathNotFound;
    }
    if (i + 1 == parts.size()) {
      holder = at;
      last = part;
      return DosError::None;
    }
    const int next = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int error = errno;
      const bool link = IsLinkIn(at, part);
      close(at);
      if (link) return DosError::LinkRefused;
      return error == ENOENT || error == ENOTDIR ? DosError::PathNotFound
                                                 : DosErrorFromErrno(error);
    }
    close(at);
    at = next;
    if (where != nullptr) *where += "\\" + part;
  }
  close(at);
  return DosError::FileNotFound;
}

// Whether a file may be written under the final name: missing, or a regular file the owner
// may write. present tells which, st what is there.
DosError CheckFinal(int dir, const std::string& name, bool& present, struct stat& st) {
  present = false;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? DosError::None : DosErrorFromErrno(errno);
  }
  present = true;
  if (S_ISLNK(st.st_mode)) return DosError::LinkRefused;
  if (S_ISDIR(st.st_mode)) return DosError::AccessDenied;
  if (!S_ISREG(st.st_mode)) return DosError::NotRegularFile;
  if ((st.st_mode & S_IWUSR) == 0) return DosError::AccessDenied;
  return DosError::None;
}

// "." and the final name and six random letters or digits: hidden, and telling what it is.
std::string ScratchNameFor(const std::string& finalName) {
  static constexpr char Letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char noise[6] = {};
  if (getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
    static unsigned counter = 0;
    for (unsigned char& c : noise)
      c = static_cast<unsigned char>((++counter * 37u) ^ static_cast<unsigned>(getpid()));
  }
  std::string name = "." + finalName + ".";
  for (const unsigned char c : noise)
    name += Letters[c % (sizeof Letters - 1)];
  return name;
}

// Extended attributes, the access ACL among them (system.posix_acl_access), as tools that
// replace a file carry them; one the host refuses (another name space, no support) is left.
void CopyAttributes(int from, int to) {
  const ssize_t size = flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<std::size_t>(size));
  const ssize_t listed = flistxattr(from, names.data(), names.size());
  if (listed <= 0) return;
  std::vector<char> value;
  for (std::size_t at = 0; at < static_cast<std::size_t>(listed);
       at += std::strlen(&names[at]) + 1) {
    const char* name = &names[at];
    const ssize_t length = fgetxattr(from, name, nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<std::size_t>(length));
    if (length > 0 && fgetxattr(from, name, value.data(), value.size()) != length) continue;
    NoteFileChange(FileChange::Attributes, name);
    fsetxattr(to, name, value.data(), value.size(), 0);
  }
}

// Owner and group (root gives any, others only a group of their own), then the permissions.
void TakeOwnerAndMode(int fd, const struct stat& from, const std::string& name) {
  NoteFileChange(FileChange::Owner, name);
  if (geteuid() == 0) {
    if (fchown(fd, from.st_uid, from.st_gid) != 0) {
      // the new file is root's then, which is no wider access than before
    }
  } else if (fchown(fd, static_cast<uid_t>(-1), from.st_gid) != 0) {
    // not one of that group: the file keeps the writer's, as any new file would
  }
  NoteFileChange(FileChange::Mode, name);
  fchmod(fd, from.st_mode & 0777);
}

// The installer's own scratch form: "." and a DOS name (eight characters at most, then at most
// a dot and three) and "." and six letters or digits.
bool IsScratchName(std::string_view name) {
  if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
  for (const char c : name.substr(name.size() - 6)) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  const std::string_view final = name.substr(1, name.size() - 8);
  for (const char c : final) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == 0x7F) return false;
  }
  // Characters, not bytes: a name in the host's encoding takes more bytes for some letters.
  const auto length = [](std::string_view part) {
    std::size_t characters = 0;
    for (const char c : part)
      characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters;
  };
  const std::size_t dot = final.find('.');
  if (dot == std::string_view::npos) return length(final) <= 8;
  const std::string_view extension = final.substr(dot + 1);
  return dot >= 1 && length(final.substr(0, dot)) <= 8 && !extension.empty() &&
         length(extension) <= 3 && extension.find('.') == std::string_view::npos;
}

// Removes the scratch files in an open directory, regular files only; the descriptor is closed.
void RemoveScratchIn(int dir) {
  const int listed = dup(dir);
  DIR* listing = listed < 0 ? nullptr : fdopendir(listed);
  if (listing == nullptr) {
    if (listed >= 0) close(listed);
    close(dir);
    return;
  }
  std::vector<std::string> found;
  while (const dirent* entry = readdir(listing)) {
    if (IsScratchName(entry->d_name)) found.emplace_back(entry->d_name);
  }
  closedir(listing);
  for (const std::string& name : found) {
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    NoteFileChange(FileChange::Delete, name);
    unlinkat(dir, name.c_str(), 0);
  }
  close(dir);
}

void CloseDirectory(ScratchFile& file) {
  if (file.Directory >= 0) close(file.Directory);
  file.Directory = -1;
}

// Moves the scratch to its final name; without Replaces, never over anything there.
int RenameIntoPlace(const ScratchFile& file) {
  NoteFileChange(FileChange::Rename, file.Name, file.Where + "\\" + file.FinalName);
  if (file.Replaces) {
    return renameat(file.Directory, file.Name.c_str(), file.Directory, file.FinalName.c_str()) == 0
               ? 0
               : errno;
  }
  if (renameat2(file.Directory, file.Name.c_str(), file.Directory, file.FinalName.c_str(),
                RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: the check and the rename are two steps there.
  struct stat st {};
  if (fstatat(file.Directory, file.FinalName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(file.Directory, file.Name.c_str(), file.Directory, file.FinalName.c_str()) == 0
             ? 0
             : errno;
}

}  // namespace

EntryKind DosEntryKind(std::string_view dir, std::string_view name) {
  int holder = -1;
  std::string last;
  if (Failed(WalkTo(dir, name, holder, last))) return EntryKind::Missing;
  struct stat st {};
  const bool there = fstatat(holder, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  close(holder);
  if (!there) return EntryKind::Missing;
  if (S_ISLNK(st.st_mode)) return EntryKind::Link;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
}

bool DosNameIn(std::string_view dir, std::string_view path, std::string& name) {
  name.clear();
  if (!DosNameFits(path) || !DosNameFits(dir)) return false;
  const std::string host = HostPath(path);
  const std::size_t slash = host.rfind('/');
  const std::string last = slash == std::string::npos ? host : host.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return false;
  std::string parent = ".";
  if (slash != std::string::npos) parent = slash == 0 ? std::string("/") : host.substr(0, slash);
  const std::string home = HostPath(std::string(dir) + "\\");
  struct stat there {};
  struct stat own {};
  if (stat(parent.c_str(), &there) != 0 || stat(home.empty() ? "." : home.c_str(), &own) != 0) {
    return false;
  }
  if (there.st_dev != own.st_dev || there.st_ino != own.st_ino) return false;
  if (DosFromHost(last, name)) return true;
  name.clear();
  return false;
}

DosError DosOpenBelow(std::string_view dir, std::string_view name, DosHandle& handle) {
  handle = NoHandle;
  if (const int fault = CountFileOp(FileOp::Open)) return DosErrorFromErrno(fault);
  int holder = -1;
  std::string last;
  if (const DosError walked = WalkTo(dir, name, holder, last); Failed(walked)) return walked;
  const int fd = openat(holder, last.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  const int error = errno;
  const bool link = fd < 0 && IsLinkIn(holder, last);
  close(holder);
  if (link) return DosError::LinkRefused;
  if (fd < 0) return error == ENOENT ? DosError::FileNotFound : DosErrorFromErrno(error);
  struct stat st {};
  DosError result = DosError::None;
  if (fstat(fd, &st) != 0) {
    result = DosErrorFromErrno(errno);
  } else if (S_ISDIR(st.st_mode)) {
    result = DosError::AccessDenied;
  } else if (!S_ISREG(st.st_mode)) {
    result = DosError::NotRegularFile;
  }
  if (Failed(result)) {
    close(fd);
    return result;
  }
  handle = fd;
  return DosError::None;
}

DosError DosDeleteBelow(std::string_view dir, std::string_view name) {
  if (const int fault = CountFileOp(FileOp::Delete)) return DosErrorFromErrno(fault);
  int holder = -1;
  std::string last;
  if (const DosError walked = WalkTo(dir, name, holder, last); Failed(walked)) return walked;
  bool present = false;
  struct stat st {};
  DosError result = CheckFinal(holder, last, present, st);
  if (!Failed(result) && !present) result = DosError::FileNotFound;
  if (!Failed(result)) {
    NoteFileChange(FileChange::Delete, last);
    if (unlinkat(holder, last.c_str(), 0) != 0) result = DosErrorFromErrno(errno);
  }
  close(holder);
  return result;
}

namespace {

// The DOS code for a failed link: InvalidFunction where the file system makes no second name.
DosError LinkErrorFromErrno(int error) {
  if (error == EPERM || error == EXDEV || error == EOPNOTSUPP || error == EMLINK ||
      error == ENOSYS) {
    return DosError::InvalidFunction;
  }
  return error == EEXIST ? DosError::FileExists : DosErrorFromErrno(error);
}

}  // namespace

DosError DosLinkBelow(std::string_view dir, std::string_view name, std::string_view second) {
  if (const int fault = CountFileOp(FileOp::Link)) return LinkErrorFromErrno(fault);
  const std::string made(second);
  if (made.empty() || made.find_first_of("\\/") != std::string::npos) {
    return DosError::PathNotFound;
  }
  int holder = -1;
  std::string last;
  if (const DosError walked = WalkTo(dir, name, holder, last); Failed(walked)) return walked;
  bool present = false;
  struct stat st {};
  DosError result = CheckFinal(holder, last, present, st);
  if (!Failed(result) && !present) result = DosError::FileNotFound;
  // Taken in DOS terms too: ZEVOLD.$$$ is there when zevold.$$$ is. A run stopped after it
  // made the second name left the very same file there: that name is made already.
  struct stat taken {};
  bool madeAlready = false;
  if (!Failed(result) &&
      fstatat(holder, ResolveIn(holder, made).c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
    madeAlready = taken.st_dev == st.st_dev && taken.st_ino == st.st_ino;
    if (!madeAlready) result = DosError::FileExists;
  }
  if (!Failed(result) && !madeAlready) {
    NoteFileChange(FileChange::Link, last, made);
    if (linkat(holder, last.c_str(), holder, made.c_str(), 0) != 0) {
      result = LinkErrorFromErrno(errno);
    }
  }
  close(holder);
  return result;
}

void DosFlushDirectory(std::string_view dir, std::string_view subdir) {
  const std::string host = HostPath(std::string(dir) + "\\");
  int at = open(host.empty() ? "." : host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return;
  std::string where(dir);
  if (!subdir.empty()) {
    const std::string sub = ResolveIn(at, std::string(subdir));
    const int below = openat(at, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(at);
    if (below < 0) return;
    at = below;
    where += "\\" + sub;
  }
  NoteFileChange(FileChange::FlushDirectory, where);
  if (!FileChanges.NoFlush) fsync(at);
  close(at);
}

void DosRemoveLeftScratch(std::string_view dir, std::string_view subdir) {
  const std::string host = HostPath(std::string(dir) + "\\");
  const int at = open(host.empty() ? "." : host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return;
  const std::string sub = ResolveIn(at, std::string(subdir));
  const int below = openat(at, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  RemoveScratchIn(at);
  if (below >= 0) RemoveScratchIn(below);
}

DosError DosCreateScratch(std::string_view dir, std::string_view name, ScratchFile& file) {
  file = ScratchFile{};
  if (const int fault = CountFileOp(FileOp::Create)) return DosErrorFromErrno(fault);
  int holder = -1;
  std::string last;
  std::string where;
  if (const DosError walked = WalkTo(dir, name, holder, last, &where); Failed(walked)) {
    return walked;
  }
  bool present = false;
  struct stat old {};
  if (const DosError checked = CheckFinal(holder, last, present, old); Failed(checked)) {
    close(holder);
    return checked;
  }
  const mode_t mode = RunsAsProgram(last) ? 0777 : 0666;
  for (int tries = 0; tries < ScratchTries; ++tries) {
    const std::string scratch = ScratchNameFor(last);
    NoteFileChange(FileChange::Create, scratch);
    const int fd =
        openat(holder, scratch.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;  // taken, by chance or planted: another name
    if (fd < 0) {
      const int error = errno;
      close(holder);
      return DosErrorFromErrno(error);
    }
    if (present) {
      // The file to be replaced keeps its owner, its permissions and its attributes.
      TakeOwnerAndMode(fd, old, scratch);
      const int was = openat(holder, last.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (was >= 0) {
        CopyAttributes(was, fd);
        close(was);
      }
    }
    file.Handle = fd;
    file.Directory = holder;
    file.Where = where;
    file.Name = scratch;
    file.FinalName = last;
    file.Replaces = present;
    return DosError::None;
  }
  close(holder);
  return DosError::FileExists;
}

void DosScratchLike(const ScratchFile& file, DosHandle model) {
  struct stat from {};
  if (fstat(model, &from) == 0) TakeOwnerAndMode(file.Handle, from, file.Name);
}

void DosNarrowScratchAccess(const ScratchFile& file, DosHandle source) {
  struct stat own {};
  struct stat from {};
  if (fstat(file.Handle, &own) != 0 || fstat(source, &from) != 0) return;
  const mode_t narrowed = own.st_mode & from.st_mode & 0777;
  if (narrowed == (own.st_mode & 0777)) return;
  NoteFileChange(FileChange::Mode, file.Name);
  fchmod(file.Handle, narrowed);
}

DosError DosCommitScratch(ScratchFile& file) {
  DosError result = DosError::None;
  if (file.Handle != NoHandle) {
    // On the disk before the name: a power cut after the rename finds the whole file there.
    result = DosFlush(file.Handle, file.Name);
    const DosError closed = DosClose(file.Handle);
    if (!Failed(result)) result = closed;
    file.Handle = NoHandle;
  }
  if (!Failed(result)) {
    if (const int fault = CountFileOp(FileOp::Rename)) {
      result = DosErrorFromErrno(fault);
    } else if (const int error = RenameIntoPlace(file); error != 0) {
      result = DosErrorFromErrno(error);
    }
  }
  if (Failed(result) && file.Directory >= 0) {
    NoteFileChange(FileChange::Delete, file.Name);
    unlinkat(file.Directory, file.Name.c_str(), 0);
  }
  CloseDirectory(file);
  return result;
}

void DosDropScratch(ScratchFile& file) {
  if (file.Handle != NoHandle) {
    DosClose(file.Handle);
    file.Handle = NoHandle;
  }
  if (file.Directory >= 0 && CountFileOp(FileOp::Delete) == 0) {
    NoteFileChange(FileChange::Delete, file.Name);
    unlinkat(file.Directory, file.Name.c_str(), 0);
  }
  CloseDirectory(file);
}
