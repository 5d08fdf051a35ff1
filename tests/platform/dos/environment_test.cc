/*
 * Checks how GetEnv looks up host variables under DOS rules, and how ParamCount and ParamStr
 * answer from the arguments last handed to SetCommandLine. Tests that change variables do so
 * through the fixture's Set and Unset, which save the old value first so that TearDown can undo
 * the change. The command-line tests need no fixture, since each one sets its own arguments before
 * reading them.
 */
#include "platform/dos/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Sets host variables for one test and puts the old values back after it.
class EnvironmentTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Undone newest first, because a name can be saved twice. When COMSPEC is unset and later set
    // to empty, the second record says it was missing; only the first holds the runner's value, so
    // it must be applied last.
    for (auto it = Saved.rbegin(); it != Saved.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }
  void Remember(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    Saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  void Set(const std::string& name, const std::string& value) {
    Remember(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Remember(name);
    unsetenv(name.c_str());
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

TEST_F(EnvironmentTest, NamesAreRaisedToUpperCaseAndCutAt31) {
  const std::string name31 = "ZEVTEST_ABCDEFGHIJKLMNOPQRSTUVW";
  ASSERT_EQ(name31.size(), 31u);
  Set("COMSPEC", "C:\\COMMAND.COM");
  Set("ZEVTEST_RA", "C:\\BBS\\RA");
  Set(name31, "thirty-one");
  // This 32-character variable really exists, so a look-up that did not cut the name would return
  // this value instead of "thirty-one".
  Set(name31 + "X", "never seen");
  Set("zevtest_lower", "lower");
  // An upper-case variable from the runner's environment would otherwise answer the query that
  // must come back empty.
  Unset("ZEVTEST_LOWER");

  struct Case {
    std::string Name;
    std::string Value;
  };
  const Case cases[] = {
      {"comspec", "C:\\COMMAND.COM"},
      {"ComSpec", "C:\\COMMAND.COM"},
      {"zevtest_ra", "C:\\BBS\\RA"},
      {"ZEVTEST_RA", "C:\\BBS\\RA"},
      {name31, "thirty-one"},
      {name31 + "X", "thirty-one"},  // the 32nd character is cut before the look-up
      {"zevtest_abcdefghijklmnopqrstuvwXYZ", "thirty-one"},
      {"zevtest_lower", ""},  // the host's lower-case name is not the DOS one
      {"ZEVTEST_MISSING", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(GetEnv(c.Name), c.Value);
  }
}

TEST_F(EnvironmentTest, ValuesAreCutAt255) {
  std::string value;
  // The running alphabet shows which end is cut: the first 255 characters start with 'a', the last
  // 255 would start at index 45, a 't'.
  for (int i = 0; i < 300; ++i)
    value += static_cast<char>('a' + i % 26);
  Set("ZEVTEST_LONG", value);
  EXPECT_EQ(GetEnv("ZEVTEST_LONG"), value.substr(0, 255));
}

TEST_F(EnvironmentTest, ComspecFallsBackToTheHostShell) {
  Unset("COMSPEC");
  Set("SHELL", "/usr/bin/zevtest-shell");
  EXPECT_EQ(GetEnv("comspec"), "/usr/bin/zevtest-shell");
  Unset("SHELL");
  EXPECT_EQ(GetEnv("COMSPEC"), "/bin/sh");
  // A COMSPEC that is there counts as it is, even empty.
  Set("COMSPEC", "");
  Set("SHELL", "/usr/bin/zevtest-shell");
  EXPECT_EQ(GetEnv("COMSPEC"), "");
  // Only COMSPEC has a fallback.
  Unset("ZEVTEST_SHELLISH");
  EXPECT_EQ(GetEnv("ZEVTEST_SHELLISH"), "");
}

TEST(CommandLine, ArgumentsAsGivenAndNothingPastTheLast) {
  SetCommandLine(
      std::vector<std::string>{"C:\\ZEV\\ZEV210.EXE", "tarN", "Second", std::string(300, 'q')});
  EXPECT_EQ(ParamCount(), 3);
  EXPECT_EQ(ParamStr(0), "C:\\ZEV\\ZEV210.EXE");
  EXPECT_EQ(ParamStr(1), "tarN");
  EXPECT_EQ(ParamStr(2), "Second");
  EXPECT_EQ(ParamStr(3), std::string(255, 'q'));
  EXPECT_EQ(ParamStr(4), "");
  EXPECT_EQ(ParamStr(-1), "");

  // A second call replaces the whole list, so "tarN" must no longer answer at index 1.
  SetCommandLine(std::vector<std::string>{"prog"});
  EXPECT_EQ(ParamCount(), 0);
  EXPECT_EQ(ParamStr(1), "");
}

TEST(CommandLine, ArgumentZeroIsTheProgramsOwnFullPath) {
  std::string arg0 = "platform_tests";  // as a shell might pass it: no directory
  std::string arg1 = "TARN";
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  SetCommandLine(2, argv);
  EXPECT_EQ(ParamCount(), 1);
  EXPECT_EQ(ParamStr(1), "TARN");
  const std::string own = ParamStr(0).Str();
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own.front(), '/');
  EXPECT_EQ(own.substr(own.rfind('/') + 1), "platform_tests");
  // Given a null buffer, realpath allocates the result, which is freed below; it returns null if
  // the path does not exist.
  char* resolved = realpath(own.c_str(), nullptr);
  ASSERT_NE(resolved, nullptr);
  EXPECT_EQ(std::string(resolved), own);  // already the full, resolved path
  std::free(resolved);
}

}  // namespace
