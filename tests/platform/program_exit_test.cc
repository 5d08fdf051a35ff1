/*
 * Runs small program bodies through RunProgram in headless mode and checks the exit code it
 * returns together with the text left in Headless.StandardOutput. Ordinary ends must print
 * nothing; running out of memory must give 203 and one error line.
 */
#include "platform/program_exit.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/headless.h"
#include "platform/heap.h"

namespace {

// The body is a plain function pointer, so the lambdas in the case tables can't capture anything.
int RunHeadless(void (*body)()) {
  char name[] = "ZEV210.EXE";
  char* argv[] = {name, nullptr};
  return RunProgram(HostMode::Headless, 1, argv, body);
}

TEST(ProgramExit, EveryEndReturnsItsExitCode) {
  struct Case {
    const char* Name;
    void (*Body)();
    int Code;
  };
  const Case cases[] = {
      {"falls off the end", [] {}, 0},
      {"ends with a code", [] { EndProgram(0); }, 0},
      {"ends with another code", [] { EndProgram(7); }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetHeadlessMachine();
    EXPECT_EQ(RunHeadless(c.Body), c.Code);
    EXPECT_EQ(Headless.StandardOutput, "");
  }
}

TEST(ProgramExit, AnUnmetMemoryRequestStopsWithCode203AndItsLine) {
  // The address may vary, but regex_match must cover the whole output: "-Sorry, error 203 at
  // 1A2B:003C." and a newline passes, while lowercase digits or a second line fail.
  const std::regex line(R"(-Sorry, error 203 at [0-9A-F]{4}:[0-9A-F]{4}\.\n)");
  struct Case {
    const char* Name;
    void (*Body)();
  };
  const Case cases[] = {
      {"the heap refuses a block",
       [] {
         PlanHeapFailure(1);
         HeapBlock first = GetMem(10);
         HeapBlock second = GetMem(4000);
       }},
      {"the library runs out", [] { throw std::bad_alloc(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetHeadlessMachine();
    EXPECT_EQ(RunHeadless(c.Body), 203);
    EXPECT_TRUE(std::regex_match(Headless.StandardOutput, line)) << Headless.StandardOutput;
  }
  PlanHeapFailure(-1);
}

}  // namespace
