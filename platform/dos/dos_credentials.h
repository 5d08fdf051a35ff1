#pragma once
// Whose rights a piece of file work is done with. Root often runs the installer over a board
// that belongs to someone else; the work done there for that user takes on their file-system
// credentials in the calling thread (their user, group and groups, and none of root's powers),
// so that the kernel judges every open, creation, rename and deletion exactly as it would for
// them: permission bits, access lists, /proc's own rules, the sticky bit and their disk quota.
// Files made meanwhile are theirs. No console output, no child program and no other thread
// sees the change: it is taken and given back around file work alone.
#include <vector>

#include "platform/dos/dos_error.h"

struct DosUser {
  bool Self = true;  // the installer's own user: nothing to take on
  unsigned User = 0;
  unsigned Group = 0;            // the group new files get (unless the directory gives its own)
  std::vector<unsigned> Groups;  // every group the user is in, the first one among them
};

// The user work on a file of owner's is done for. Run by root: that owner, with their groups
// from the user database (a user it does not know is in the group "nogroup" alone). Run by
// anyone else: the installer's own user, the only one it can act as, whoever the owner is.
DosUser DosUserFor(unsigned owner);

// Takes on user's credentials in this thread until DosActAsSelf; nothing changes when they are
// the installer's own. AccessDenied when the host refuses them: then nothing has changed.
DosError DosActAs(const DosUser& user);
// Gives the installer its own credentials back; nothing when it has them.
void DosActAsSelf();
// Whether this thread works with another user's credentials now.
bool DosActing();
// The user files are made as in this thread now: the one acted for, else the installer's own.
unsigned DosWorkingUser();

// DosActAs for the life of a block, given back on every way out of it.
struct DosActingAs {
  explicit DosActingAs(const DosUser& user) : Result(DosActAs(user)) {}
  ~DosActingAs() { DosActAsSelf(); }
  DosActingAs(const DosActingAs&) = delete;
  DosActingAs& operator=(const DosActingAs&) = delete;
  DosError Result;
};
