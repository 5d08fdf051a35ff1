// Running a program: small scripts written here into a scratch directory stand for the child.
#include "platform/dos/program_exec.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/scratch_dir.h"

namespace {

class ProgramExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DosChildReturnWord();  // nothing left over from an earlier run
    Script("exit0.sh", "exit 0\n");
    Script("exit3.sh", "exit 3\n");
    Script("exit255.sh", "exit 255\n");
    Script("killed.sh", "kill -KILL $$\nexit 0\n");
    Script("interrupted.sh", "kill -INT $$\nexit 0\n");
    Script("stops.sh", "echo $$ > stops.pid\nkill -STOP $$\nexit 4\n");
    Script("args.sh", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > args.out\n");
    Script("badinterp.sh", "", "#!" + scratch.Path + "/no-such-interpreter\n");
    WriteHostFile(scratch.Path + "/plain.sh", "#!/bin/sh\nexit 0\n");
    chmod((scratch.Path + "/plain.sh").c_str(), 0644);
    WriteHostFile(scratch.Path + "/garbage", std::string("\x01\x02\x03 not a program\n"));
    chmod((scratch.Path + "/garbage").c_str(), 0755);
    mkdir((scratch.Path + "/adir").c_str(), 0755);
  }

  void Script(const std::string& name, const std::string& body,
              const std::string& firstLine = "#!/bin/sh\n") {
    const std::string path = scratch.Path + "/" + name;
    WriteHostFile(path, firstLine + body);
    chmod(path.c_str(), 0755);
  }

  std::string At(const std::string& name) const { return scratch.Path + "/" + name; }

  ScratchDir scratch;
};

TEST_F(ProgramExecTest, ReturnWordTellsHowTheChildEnded) {
  struct Case {
    const char* Name;
    std::uint16_t Word;
  };
  const Case cases[] = {
      {"exit0.sh", 0x0000},
      {"exit3.sh", 0x0003},
      {"exit255.sh", 0x00FF},
      {"killed.sh", static_cast<std::uint16_t>(0x100 | SIGKILL)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(DosExec(At(c.Name), ""), DosError::None);
    EXPECT_EQ(DosChildReturnWord(), c.Word);
  }
}

// A DOS program cannot be put aside: one that stops itself is woken and runs to its end. Should
// it be left stopped, a guard ends it by SIGKILL after a while so the run shows that instead
// of hanging.
TEST_F(ProgramExecTest, StoppedChildIsWokenAndRunsToItsEnd) {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::thread guard([&] {
    std::unique_lock<std::mutex> hold(lock);
    if (done.wait_for(hold, std::chrono::seconds(10), [&] { return finished; })) return;
    const std::string pid = ReadHostFile(At("stops.pid"));
    if (!pid.empty()) kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
  });
  const DosError error = DosExec(At("stops.sh"), "");
  {
    std::lock_guard<std::mutex> hold(lock);
    finished = true;
  }
  done.notify_all();
  guard.join();
  ASSERT_EQ(error, DosError::None);
  EXPECT_EQ(DosChildReturnWord(), 4);
}

TEST_F(ProgramExecTest, ReturnWordIsGivenOnce) {
  ASSERT_EQ(DosExec(At("exit3.sh"), ""), DosError::None);
  EXPECT_EQ(DosChildReturnWord(), 3);
  EXPECT_EQ(DosChildReturnWord(), 0);
}

TEST_F(ProgramExecTest, FailedRunsGiveTheirDosErrors) {
  struct Case {
    std::string Path;
    DosError Error;
  };
  const Case cases[] = {
      {"", DosError::FileNotFound},
      {At("no-such-program"), DosError::FileNotFound},
      {"no-such-program-here", DosError::FileNotFound},
      {At("no-such-dir/program"), DosError::PathNotFound},
      {At("no-such-dir/deeper/program"), DosError::PathNotFound},
      {At("plain.sh/program"), DosError::PathNotFound},  // a file on the way
      {At("adir"), DosError::AccessDenied},
      {At("plain.sh"), DosError::AccessDenied},  // no execute bit
      {At("garbage"), DosError::InvalidFormat},
      {At("badinterp.sh"), DosError::FileNotFound},  // its interpreter is missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("path '" + c.Path + "'");
    EXPECT_EQ(DosExec(c.Path, " some arguments"), c.Error);
  }
}

TEST_F(ProgramExecTest, CommandTailIsSplitAtBlanksAndNotInterpreted) {
  struct Case {
    const char* Tail;
    const char* Arguments;
  };
  const Case cases[] = {
      {"", ""},
      {" one", "[one]"},
      {"   one   two  ", "[one][two]"},
      {" a;b|c $HOME 'q' \"r\" * > x", "[a;b|c][$HOME]['q'][\"r\"][*][>][x]"},
      {" tab\tinside", "[tab\tinside]"},
  };
  const std::string longTail = " " + std::string(125, 'x') + "yz";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("tail '") + c.Tail + "'");
    ASSERT_EQ(DosExec(At("args.sh"), c.Tail), DosError::None);
    EXPECT_EQ(DosChildReturnWord(), 0);
    EXPECT_EQ(ReadHostFile(At("args.out")), c.Arguments);
  }
  // DOS keeps 126 characters of a tail, the blank in front included.
  ASSERT_EQ(DosExec(At("args.sh"), longTail), DosError::None);
  EXPECT_EQ(ReadHostFile(At("args.out")), "[" + std::string(125, 'x') + "]");
}

TEST_F(ProgramExecTest, DosStylePathsFindThePrograms) {
  std::string dosDir = "C:" + scratch.Path;
  for (char& ch : dosDir) {
    if (ch == '/') ch = '\\';
  }
  ASSERT_EQ(DosExec(dosDir + "\\EXIT3.SH", ""), DosError::None);
  EXPECT_EQ(DosChildReturnWord(), 3);
  // A relative path is taken from the current directory, which the scratch directory is.
  ASSERT_EQ(DosExec("exit255.sh", ""), DosError::None);
  EXPECT_EQ(DosChildReturnWord(), 255);
}

// Whatever the installer ignores or blocks for itself, the child starts with every signal at
// its default: Ctrl-C must reach a program run from the shell.
TEST_F(ProgramExecTest, ChildGetsDefaultSignals) {
  struct sigaction ignore {};
  struct sigaction old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &ignore, &old), 0);
  sigset_t blocked;
  sigset_t oldMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGKILL);
  sigaddset(&blocked, SIGINT);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &oldMask), 0);

  const DosError error = DosExec(At("interrupted.sh"), "");
  const std::uint16_t word = DosChildReturnWord();

  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGINT, &old, nullptr);
  ASSERT_EQ(error, DosError::None);
  EXPECT_EQ(word, 0x100 | SIGINT);
}

}  // namespace
