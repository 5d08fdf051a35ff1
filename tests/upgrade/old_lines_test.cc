// The old control file's lines held in memory in proportion to the file: the list's own rules,
// and a hostile 30 MB file of short lines merged within twice its size plus 4 MiB.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/upgrade/upgrade_fixture.h"
#include "upgrade/old_lines.h"

namespace {

std::vector<std::string> Lines(const OldLineList& list) {
  std::vector<std::string> lines;
  for (const std::string_view line : list)
    lines.emplace_back(line);
  return lines;
}

TEST(OldLines, KeepTheirOrderThroughRemovalsAndLongerReplacements) {
  OldLineList list;
  const std::string longest(300, 'x');
  for (const std::string& line : {std::string("FOOTALL A"), std::string(), std::string("LEVEL 1"),
                                  longest, std::string("LEVEL 2"), std::string("FOOTALL B")}) {
    AppendOldLine(list, line);
  }
  EXPECT_EQ(list.size(), 5u) << "an empty line is not kept";
  EXPECT_EQ(Lines(list)[2], std::string(255, 'x')) << "a line keeps its first 255 characters";

  std::vector<std::string> gone;
  RemoveOldLines(
      list, [](std::string_view line) { return !line.starts_with("LEVEL"); },
      [&](std::string_view line) { gone.emplace_back(line); });
  EXPECT_EQ(gone, (std::vector<std::string>{"LEVEL 1", "LEVEL 2"}));

  const std::string replacement = "FOOT        FOOT.ZEV, longer than what it replaces";
  ReplaceOldLines(
      list, [](std::string_view line) { return line.starts_with("FOOTALL"); }, replacement);
  EXPECT_EQ(Lines(list),
            (std::vector<std::string>{replacement, std::string(255, 'x'), replacement}));
  EXPECT_EQ(list.size(), 3u);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;  // their shadow memory counts against any data limit
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// The process's data, brk and private writable mappings, as RLIMIT_DATA counts them.
std::size_t DataBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmData:")) return std::stoul(line.substr(7)) * 1024;
  }
  return 0;
}

class HostileControlFile : public UpgradeFixture {};

TEST_F(HostileControlFile, ThirtyMegabytesOfShortLinesMergeWithinTwiceTheirSize) {
  if (Sanitized) GTEST_SKIP() << "a sanitizer's shadow memory counts as data";
  constexpr std::size_t Lines = 10'000'000;
  std::string text;
  text.reserve(Lines * 3 + 64);
  for (std::size_t i = 0; i < Lines; ++i)
    text += "A\r\n";
  text += "NEWDAYS     14\r\n";
  PutOld(text);
  PutExample(CrLfLines({"; example", "NEWDAYS     7"}));
  const std::size_t size = text.size();
  text = std::string();

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Everything the merge takes comes on top of what the process holds now.
    const rlim_t limit = DataBytes() + 2 * size + (4u << 20);
    const struct rlimit data { limit, limit };
    if (setrlimit(RLIMIT_DATA, &data) != 0) _exit(3);
    try {
      UpgradeControlFile();
      const bool merged = WrittenRows().at(3) == "Updating old ZEV.CTL - Ok" &&
                          Get("ZEV.CTL") == CrLfLines({"; example", "NEWDAYS     14"});
      _exit(merged ? 0 : 1);
    } catch (...) {
      _exit(2);  // out of memory under the limit
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "stopped by signal " << WTERMSIG(status)
                                 << ": the memory it took ran past the limit";
  EXPECT_NE(WEXITSTATUS(status), 2) << "the merge took more memory than the limit";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the merge went wrong";
}

}  // namespace
