// The services below a held directory: every name looked up from its descriptor.
#include "platform/dos/held_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/dos_path.h"
#include "platform/dos/dos_walk.h"
#include "platform/dos/host_encoding.h"

// dir is emptied before anything can fail, so after a failure its Descriptor is -1 and WalkTo
// answers PathNotFound for every name below it. path must not be a view of dir.Path, since the
// release replaces that string before path is read.
DosError DosHoldDir(std::string_view path, bool linkAtEndRefused, DosDir& dir) {
  DosReleaseDir(dir);
  if (const int fault = CountFileOp(FileOp::Open)) return DosErrorFromErrno(fault);
  if (!DosNameFits(path)) return DosError::PathNotFound;
  std::string host = HostPath(std::string(path) + "\\");
  if (host.empty()) return DosError::PathNotFound;  // a name the host cannot spell
  // With a slash left at the end the host would follow a link there in spite of O_NOFOLLOW. The
  // size test keeps the root: "/" stays "/", while "/tmp/out/" becomes "/tmp/out".
  while (host.size() > 1 && host.back() == '/')
    host.pop_back();
  // O_PATH needs no read permission on the directory. Such a descriptor serves fstat and the *at
  // calls but neither listing nor fsync, which is why ResolveIn and DosFlushDirectory open "."
  // anew from it.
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

// Both numbers are -1 in a new or released DosDir, so a second call closes nothing. A copy of a
// DosDir shares the same descriptors: release just one of them, or the other closes numbers that
// may belong to another file by then.
void DosReleaseDir(DosDir& dir) {
  if (dir.Lock >= 0) close(dir.Lock);  // which gives the lock back
  if (dir.Descriptor >= 0) close(dir.Descriptor);
  dir = DosDir{};
}

// fstat also works on an O_PATH descriptor, so DosLookBelow can pass its look here as well as an
// open file. On failure id and owner keep their former values.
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
  if (const DosError walked = WalkTo(dir.Descriptor, dir.Path, name, holder, last); Failed(walked))
    return walked;
  int look = -1;
  // written is false, so a file without the owner's write bit passes here, though DosDeleteBelow
  // would refuse it. The look refers to the file itself and stays good after holder is closed.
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
  // Any failed walk ends here, a link on the way included: for "A\B" with A a link the answer is
  // Missing, and Link is given just when B itself is one.
  if (Failed(WalkTo(dir.Descriptor, dir.Path, name, holder, last))) return EntryKind::Missing;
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
  if (const DosError walked = WalkTo(dir.Descriptor, dir.Path, name, holder, last); Failed(walked))
    return walked;
  struct stat st {};
  // Not following links means that a link whose target is gone still counts as an entry.
  const bool there = fstatat(holder, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  // Saved at once, because close may overwrite errno. The value has meaning just when there is
  // false.
  const int error = errno;
  close(holder);
  if (there) return DosError::None;
  return error == ENOENT ? DosError::FileNotFound : DosErrorFromErrno(error);
}

DosError DosMakeDirBelow(const DosDir& dir, std::string_view name) {
  if (const int fault = CountFileOp(FileOp::MakeDir)) return DosErrorFromErrno(fault);
  int holder = -1;
  std::string last;
  if (const DosError walked = WalkTo(dir.Descriptor, dir.Path, name, holder, last); Failed(walked))
    return walked;
  DosError result = DosError::None;
  // WalkTo has already matched the last part against the entries there, so making "temp" beside an
  // existing "TEMP" asks for "TEMP" and meets EEXIST instead of making a twin. The umask still
  // narrows 0777.
  if (mkdirat(holder, last.c_str(), 0777) != 0) {
    // DOS answers "access denied" when the name is taken.
    result = errno == EEXIST ? DosError::AccessDenied : DosErrorFromErrno(errno);
  }
  close(holder);
  return result;
}

// Both names go through WalkTo, so to also takes the spelling of an entry that matches it.
// Renaming "a.txt" to "A.TXT" with no exact "A.TXT" there therefore aims at "a.txt" itself:
// FileExists without replace, and with it a success that leaves the old spelling.
DosError DosRenameBelow(const DosDir& dir, std::string_view from, std::string_view to,
                        bool replace) {
  if (const int fault = CountFileOp(FileOp::Rename)) return DosErrorFromErrno(fault);
  int fromDir = -1;
  int toDir = -1;
  std::string fromName;
  std::string toName;
  if (const DosError walked = WalkTo(dir.Descriptor, dir.Path, from, fromDir, fromName);
      Failed(walked))
    return walked;
  if (const DosError walked = WalkTo(dir.Descriptor, dir.Path, to, toDir, toName); Failed(walked)) {
    close(fromDir);
    return walked;
  }
  DosError result = DosError::None;
  struct stat st {};
  // Looked up before RenameEntry, which notes the change before it tries it: a missing source is
  // thus never noted as a rename. A link at from counts as present and is itself renamed, not its
  // target.
  if (fstatat(fromDir, fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    result = errno == ENOENT ? DosError::FileNotFound : DosErrorFromErrno(errno);
  } else if (const int error = RenameEntry(fromDir, fromName, toDir, toName, replace, dir.Path);
             error != 0) {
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
  // "/tmp/out/a.txt" gives the parent "/tmp/out", "/a.txt" gives "/", and a bare "a.txt" keeps
  // ".", the current directory.
  if (slash != std::string::npos) parent = slash == 0 ? std::string("/") : host.substr(0, slash);
  struct stat there {};
  struct stat own {};
  // stat follows links here on purpose: the parent may be reached by another route, and device and
  // inode tell whether it is the held directory. The entry itself is not looked up, so a name that
  // does not exist yet can also give true.
  if (stat(parent.c_str(), &there) != 0 || fstat(dir.Descriptor, &own) != 0) return false;
  if (there.st_dev != own.st_dev || there.st_ino != own.st_ino) return false;
  // DosFromHost fills name even when a letter has no place in the code page, putting a zero byte
  // for it, so a refused name must be cleared again.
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
  if (const DosError walked = WalkTo(dir.Descriptor, dir.Path, name, holder, last); Failed(walked))
    return walked;
  const DosError result = OpenRegularAt(holder, last, linkAtEndFollowed, access, handle);
  close(holder);
  return result;
}

namespace {

// The directory that holds name (holder, -1 when the walk failed) and what its last part is
// there; FileNotFound when nothing is.
DosError WalkToPresent(const DosDir& dir, std::string_view name, int& holder, std::string& last,
                       struct stat& st) {
  holder = -1;
  if (const DosError walked = WalkTo(dir.Descriptor, dir.Path, name, holder, last); Failed(walked))
    return walked;
  bool present = false;
  // CheckFinal asks for a file the owner may write, so both deleting and linking refuse a
  // read-only one with AccessDenied.
  const DosError result = CheckFinal(holder, last, present, st);
  return !Failed(result) && !present ? DosError::FileNotFound : result;
}

}  // namespace

DosError DosDeleteBelow(const DosDir& dir, std::string_view name, const DosFileId* only) {
  if (const int fault = CountFileOp(FileOp::Delete)) return DosErrorFromErrno(fault);
  int holder = -1;
  std::string last;
  struct stat st {};
  DosError result = WalkToPresent(dir, name, holder, last, st);
  if (holder < 0) return result;
  if (!Failed(result) && only != nullptr &&
      (static_cast<unsigned long long>(st.st_dev) != only->Device ||
       static_cast<unsigned long long>(st.st_ino) != only->Inode)) {
    result = DosError::FileNotFound;  // another file has the name now: it is not the one meant
  }
  if (!Failed(result)) {
    // Noted before the attempt, so a delete that then fails has been noted too. Nothing may come
    // between unlinkat and the reading of errno.
    NoteFileChange(FileChange::Delete, last);
    if (unlinkat(holder, last.c_str(), 0) != 0) result = DosErrorFromErrno(errno);
  }
  close(holder);
  return result;
}

namespace {

// The DOS code for a failed link: InvalidFunction where the file system makes no second name.
DosError LinkErrorFromErrno(int error) {
  // EPERM is what Linux answers when a file system has no hard links, so it must be sorted out
  // here before the general mapping. Planned faults pass through here too and give the same codes
  // as real ones.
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
  // The second name does not go through WalkTo, so this test is what keeps it in the same
  // directory: "SUB\A" is refused. "." and ".." pass it but are found as existing entries below
  // and end as FileExists.
  if (made.empty() || made.find_first_of("\\/") != std::string::npos) {
    return DosError::PathNotFound;
  }
  int holder = -1;
  std::string last;
  struct stat st {};
  DosError result = WalkToPresent(dir, name, holder, last, st);
  if (holder < 0) return result;
  // Taken in DOS terms too: ZEVOLD.$$$ is there when zevold.$$$ is. A run stopped after it
  // made the second name left the very same file there: that name is made already.
  struct stat taken {};
  bool madeAlready = false;
  if (!Failed(result) &&
      fstatat(holder, ResolveIn(holder, made).c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
    madeAlready = taken.st_dev == st.st_dev && taken.st_ino == st.st_ino;
    if (!madeAlready) result = DosError::FileExists;
  }
  // When the name is made already, the result stays None and no change is noted, so repeating the
  // call does no harm.
  if (!Failed(result) && !madeAlready) {
    NoteFileChange(FileChange::Link, last, made);
    if (linkat(holder, last.c_str(), holder, made.c_str(), 0) != 0) {
      result = LinkErrorFromErrno(errno);
    }
  }
  close(holder);
  return result;
}

DosError DosFlushDirectory(const DosDir& dir, std::string_view subdir) {
  if (dir.Descriptor < 0) return DosError::InvalidHandle;
  if (const int fault = CountFileOp(FileOp::FlushDir)) return DosWriteErrorFromErrno(fault);
  // The held descriptor cannot be flushed, since fsync refuses one opened with O_PATH. Opening "."
  // from it reaches the same directory without using its path again.
  int at = openat(dir.Descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return DosErrorFromErrno(errno);
  std::string where = dir.Path;
  if (!subdir.empty()) {
    // subdir is taken as one entry name and is not split at separators, so it must be a direct
    // child of dir.
    const std::string sub = ResolveIn(at, std::string(subdir));
    const int below = openat(at, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    close(at);
    // No directory of that name (missing, a link, a file): nothing of it to flush.
    if (below < 0 && (error == ENOENT || error == ELOOP || error == ENOTDIR)) return DosError::None;
    if (below < 0) return DosErrorFromErrno(error);
    at = below;
    where += "\\" + sub;
  }
  NoteFileChange(FileChange::FlushDirectory, where);
  DosError result = DosError::None;
  // With NoFlush set the flush is still counted and noted, and just the fsync is left out.
  if (!FileChanges.NoFlush && fsync(at) != 0 && errno != EINVAL) {
    result = DosWriteErrorFromErrno(errno);  // EINVAL: a file system that keeps no such flush
  }
  close(at);
  return result;
}
