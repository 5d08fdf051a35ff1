// The merge rules for one example line.
#include "upgrade/control_merge.h"

#include <cstddef>

namespace {

constexpr char Blank = ' ';
constexpr char CommentMark = ';';

void WriteNewLine(UpgradeContext& context, std::string_view line) {
  if (Failed(context.WriteResult)) return;  // the merge stops at the first failed write
  context.WriteResult = TextWriteLine(context.NewFile, line);
}

const Text255& UseListKeyword() {
  static const Text255 keyword = LineKeyword(";USELIST");
  return keyword;
}

const Text255& LevelKeyword() {
  static const Text255 keyword = LineKeyword("LEVEL");
  return keyword;
}

// Every operator LEVEL line goes out here, in file order, and leaves OldLines, so later LEVEL
// lines of the example find none.
void WriteLevelLines(UpgradeContext& context) {
  RemoveOldLines(
      context.OldLines, [](std::string_view old) { return !HasKeyword(old, LevelKeyword()); },
      [&](std::string_view old) { WriteNewLine(context, old); });
}

// The first old line of the keyword; empty when there is none (no old line is empty).
std::string_view FirstOldLine(const UpgradeContext& context, const Text255& keyword) {
  for (const std::string_view old : context.OldLines) {
    if (HasKeyword(old, keyword)) return old;
  }
  return std::string_view();
}

}  // namespace

Text255 LineKeyword(std::string_view line) {
  Text255 keyword;
  for (const char c : line) {
    if (c == Blank) break;
    keyword.Append(static_cast<char>(c | 0x20));
  }
  return keyword;
}

bool HasKeyword(std::string_view line, const Text255& keyword) {
  const std::string_view want = keyword.View();
  std::size_t i = 0;
  for (; i < line.size() && line[i] != Blank; ++i) {
    if (i >= want.size() || static_cast<char>(line[i] | 0x20) != want[i]) return false;
  }
  return i == want.size();
}

void MergeControlLine(UpgradeContext& context, std::string_view exampleLine) {
  Text255 line(exampleLine);
  if (line.empty()) {
    WriteNewLine(context, "");
    return;
  }

  // The example carries USELIST switched off; it is looked up like an active setting.
  bool uncommented = false;
  if (LineKeyword(line) == UseListKeyword()) {
    line = Text255(line.View().substr(1));
    uncommented = true;
  }

  if (line[0] == CommentMark) {
    WriteNewLine(context, line);
    return;
  }

  const Text255 keyword = LineKeyword(line);
  if (keyword == LevelKeyword()) {
    WriteLevelLines(context);
    return;
  }

  if (const std::string_view old = FirstOldLine(context, keyword); !old.empty()) {
    WriteNewLine(context, old);
    return;
  }

  if (uncommented) {
    Text255 restored(";");
    restored.Append(line.View());
    WriteNewLine(context, restored);
    return;
  }
  WriteNewLine(context, line);
}
