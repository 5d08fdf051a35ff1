// The headless fault switch: planned host errors for the nth call of a file operation.
#include <array>
#include <cstddef>
#include <vector>

#include "platform/dos/dos_files.h"

namespace {

struct PlannedFault {
  FileOp Op;
  int Nth;
  int HostErrno;
};

struct FaultSwitch {
  std::array<int, static_cast<std::size_t>(FileOp::Count)> Calls{};
  std::vector<PlannedFault> Planned;
};

FaultSwitch Faults;

}  // namespace

void PlanFault(FileOp op, int nth, int hostErrno) {
  Faults.Planned.push_back(PlannedFault{op, nth, hostErrno});
}

void ClearFaults() {
  Faults.Calls.fill(0);
  Faults.Planned.clear();
}

int FileOpCalls(FileOp op) {
  return Faults.Calls[static_cast<std::size_t>(op)];
}

int CountFileOp(FileOp op) {
  const int call = ++Faults.Calls[static_cast<std::size_t>(op)];
  for (const PlannedFault& fault : Faults.Planned) {
    if (fault.Op == op && fault.Nth == call) return fault.HostErrno;
  }
  return 0;
}
