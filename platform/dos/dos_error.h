#pragma once
// DOS error codes, as the file services return them at the seam to the host.
#include <cstdint>

enum class DosError : std::uint16_t {
  None = 0,
  InvalidFunction = 1,
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  InvalidHandle = 6,
  NotEnoughMemory = 8,
  InvalidFormat = 11,
  InvalidAccess = 12,
  InvalidDrive = 15,
  NoMoreFiles = 18,
  LockViolation = 33,  // another process holds the lock
  WriteFault = 29,
  ReadFault = 30,
  GeneralFailure = 31,
  DiskFull = 39,  // also reported when a text-file write stores fewer bytes than asked
  FileExists = 80,
  // The host's own reasons, outside the codes DOS knows: a Linux tree has links, devices and
  // FIFOs, and a stop from outside ends a copy.
  LinkRefused = 0x100,     // the name is a link, or leads through one, where none is followed
  NotRegularFile = 0x101,  // a device, a FIFO or a socket where a file was wanted
  StopRequested = 0x102,   // a stop from outside waits to be served
};

// The DOS code closest to a host errno value (an I/O error counts as a read fault).
DosError DosErrorFromErrno(int error);
// The same for an error met while writing, where an I/O error is a write fault.
DosError DosWriteErrorFromErrno(int error);

inline bool Failed(DosError e) {
  return e != DosError::None;
}
