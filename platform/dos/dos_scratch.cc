// Names below an operator's directory, walked one directory descriptor at a time with no link
// followed, and files written there under scratch names.
#include "platform/dos/dos_scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dos/dos_credentials.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_scratch_shape.h"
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
// when asked, that directory's DOS path. The walk starts at the held descriptor and never
// leaves it by "..", a link or anything else.
DosError WalkTo(const DosDir& dir, std::string_view name, int& holder, std::string& last,
                std::string* where = nullptr) {
  holder = -1;
  if (where != nullptr) *where = dir.Path;
  if (dir.Descriptor < 0) return DosError::PathNotFound;
  if (!DosNameFits(dir.Path + "\\" + std::string(name))) return DosError::PathNotFound;
  const std::vector<std::string> parts = Components(name);
  if (parts.empty()) return DosError::FileNotFound;
  int at = fcntl(dir.Descriptor, F_DUPFD_CLOEXEC, 0);
  if (at < 0) return DosErrorFromErrno(errno);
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
    const int next = openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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

// Whether what st describes may be used as a file: a regular file, and, when written, one the
// owner may write (DOS writes no read-only file). No link, directory, device or FIFO.
DosError FileKind(const struct stat& st, bool written) {
  if (S_ISLNK(st.st_mode)) return DosError::LinkRefused;
  if (S_ISDIR(st.st_mode)) return DosError::AccessDenied;
  if (!S_ISREG(st.st_mode)) return DosError::NotRegularFile;
  if (written && (st.st_mode & S_IWUSR) == 0) return DosError::AccessDenied;
  return DosError::None;
}

// Whether a file may be written under the final name: missing, or a regular file the owner
// may write. present tells which, st what is there.
DosError CheckFinal(int dir, const std::string& name, bool& present, struct stat& st) {
  present = false;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? DosError::None : DosErrorFromErrno(errno);
  }
  present = true;
  return FileKind(st, true);
}

// A look at dir/name through a descriptor that opens nothing, no link followed: look is that
// descriptor when it is a file as FileKind wants it. FileNotFound when nothing is there.
DosError LookAt(int dir, const std::string& name, bool written, int& look) {
  look = openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (look < 0) return DosErrorFromErrno(errno);
  struct stat st {};
  const DosError result = fstat(look, &st) != 0 ? DosErrorFromErrno(errno) : FileKind(st, written);
  if (Failed(result)) {
    close(look);
    look = -1;
  }
  return result;
}

// What the final name holds, looked at once: missing, or a file that may be written, whose
// descriptor look the replacement takes its shape from.
DosError LookAtFinal(int dir, const std::string& name, int& look, bool& present) {
  const DosError result = LookAt(dir, name, true, look);
  present = !Failed(result);
  return result == DosError::FileNotFound ? DosError::None : result;
}

// Begins every scratch name, and no name an operator or another program gives a file.
constexpr std::string_view ScratchPrefix = ".~zev210.";

// The prefix, the final name, "." and six random letters or digits: hidden, the installer's
// own, and telling what it is.
std::string ScratchNameFor(const std::string& finalName) {
  static constexpr char Letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char noise[6] = {};
  if (getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
    static unsigned counter = 0;
    for (unsigned char& c : noise)
      c = static_cast<unsigned char>((++counter * 37u) ^ static_cast<unsigned>(getpid()));
  }
  std::string name = std::string(ScratchPrefix) + finalName + ".";
  for (const unsigned char c : noise)
    name += Letters[c % (sizeof Letters - 1)];
  return name;
}

