// Files written under scratch names below a held directory.
#include "platform/dos/dos_scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "platform/dos/dos_credentials.h"
#include "platform/dos/dos_scratch_shape.h"
#include "platform/dos/dos_walk.h"
#include "platform/dos/host_encoding.h"

namespace {

constexpr int ScratchTries = 64;

// The scratch files being written, for a handler that may run at any instruction and in any
// thread: fixed room, each slot taken before it is filled and freed before its descriptor
// closes. A thread may keep a table of open files of its own (the tick thread does), so the
// file is named through the process's own table in /proc, which is the main thread's.
struct LiveScratch {
  volatile std::sig_atomic_t Used = 0;
  int Directory = -1;
  char Name[256] = {};
  char Path[320] = {};
};
LiveScratch Live[8];

void Register(const ScratchFile& file) {
  const std::string path = "/proc/self/fd/" + std::to_string(file.Directory) + "/" + file.Name;
  if (path.size() >= sizeof Live[0].Path) return;
  for (LiveScratch& slot : Live) {
    if (slot.Used != 0) continue;
    slot.Directory = file.Directory;
    std::memcpy(slot.Name, file.Name.c_str(), file.Name.size() + 1);
    std::memcpy(slot.Path, path.c_str(), path.size() + 1);
    slot.Used = 1;
    return;
  }
}

void Unregister(const ScratchFile& file) {
  for (LiveScratch& slot : Live) {
    if (slot.Used != 0 && slot.Directory == file.Directory && file.Name == slot.Name) {
      slot.Used = 0;
    }
  }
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

// Moves the scratch to its final name; without Replaces, never over anything there. Returns the
// host error, 0 on success.
int RenameIntoPlace(const ScratchFile& file) {
  return RenameEntry(file.Directory, file.Name, file.Directory, file.FinalName, file.Replaces,
                     file.Where);
}

}  // namespace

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
  if (const DosError walked = WalkTo(dir.Descriptor, dir.Path, name, holder, last, &where);
      Failed(walked)) {
    return walked;
  }
  // One look at what the name holds: its kind, and what a replacement takes from it.
  int look = -1;
  bool present = false;
  DosError result = LookAtFinal(holder, last, look, present);
  ScratchShape shape;
  if (!Failed(result)) result = PlanScratchShape(look, like, shape);
  const mode_t mode = shape.Shaped          ? BornMode(shape)
                      : like.Private        ? 0600
                      : RunsAsProgram(last) ? 0777
                                            : 0666;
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
    DosFromHost(scratch, file.DosName);
    DosFromHost(last, file.FinalDosName);
    Register(file);
    file.Replaces = present;
    return DosError::None;
  }
  if (look >= 0) close(look);
  close(holder);
  return Failed(result) ? result : DosError::FileExists;
}

DosError DosSealScratch(ScratchFile& file) {
  if (file.Handle == NoHandle) return DosError::None;
  Unregister(file);  // whole from here: the record of a change may name it
  // On the disk before the name: a power cut after the rename finds the whole file there.
  DosError result = DosFlush(file.Handle, file.Name);
  const DosError closed = DosClose(file.Handle);
  if (!Failed(result)) result = closed;
  file.Handle = NoHandle;
  if (Failed(result) && file.Directory >= 0) {
    NoteFileChange(FileChange::Delete, file.Name);
    unlinkat(file.Directory, file.Name.c_str(), 0);
    CloseDirectory(file);
  }
  return result;
}

DosError DosPlaceScratch(ScratchFile& file) {
  if (file.Directory < 0) return DosError::InvalidHandle;
  DosError result = DosError::None;
  if (const int fault = CountFileOp(FileOp::Rename)) {
    result = DosErrorFromErrno(fault);
  } else if (const int error = RenameIntoPlace(file); error != 0) {
    result = DosErrorFromErrno(error);
  }
  if (!Failed(result)) CloseDirectory(file);
  return result;
}

DosError DosCommitScratch(ScratchFile& file) {
  if (const DosError sealed = DosSealScratch(file); Failed(sealed)) return sealed;
  const DosError placed = DosPlaceScratch(file);
  if (Failed(placed) && file.Directory >= 0) {
    NoteFileChange(FileChange::Delete, file.Name);
    unlinkat(file.Directory, file.Name.c_str(), 0);
    CloseDirectory(file);
  }
  return placed;
}

void DosRemoveLiveScratch() {
  for (LiveScratch& slot : Live) {
    if (slot.Used != 0) unlink(slot.Path);
  }
}

void DosLeaveScratch(ScratchFile& file) {
  Unregister(file);
  if (file.Handle != NoHandle) DosClose(file.Handle);
  file.Handle = NoHandle;
  CloseDirectory(file);
}

void DosDropScratch(ScratchFile& file) {
  Unregister(file);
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
