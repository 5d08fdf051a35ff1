#include "platform/dos/program_file.h"

#include <sys/auxv.h>
#include <sys/stat.h>

namespace {

struct FileIdentity {
  bool Known = false;
  dev_t Device = 0;
  ino_t Inode = 0;
};

FileIdentity ProgramFile;

FileIdentity IdentityOf(const char* hostPath) {
  FileIdentity identity;
  struct stat st {};
  if (hostPath != nullptr && stat(hostPath, &st) == 0 && S_ISREG(st.st_mode)) {
    identity = FileIdentity{true, st.st_dev, st.st_ino};
  }
  return identity;
}

}  // namespace

void TakeProgramFile() {
  // The link leads to the very file the kernel mapped, even when it was renamed since.
  ProgramFile = IdentityOf("/proc/self/exe");
  if (!ProgramFile.Known) {
    // Relative to the directory the program started in, which is still the current one.
    ProgramFile = IdentityOf(reinterpret_cast<const char*>(getauxval(AT_EXECFN)));
  }
}

void TakeProgramFile(const std::string& hostPath) {
  ProgramFile = IdentityOf(hostPath.c_str());
}

bool IsProgramFile(DosHandle handle) {
  struct stat st {};
  if (!ProgramFile.Known || fstat(handle, &st) != 0) return false;
  return st.st_dev == ProgramFile.Device && st.st_ino == ProgramFile.Inode;
}
