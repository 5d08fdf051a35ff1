/*
 * Runs small program bodies through RunProgram on the headless host, then checks the exit code
 * that comes back and the text left on standard output. ResetHeadlessMachine goes before each run,
 * so the output compared belongs to that run. An ordinary end must print nothing; running out of
 * memory must give code 203 and one line of fixed form.
 */
#include "platform/dos/program_exit.h"
#include "platform/host/run_program.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/dos/heap.h"
#include "platform/host/headless.h"

namespace {

// "-Sorry, error 203 at XXXX:XXXX." and a line end, X an upper-case hex digit.
bool IsOutOfMemoryLine(const std::string& text) {
  const std::string head = "-Sorry, error 203 at ";
  // Eleven characters follow the head: four digits, a colon, four digits, a full stop and the line
  // end. The size is tested first, so the indexing below stays inside the text.
  if (text.size() != head.size() + 11 || text.compare(0, head.size(), head) != 0) return false;
  for (std::size_t i = head.size(); i < head.size() + 9; ++i) {
    const char c = text[i];
    const bool hex = std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
    if (i == head.size() + 4 ? c != ':' : !hex) return false;
  }
  return text.compare(head.size() + 9, 2, ".\n") == 0;
}

int RunHeadless(void (*body)()) {
  // The entries of argv are writable char pointers, hence an array and not a string literal.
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
    EXPECT_TRUE(IsOutOfMemoryLine(Headless.StandardOutput)) << Headless.StandardOutput;
  }
  PlanHeapFailure(-1);
}

}  // namespace
