#include "installer/relative_form.h"

#include <cstddef>
#include <vector>

#include "platform/dos/dos_path.h"

namespace {

std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsPathSeparator(path[end]))
      ++end;
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string RelativeForm(std::string_view path, std::string_view from) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  if (path.empty() || !IsPathSeparator(path[0])) return std::string();
  if (from.empty() || from[0] != '/') return std::string();
  const std::vector<std::string_view> target = Components(path);
  const std::vector<std::string_view> here = Components(from);

  // Only components of from can be shared: they are real directories, so going up from the
  // current directory reaches what path names from the root. What follows stays as written.
  std::size_t shared = 0;
  while (shared < target.size() && shared < here.size() && target[shared] == here[shared])
    ++shared;
  std::string relative;
  for (std::size_t i = shared; i < here.size(); ++i)
    relative += relative.empty() ? ".." : "/..";
  for (std::size_t i = shared; i < target.size(); ++i) {
    if (!relative.empty()) relative += '/';
    relative += target[i];
  }
  return relative.empty() ? std::string(".") : relative;
}
