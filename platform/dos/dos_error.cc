/*
 * Translates host errno values into the smaller set of DOS codes, so several host reasons can
 * share one code and the original distinction is lost. Values without a case become
 * GeneralFailure.
 */
#include "platform/dos/dos_error.h"

#include <cerrno>

DosError DosErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return DosError::None;
    case ENOENT:
      return DosError::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ENOTEMPTY:
      return DosError::AccessDenied;
    case EMFILE:
    case ENFILE:
      return DosError::TooManyOpenFiles;
    case EBADF:
      return DosError::InvalidHandle;
    case ENOMEM:
      return DosError::NotEnoughMemory;
    case EEXIST:
      return DosError::FileExists;
    // A used-up quota and a file grown too large count as a full disk too.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosError::DiskFull;
    case EIO:
      return DosError::ReadFault;
    case ENOEXEC:
      return DosError::InvalidFormat;
    case EINVAL:
      return DosError::InvalidAccess;
    case EXDEV:
      return DosError::AccessDenied;  // a rename across host file systems
    default:
      return DosError::GeneralFailure;
  }
}

DosError DosWriteErrorFromErrno(int error) {
  // Only EIO differs from the general mapping: it gives WriteFault here and ReadFault there.
  return error == EIO ? DosError::WriteFault : DosErrorFromErrno(error);
}
