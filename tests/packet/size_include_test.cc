// The build-size mode: the installer's own size as the declaration the second link compiles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/text_console.h"
#include "installer/run_frame.h"
#include "platform/dos/environment.h"
#include "platform/dos/program_exit.h"
#include "platform/host/headless.h"
#include "platform/pc/video_memory.h"
#include "tests/support/scratch_dir.h"

namespace {

// Copies the whole screen buffer, characters and attributes alike, so that two copies can be
// compared for any drawing between them.
std::vector<std::uint8_t> ScreenBytesNow() {
  std::vector<std::uint8_t> bytes(ScreenBytes);
  CopyFromVideo(ColourBuffer, 0, bytes.data(), bytes.size());
  return bytes;
}

// The size comes from the file named as the program on the command line, so the test can stand in
// files of any length. A missing program is expected to give 0 and still end with exit code 0.
TEST(WriteSizeInclude, WritesTheOwnSizeAsADeclaration) {
  const struct {
    const char* Label;
    std::size_t Size;  // of the file standing for the program; npos for none
  } cases[] = {{"a sizeable program", 123457},
               {"an empty file", 0},
               {"one byte", 1},
               {"no such file", std::string::npos}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    ScratchDir scratch;
    ResetHeadlessMachine();
    StartConsole();
    const std::string program = scratch.Path + "/ZEV210.EXE";
    if (c.Size != std::string::npos) WriteHostFile(program, std::string(c.Size, 'M'));
    // This text is longer than any declaration written below, so a file that was not truncated
    // would keep part of it.
    WriteHostFile("KQ-size.h", "an older declaration that is replaced whole\r\n");
    SetCommandLine(std::vector<std::string>{program, "tarN"});
    const std::vector<std::uint8_t> before = ScreenBytesNow();

    // A value the mode does not return, so a call that comes back without throwing ProgramExit
    // fails the check.
    int code = -1;
    try {
      WriteSizeInclude();
    } catch (const ProgramExit& exit) {
      code = exit.Code;
    }

    const std::string size = std::to_string(c.Size == std::string::npos ? 0 : c.Size);
    EXPECT_EQ(code, 0);
    // The header ends its line with CR and LF, the message on standard output with LF alone.
    EXPECT_EQ(ReadHostFile(scratch.Path + "/KQ-size.h"),
              "const std::uint32_t MyExeSize = " + size + ";\r\n");
    EXPECT_EQ(Headless.StandardOutput, "MyExeSize = " + size + "\n");
    EXPECT_EQ(ScreenBytesNow(), before) << "nothing is drawn";
  }
}

TEST(WriteSizeInclude, StartUpRunsItForTheExactWord) {
  ScratchDir scratch;
  ResetHeadlessMachine();
  StartConsole();
  const std::string program = scratch.Path + "/ZEV210.EXE";
  WriteHostFile(program, std::string(777, 'M'));
  SetCommandLine(std::vector<std::string>{program, "tarN", "ignored"});

  // StartUp must leave by the exception, and the further argument must not keep it from
  // recognising the word.
  EXPECT_THROW(StartUp(), ProgramExit);
  EXPECT_EQ(ReadHostFile(scratch.Path + "/KQ-size.h"), "const std::uint32_t MyExeSize = 777;\r\n");
}

}  // namespace
