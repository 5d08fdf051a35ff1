// The credentials of one thread, through the system calls that change the calling thread alone:
// glibc's setgroups changes every thread of the process, the raw call only this one.
#include "platform/dos/dos_credentials.h"

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr unsigned UnknownGroup = 65534;  // Debian's nogroup, when the database has none

struct Saved {
  int Depth = 0;  // DosActAs calls not yet given back; the credentials change at the first
  unsigned User = 0;
  unsigned FsUser = 0;
  unsigned FsGroup = 0;
  std::vector<gid_t> Groups;
  __user_cap_data_struct Caps[_LINUX_CAPABILITY_U32S_3] = {};
};
thread_local Saved Own;

bool ThreadCaps(__user_cap_data_struct* caps, bool set) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(set ? SYS_capset : SYS_capget, &header, caps) == 0;
}

bool ThreadGroups(const std::vector<gid_t>& groups) {
  return syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}

// setfsuid and setfsgid answer with the value before; an impossible id changes nothing.
unsigned FsUserNow() {
  return static_cast<unsigned>(setfsuid(static_cast<uid_t>(-1)));
}
unsigned FsGroupNow() {
  return static_cast<unsigned>(setfsgid(static_cast<gid_t>(-1)));
}

std::vector<gid_t> GroupsNow() {
  const int count = getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
  if (count > 0 && getgroups(count, groups.data()) != count) groups.clear();
  return groups;
}

void GiveBack() {
  // Root's powers first: the ids cannot be set back without them.
  ThreadCaps(Own.Caps, true);
  setfsuid(Own.FsUser);
  setfsgid(Own.FsGroup);
  ThreadGroups(Own.Groups);
  Own.Depth = 0;
}

unsigned NoGroup() {
  struct group entry {};
  struct group* found = nullptr;
  std::vector<char> buffer(16384);
  if (getgrnam_r("nogroup", &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr) {
    return found->gr_gid;
  }
  return UnknownGroup;
}

}  // namespace

DosUser DosUserFor(unsigned owner) {
  DosUser user;
  if (geteuid() != 0) {
    user.User = geteuid();
    user.Group = getegid();
    for (const gid_t group : GroupsNow())
      user.Groups.push_back(group);
    return user;
  }
  if (owner == 0) return user;
  user.Self = false;
  user.User = owner;
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    user.Group = NoGroup();
    user.Groups.push_back(user.Group);
    return user;
  }
  user.Group = found->pw_gid;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) count = 0;
  }
  groups.resize(static_cast<std::size_t>(std::max(count, 0)));
  for (const gid_t group : groups)
    user.Groups.push_back(group);
  if (std::find(user.Groups.begin(), user.Groups.end(), user.Group) == user.Groups.end()) {
    user.Groups.insert(user.Groups.begin(), user.Group);
  }
  return user;
}

DosError DosActAs(const DosUser& user) {
  if (Own.Depth > 0) {
    if (user.Self || user.User != Own.User) return DosError::AccessDenied;  // one at a time
    ++Own.Depth;
    return DosError::None;
  }
  // The installer's own user: its rights are the kernel's to judge already.
  if (user.Self) return DosError::None;
  Own.FsUser = FsUserNow();
  Own.FsGroup = FsGroupNow();
  Own.Groups = GroupsNow();
  if (!ThreadCaps(Own.Caps, false)) return DosError::AccessDenied;
  Own.User = user.User;
  Own.Depth = 1;

  std::vector<gid_t> groups(user.Groups.begin(), user.Groups.end());
  bool taken = ThreadGroups(groups);
  if (taken) {
    setfsgid(user.Group);
    taken = FsGroupNow() == user.Group;
  }
  if (taken) {
    setfsuid(user.User);
    taken = FsUserNow() == user.User;
  }
  if (taken) {
    // None of root's powers while working for the user: reading another's /proc entries, the
    // kernel's own addresses and the reserved blocks of a disk go with them. They stay
    // permitted, so that they can be taken back.
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    for (std::size_t i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) {
      none[i].permitted = Own.Caps[i].permitted;
      none[i].inheritable = Own.Caps[i].inheritable;
    }
    taken = ThreadCaps(none, true);
  }
  if (!taken) {
    GiveBack();
    return DosError::AccessDenied;
  }
  return DosError::None;
}

void DosActAsSelf() {
  if (Own.Depth == 0) return;
  if (--Own.Depth == 0) GiveBack();
}

bool DosActing() {
  return Own.Depth > 0;
}

unsigned DosWorkingUser() {
  return FsUserNow();
}
