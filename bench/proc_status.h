#pragma once
// A field of /proc/<pid>/status in KiB (VmHWM: the kernel's high-water mark of the process's
// resident memory), or -1 when the process or the field is not there.
#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>

inline long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}
