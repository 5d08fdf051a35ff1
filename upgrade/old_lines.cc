#include "upgrade/old_lines.h"

#include <algorithm>
#include <new>

namespace {

constexpr std::size_t MaxLine = 255;

}  // namespace

void AppendOldLine(OldLineList& list, std::string_view line) {
  line = line.substr(0, std::min(line.size(), MaxLine));
  if (line.empty()) return;
  list.Bytes.push_back(static_cast<char>(line.size()));
  list.Bytes.append(line);
  ++list.Count;
}

void ReserveOldLines(OldLineList& list, std::size_t fileSize) {
  try {
    list.Bytes.reserve(fileSize + 1);
  } catch (const std::bad_alloc&) {
    // then it grows as the lines come, if it can
  }
}
