// Mode arithmetic and the attribute copy of a scratch file. Who may open what is the kernel's
// to judge; this only sees to it that a new file shows no class of reader more than each of
// its sources showed that class.
#include "platform/dos/dos_scratch_shape.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_files.h"

namespace {

constexpr const char* AccessAcl = "system.posix_acl_access";
constexpr mode_t Bits = 07;

// Extended attributes of a source: through the descriptor, or through /proc for a descriptor
// that is a path only (which the *xattr calls on descriptors refuse).
struct AttributeSource {
  int Fd = -1;
  bool ByPath = false;
  std::string Path() const { return "/proc/self/fd/" + std::to_string(Fd); }
  ssize_t List(char* names, std::size_t size) const {
    return ByPath ? listxattr(Path().c_str(), names, size) : flistxattr(Fd, names, size);
  }
  ssize_t Get(const char* name, void* value, std::size_t size) const {
    return ByPath ? getxattr(Path().c_str(), name, value, size) : fgetxattr(Fd, name, value, size);
  }
};

// One attribute's value; false when there is none or it cannot be read (errno tells).
bool ValueOf(const AttributeSource& from, const char* name, std::vector<char>& value) {
  for (int tries = 0; tries < 4; ++tries) {
    const ssize_t length = from.Get(name, nullptr, 0);
    if (length < 0) return false;
    value.resize(static_cast<std::size_t>(length));
    if (length == 0) return true;
    const ssize_t got = from.Get(name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // grown meanwhile: asked again
  }
  return false;
}

// Every name, or false when they cannot be listed (no attributes at all is an empty list).
bool NamesOf(const AttributeSource& from, std::vector<char>& names) {
  names.clear();
  for (int tries = 0; tries < 4; ++tries) {
    const ssize_t size = from.List(nullptr, 0);
    if (size < 0) return errno == ENOTSUP || errno == EOPNOTSUPP;
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t listed = from.List(names.data(), names.size());
    if (listed >= 0) {
      names.resize(static_cast<std::size_t>(listed));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// The attributes of the replaced file, each one the new file does not hold already.
DosError CopyAttributes(const AttributeSource& from, int to, const std::string& name) {
  std::vector<char> names;
  if (!NamesOf(from, names)) return DosErrorFromErrno(errno);
  std::vector<char> value;
  std::vector<char> present;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    const char* attribute = &names[at];
    if (!ValueOf(from, attribute, value)) {
      if (errno == ENODATA) continue;  // gone since it was listed
      return DosErrorFromErrno(errno);
    }
    const AttributeSource mine{to, false};
    if (ValueOf(mine, attribute, present) && present == value) continue;
    NoteFileChange(FileChange::Attributes, name, attribute);
    if (const int fault = CountFileOp(FileOp::Attributes)) return DosWriteErrorFromErrno(fault);
    if (fsetxattr(to, attribute, value.data(), value.size(), 0) != 0) {
      return DosWriteErrorFromErrno(errno);
    }
  }
  return DosError::None;
}

// A new file in a directory with a default access list inherits one; a file that takes no
// list from what it replaces keeps only its permission bits.
DosError DropInheritedAcl(int fd, const std::string& name) {
  std::vector<char> value;
  if (!ValueOf(AttributeSource{fd, false}, AccessAcl, value)) return DosError::None;
  NoteFileChange(FileChange::Attributes, name, AccessAcl);
  if (const int fault = CountFileOp(FileOp::Attributes)) return DosWriteErrorFromErrno(fault);
  if (fremovexattr(fd, AccessAcl) != 0 && errno != ENODATA) return DosWriteErrorFromErrno(errno);
  return DosError::None;
}

bool CopiesAcl(const ScratchShape& shape) {
  return shape.AttributesFrom >= 0;
}

}  // namespace

bool LookAtSource(int fd, bool pathOnly, ShapeSource& source) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  source.Mode = st.st_mode & 0777;
  source.Owner = st.st_uid;
  source.Group = st.st_gid;
  std::vector<char> value;
  source.Acl = ValueOf(AttributeSource{fd, pathOnly}, AccessAcl, value);
  return source.Acl || errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP;
}

mode_t ShapeMode(const ScratchShape& shape, gid_t group) {
  mode_t owner = Bits;
  mode_t inGroup = Bits;
  mode_t others = Bits;
  for (const ShapeSource& source : shape.TextOf) {
    owner &= (source.Mode >> 6) & Bits;
    if (source.Acl && !CopiesAcl(shape)) {
      inGroup = 0;
      others = 0;
      continue;
    }
    inGroup &= source.Group == group ? (source.Mode >> 3) & Bits : source.Mode & Bits;
    others &= source.Mode & Bits;
  }
  return (owner << 6) | (inGroup << 3) | others;
}

mode_t BornMode(const ScratchShape& shape) {
  // Whatever group it ends with, a class gets no more than both the group and the others of
  // every source had.
  mode_t inGroup = Bits;
  for (const ShapeSource& source : shape.TextOf) {
    const bool listLeft = source.Acl && !CopiesAcl(shape);
    inGroup &= listLeft ? 0 : (source.Mode >> 3) & source.Mode & Bits;
  }
  return (ShapeMode(shape, shape.Group) & 0707) | (inGroup << 3);
}

DosError ApplyShape(int fd, const std::string& name, const ScratchShape& shape) {
  if (!shape.Shaped) return DosError::None;
  if (const DosError dropped = DropInheritedAcl(fd, name); Failed(dropped)) return dropped;
  struct stat now {};
  if (fstat(fd, &now) != 0) return DosErrorFromErrno(errno);
  if (shape.TakeOwner || now.st_gid != shape.Group) {
    NoteFileChange(FileChange::Owner, name);
    const uid_t owner = shape.TakeOwner ? shape.Owner : static_cast<uid_t>(-1);
    if (fchown(fd, owner, shape.Group) != 0 && shape.TakeOwner) {
      // The owner refused (a file system that keeps its own): the group alone, if it may.
      if (fchown(fd, static_cast<uid_t>(-1), shape.Group) != 0) {
        // not one of that group: the mode below is worked out for the group it has
      }
    }
    if (fstat(fd, &now) != 0) return DosErrorFromErrno(errno);
  }
  if (CopiesAcl(shape)) {
    // Its access list names the group of the file it came from; under another it would grant
    // what nobody granted.
    for (const ShapeSource& source : shape.TextOf) {
      if (source.Acl && now.st_gid != source.Group) return DosError::AccessDenied;
    }
    const AttributeSource from{shape.AttributesFrom, shape.AttributesByPath};
    if (const DosError copied = CopyAttributes(from, fd, name); Failed(copied)) return copied;
  }
  const mode_t final = ShapeMode(shape, now.st_gid);
  if (fstat(fd, &now) != 0) return DosErrorFromErrno(errno);
  if ((now.st_mode & 0777) != final) {
    NoteFileChange(FileChange::Mode, name);
    if (fchmod(fd, final) != 0) return DosErrorFromErrno(errno);
  }
  return DosError::None;
}
