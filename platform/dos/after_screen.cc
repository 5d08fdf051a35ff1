#include "platform/dos/after_screen.h"

#include <utility>

namespace {

std::vector<std::string> Left;

}  // namespace

void DosLeaveLine(std::string_view line) {
  Left.emplace_back(line);
}

std::vector<std::string> DosTakeLeftLines() {
  return std::exchange(Left, {});
}