// The installer's own scratch form: the prefix, a DOS name (eight characters at most, then at
// most a dot and three) and "." and six letters or digits.
bool IsScratchName(std::string_view name) {
  if (!name.starts_with(ScratchPrefix)) return false;
  name.remove_prefix(ScratchPrefix.size() - 1);  // as "." and the rest
  if (name.size() < 9 || name[name.size() - 7] != '.') return false;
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

// Removes the scratch files in an open directory, regular files of owner's only; the
// descriptor is closed.
void RemoveScratchIn(int dir, unsigned owner) {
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
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != owner) {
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

// Moves the scratch to its final name in toDir (its own directory when negative); without
// Replaces, never over anything there. Returns the host error, 0 on success.
int RenameIntoPlace(const ScratchFile& file, int toDir = -1) {
  const int to = toDir < 0 ? file.Directory : toDir;
  const char* from = file.Name.c_str();
  const char* name = file.FinalName.c_str();
  NoteFileChange(FileChange::Rename, file.Name, file.Where + "\\" + file.FinalName);
  if (file.Replaces) return renameat(file.Directory, from, to, name) == 0 ? 0 : errno;
  if (renameat2(file.Directory, from, to, name, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: the check and the rename are two steps there.
  struct stat st {};
  if (fstatat(to, name, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(file.Directory, from, to, name) == 0 ? 0 : errno;
}

}  // namespace

DosError DosHoldDir(std::string_view path, bool linkAtEndRefused, DosDir& dir) {
  DosReleaseDir(dir);
  if (const int fault = CountFileOp(FileOp::Open)) return DosErrorFromErrno(fault);
  if (!DosNameFits(path)) return DosError::PathNotFound;
  std::string host = HostPath(std::string(path) + "\\");
  if (host.empty()) return DosError::PathNotFound;  // a name the host cannot spell
  while (host.size() > 1 && host.back() == '/')
    host.pop_back();
  const int fd =
      open(host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | (linkAtEndRefused ? O_NOFOLLOW : 0));
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? DosError::PathNotFound
                                                                 : DosErrorFromErrno(errno);
  }
  dir.Descriptor = fd;
  dir.Path = std::string(path);
  return DosError::None;
}

void DosReleaseDir(DosDir& dir) {
  if (dir.Lock >= 0) close(dir.Lock);  // which gives the lock back
  if (dir.Descriptor >= 0) close(dir.Descriptor);
  dir = DosDir{};
}

DosError DosIdentify(DosHandle handle, DosFileId& id, DosOwner& owner) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return DosErrorFromErrno(errno);
  id = DosFileId{static_cast<unsigned long long>(st.st_dev),
                 static_cast<unsigned long long>(st.st_ino)};
  owner = DosOwner{static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid)};
  return DosError::None;
}

DosError DosLookBelow(const DosDir& dir, std::string_view name, DosFileId& id, DosOwner& owner) {
  if (const int fault = CountFileOp(FileOp::Open)) return DosErrorFromErrno(fault);
  int holder = -1;
  std::string last;
  if (const DosError walked = WalkTo(dir, name, holder, last); Failed(walked)) return walked;
  int look = -1;
  DosError result = LookAt(holder, last, false, look);
  close(holder);
  if (!Failed(result)) {
    result = DosIdentify(look, id, owner);
    close(look);
  }
  return result;
}

EntryKind DosEntryKind(const DosDir& dir, std::string_view name) {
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

DosError DosFindBelow(const DosDir& dir, std::string_view name) {
  if (const int fault = CountFileOp(FileOp::FindFirst)) return DosErrorFromErrno(fault);
  int holder = -1;
  std::string last;
  if (const DosError walked = WalkTo(dir, name, holder, last); Failed(walked)) return walked;
  struct stat st {};
  const bool there = fstatat(holder, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  const int error = errno;
  close(holder);
  if (there) return DosError::None;
  return error == ENOENT ? DosError::FileNotFound : DosErrorFromErrno(error);
}

DosError DosMakeDirBelow(const DosDir& dir, std::string_view name) {
  if (const int fault = CountFileOp(FileOp::MakeDir)) return DosErrorFromErrno(fault);
  int holder = -1;
  std::string last;
  if (const DosError walked = WalkTo(dir, name, holder, last); Failed(walked)) return walked;
  DosError result = DosError::None;
  if (mkdirat(holder, last.c_str(), 0777) != 0) {
    // DOS answers "access denied" when the name is taken.
    result = errno == EEXIST ? DosError::AccessDenied : DosErrorFromErrno(errno);
  }
  close(holder);
  return result;
}

DosError DosRenameBelow(const DosDir& dir, std::string_view from, std::string_view to) {
  if (const int fault = CountFileOp(FileOp::Rename)) return DosErrorFromErrno(fault);
  int fromDir = -1;
  int toDir = -1;
  std::string fromName;
  std::string toName;
  if (const DosError walked = WalkTo(dir, from, fromDir, fromName); Failed(walked)) return walked;
  if (const DosError walked = WalkTo(dir, to, toDir, toName); Failed(walked)) {
    close(fromDir);
    return walked;
  }
  ScratchFile move;
  move.Directory = fromDir;
  move.Name = fromName;
  move.FinalName = toName;
  DosError result = DosError::None;
  struct stat st {};
  if (fstatat(fromDir, fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    result = errno == ENOENT ? DosError::FileNotFound : DosErrorFromErrno(errno);
  } else if (const int error = RenameIntoPlace(move, toDir); error != 0) {
    result = error == EEXIST ? DosError::FileExists : DosErrorFromErrno(error);
  }
  close(fromDir);
  close(toDir);
  return result;
}

bool DosNameIn(const DosDir& dir, std::string_view path, std::string& name) {
  name.clear();
  if (dir.Descriptor < 0 || !DosNameFits(path)) return false;
  const std::string host = HostPath(path);
  const std::size_t slash = host.rfind('/');
  const std::string last = slash == std::string::npos ? host : host.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return false;
  std::string parent = ".";
  if (slash != std::string::npos) parent = slash == 0 ? std::string("/") : host.substr(0, slash);
  struct stat there {};
  struct stat own {};
  if (stat(parent.c_str(), &there) != 0 || fstat(dir.Descriptor, &own) != 0) return false;
  if (there.st_dev != own.st_dev || there.st_ino != own.st_ino) return false;
  if (DosFromHost(last, name)) return true;
  name.clear();
  return false;
}

DosError DosOpenBelow(const DosDir& dir, std::string_view name, DosAccess access, DosHandle& handle,
                      bool linkAtEndFollowed) {
  handle = NoHandle;
  if (const int fault = CountFileOp(FileOp::Open)) {
    errno = fault;
    return DosErrorFromErrno(fault);
  }
  int holder = -1;
  std::string last;
  if (const DosError walked = WalkTo(dir, name, holder, last); Failed(walked)) return walked;
  const DosError result = OpenRegularAt(holder, last, linkAtEndFollowed, access, handle);
  close(holder);
  return result;
}

DosError DosDeleteBelow(const DosDir& dir, std::string_view name, const DosFileId* only) {
  if (const int fault = CountFileOp(FileOp::Delete)) return DosErrorFromErrno(fault);
  int holder = -1;
  std::string last;
  if (const DosError walked = WalkTo(dir, name, holder, last); Failed(walked)) return walked;
  bool present = false;
  struct stat st {};
  DosError result = CheckFinal(holder, last, present, st);
  if (!Failed(result) && !present) result = DosError::FileNotFound;
  if (!Failed(result) && only != nullptr &&
      (static_cast<unsigned long long>(st.st_dev) != only->Device ||
       static_cast<unsigned long long>(st.st_ino) != only->Inode)) {
    result = DosError::FileNotFound;  // another file has the name now: it is not the one meant
  }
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

DosError DosLinkBelow(const DosDir& dir, std::string_view name, std::string_view second) {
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

void DosFlushDirectory(const DosDir& dir, std::string_view subdir) {
  if (dir.Descriptor < 0) return;
  int at = openat(dir.Descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return;
  std::string where = dir.Path;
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

void DosRemoveLeftScratch(const DosDir& dir, std::string_view subdir) {
  if (dir.Descriptor < 0) return;
  const int at = openat(dir.Descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return;
  int below = -1;
  if (!subdir.empty()) {
    const std::string sub = ResolveIn(at, std::string(subdir));
    below = openat(at, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  const unsigned owner = DosWorkingUser();
  RemoveScratchIn(at, owner);
  if (below >= 0) RemoveScratchIn(below, owner);
}

namespace {

// The shape of a scratch that replaces the file at look (a path-only descriptor, or -1 when the
// name is free), or that holds the text of the files like names.
DosError PlanScratchShape(int look, const ScratchLike& like, ScratchShape& shape) {
  shape = ScratchShape{};
  if (like.TextFrom[0] != NoHandle) {
    // A join: a new text of two files, the first one's group; its owner is whoever makes it.
    for (const DosHandle source : like.TextFrom) {
      if (source == NoHandle) continue;
      ShapeSource seen;
      if (!LookAtSource(source, false, seen)) return DosErrorFromErrno(errno);
      shape.TextOf.push_back(seen);
    }
    shape.Shaped = true;
    shape.Group = shape.TextOf.front().Group;
    return DosError::None;
  }
  // A replacement: everything from one descriptor, the one the caller read when it has one.
  const bool held = like.Replaced != NoHandle;
  const int model = held ? like.Replaced : look;
  if (model < 0) return DosError::None;
  ShapeSource seen;
  if (!LookAtSource(model, !held, seen)) return DosErrorFromErrno(errno);
  shape.Shaped = true;
  shape.TextOf.push_back(seen);
  shape.Group = seen.Group;
  shape.AttributesFrom = model;
  shape.AttributesByPath = !held;
  // Root writing for itself gives a package file back to whoever had it; working for a user,
  // the file is theirs from birth.
  shape.TakeOwner = geteuid() == 0 && !DosActing() && seen.Owner != 0;
  shape.Owner = seen.Owner;
  return DosError::None;
}

}  // namespace

DosError DosCreateScratch(const DosDir& dir, std::string_view name, ScratchFile& file,
                          const ScratchLike& like) {
  file = ScratchFile{};
  if (const int fault = CountFileOp(FileOp::Create)) return DosErrorFromErrno(fault);
  int holder = -1;
  std::string last;
  std::string where;
  if (const DosError walked = WalkTo(dir, name, holder, last, &where); Failed(walked)) {
    return walked;
  }
  // One look at what the name holds: its kind, and what a replacement takes from it.
  int look = -1;
  bool present = false;
  DosError result = LookAtFinal(holder, last, look, present);
  ScratchShape shape;
  if (!Failed(result)) result = PlanScratchShape(look, like, shape);
  const mode_t mode = shape.Shaped ? BornMode(shape) : RunsAsProgram(last) ? 0777 : 0666;
  for (int tries = 0; !Failed(result) && tries < ScratchTries; ++tries) {
    const std::string scratch = ScratchNameFor(last);
    NoteFileChange(FileChange::Create, scratch);
    const int fd =
        openat(holder, scratch.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;  // taken, by chance or planted: another name
    if (fd < 0) {
      result = DosErrorFromErrno(errno);
      break;
    }
    if (const DosError shaped = ApplyShape(fd, scratch, shape); Failed(shaped)) {
      close(fd);
      NoteFileChange(FileChange::Delete, scratch);
      unlinkat(holder, scratch.c_str(), 0);
      result = shaped;
      break;
    }
    if (look >= 0) close(look);
    file.Handle = fd;
    file.Directory = holder;
    file.Where = where;
    file.Name = scratch;
    file.FinalName = last;
    file.Replaces = present;
    return DosError::None;
  }
  if (look >= 0) close(look);
  close(holder);
  return Failed(result) ? result : DosError::FileExists;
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
