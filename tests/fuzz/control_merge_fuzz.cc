// Arbitrary old and example control files through the merge: no crash, no read past a buffer,
// and every line of the new file is one of the lines the rules may write, at most 255 long.
// The footer join is left out on purpose: fuzzed FOOTALL values would name host files.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/text_file.h"
#include "tests/support/scratch_dir.h"
#include "upgrade/control_merge.h"
#include "upgrade/footer_merge.h"

namespace {

// Plain storage, so that it is still there when the exit handler removes the directory.
char WorkDirName[] = "/tmp/zev-merge-fuzz-XXXXXX";
const char* const WorkFiles[] = {"/OLD.CTL", "/EXAMPLE.CTL", "/NEW.CTL"};

std::string WorkDir() {
  static const bool made = [] {
    if (mkdtemp(WorkDirName) == nullptr) std::abort();
    std::atexit([] {
      for (const char* name : WorkFiles)
        std::remove((std::string(WorkDirName) + name).c_str());
      std::remove(WorkDirName);
    });
    return true;
  }();
  return made ? WorkDirName : "";
}

std::vector<Text255> ReadAllLines(const std::string& path) {
  std::vector<Text255> lines;
  TextFile file;
  if (Failed(TextOpenRead(file, path))) std::abort();
  while (!TextEof(file)) {
    Text255 line;
    if (Failed(TextReadLine(file, line))) std::abort();
    lines.push_back(line);
  }
  TextClose(file);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first zero byte divides the old file from the example.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\0');
  const std::string_view oldBytes = input.substr(0, cut);
  const std::string_view exampleBytes =
      cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

  const std::string oldPath = WorkDir() + "/OLD.CTL";
  const std::string examplePath = WorkDir() + "/EXAMPLE.CTL";
  const std::string newPath = WorkDir() + "/NEW.CTL";
  WriteHostFile(oldPath, std::string(oldBytes));
  WriteHostFile(examplePath, std::string(exampleBytes));

  // The upgrade's own steps, minus the files it would move and the footers it would join.
  UpgradeContext context;
  for (const Text255& line : ReadAllLines(oldPath)) {
    if (!line.empty() && line[0] != ';') AppendOldLine(context.OldLines, line);
  }
  ScanFooterKeys(context);
  const std::size_t oldCount = context.OldLines.size();
  const std::vector<Text255> example = ReadAllLines(examplePath);
  if (Failed(TextCreate(context.NewFile, newPath))) std::abort();
  for (const Text255& line : example)
    MergeControlLine(context, line);
  if (Failed(TextClose(context.NewFile)) || Failed(context.WriteResult)) std::abort();

  // What may appear: example lines and the operator's lines, the FOOT line among them.
  std::set<std::string> allowed;
  for (const Text255& line : example)
    allowed.insert(line.Str());
  for (const Text255& line : ReadAllLines(oldPath))
    allowed.insert(line.Str());
  allowed.insert(std::string(FootReplacementLine));

  const std::string written = ReadHostFile(newPath);
  std::size_t start = 0;
  std::size_t lines = 0;
  while (start < written.size()) {
    const std::size_t end = written.find("\r\n", start);
    if (end == std::string::npos) std::abort();  // every line ends with CR LF
    const std::string line = written.substr(start, end - start);
    if (line.size() > 255 || allowed.count(line) == 0) std::abort();
    start = end + 2;
    ++lines;
  }
  // Each example line gives at most one line, except that LEVEL lines give the old ones.
  if (lines > example.size() + oldCount) std::abort();
  return 0;
}
