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
  std::vector<Text255>& old = context.OldLines;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (LineKeyword(old[i]) == LevelKeyword()) {
      WriteNewLine(context, old[i]);
    } else {
      if (kept != i) old[kept] = old[i];
      ++kept;
    }
  }
  old.resize(kept);
}

const Text255* FirstOldLine(const UpgradeContext& context, const Text255& keyword) {
  for (const Text255& old : context.OldLines) {
    if (LineKeyword(old) == keyword) return &old;
  }
  return nullptr;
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

  if (const Text255* old = FirstOldLine(context, keyword)) {
    WriteNewLine(context, *old);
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
