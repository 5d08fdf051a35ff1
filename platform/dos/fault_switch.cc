// The headless fault switch: planned host errors for the nth call of a file operation.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"

namespace {

struct PlannedFault {
  FileOp Op;
  // Counts from 1 after ClearFaults, because CountFileOp raises the counter before comparing.
  int Nth;
  int HostErrno;
};

struct FaultSwitch {
  std::array<int, static_cast<std::size_t>(FileOp::Count)> Calls{};
  std::vector<PlannedFault> Planned;
};

FaultSwitch Faults;

}  // namespace

FileChangeWatch FileChanges;

void PlanFault(FileOp op, int nth, int hostErrno) {
  Faults.Planned.push_back(PlannedFault{op, nth, hostErrno});
}

void ClearFaults() {
  Faults.Calls.fill(0);
  Faults.Planned.clear();
  // Also resets the change count, KillAt and Observer.
  FileChanges = FileChangeWatch{};
}

int FileOpCalls(FileOp op) {
  return Faults.Calls[static_cast<std::size_t>(op)];
}

int CountFileOp(FileOp op) {
  const int call = ++Faults.Calls[static_cast<std::size_t>(op)];
  // With Nth 3, the third call gets HostErrno, while the second and fourth get 0 unless planned
  // too; of two plans for one call, the earlier added wins.
  for (const PlannedFault& fault : Faults.Planned) {
    if (fault.Op == op && fault.Nth == call) return fault.HostErrno;
  }
  return 0;
}

void NoteFileChange(FileChange change, std::string_view name, std::string_view to) {
  ++FileChanges.Count;
  // Count already includes this change, so KillAt 3 strikes as it goes from 2 to 3. SIGKILL cannot
  // be caught: no cleanup runs and Observer never hears of this change.
  if (FileChanges.KillAt == FileChanges.Count) raise(SIGKILL);
  if (FileChanges.Observer) FileChanges.Observer(change, name, to);
}

void NoteHandleChange(FileChange change, DosHandle handle) {
  if (!FileChanges.Observer) {
    // Still counted, so KillAt works without an observer.
    NoteFileChange(change, {});
    return;
  }
  // Only a watcher needs the name, so only then is it asked for.
  const std::string link = "/proc/self/fd/" + std::to_string(handle);
  char target[4096];
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  // readlink adds no terminating zero, so its length bounds the view; on failure the name is
  // empty.
  std::string_view name(target, length > 0 ? static_cast<std::size_t>(length) : 0);
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  NoteFileChange(change, name);
}
