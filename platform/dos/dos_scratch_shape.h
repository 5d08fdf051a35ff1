#pragma once
// What a scratch file is born with and takes before any byte is written: its mode, group,
// owner and attributes, worked out from the files whose text it will hold. It is never wider
// than it ends, not even for an instant: it is created with a mode that holds for any group it
// may end with, and widened to its final mode only once group and attributes are settled.
// For the scratch files alone (dos_scratch.cc).
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/dos/dos_error.h"

struct ShapeSource {
  mode_t Mode = 0;
  uid_t Owner = 0;
  gid_t Group = 0;
  bool Acl = false;  // an access list beyond the permission bits
};

struct ScratchShape {
  bool Shaped = false;              // false: a new file, made as any new file is
  std::vector<ShapeSource> TextOf;  // whose text it holds: the file it replaces, or the join's
  gid_t Group = 0;                  // the group it is to have
  bool TakeOwner = false;           // root writing a package file: the replaced file's owner
  uid_t Owner = 0;
  int AttributesFrom = -1;        // the replaced file, whose attributes (its ACL too) it takes
  bool AttributesByPath = false;  // that descriptor is a path only: read through /proc
};

// How a descriptor looks for the shape; false when it cannot be told.
bool LookAtSource(int fd, bool pathOnly, ShapeSource& source);

// The permissions for a file of group `group`: no class given more than each source gives
// it. A source with an access list that is not taken along gives its group and others nothing.
mode_t ShapeMode(const ScratchShape& shape, gid_t group);
// The mode to create it with: what holds whatever group it ends with.
mode_t BornMode(const ScratchShape& shape);

// Owner, group, attributes and final mode, on the new file fd of host name `name`, before any
// data. A failed step fails the file: the caller drops it.
DosError ApplyShape(int fd, const std::string& name, const ScratchShape& shape);
