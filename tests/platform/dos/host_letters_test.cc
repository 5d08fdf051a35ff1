// Names in the operator's letters: every DOS call given a name in the code page acts on the
// host entry every other program sees under those letters, in the host's encoding, and what
// comes back from the host reads in the code page again. A host name with a character the code
// page lacks names nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/environment.h"
#include "platform/dos/program_exec.h"
#include "tests/support/host_letters.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace std::string_literals;

// The execute bit is needed because DosExec answers AccessDenied for a file without it.
void Script(const std::string& path, const std::string& body) {
  WriteHostFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

// One DOS call and its proof: the loop compares what Call returns with Result, then runs Check.
// The lambdas capture the test's locals by reference, so a Check can read what its Call left in
// them.
struct Step {
  const char* Name;
  std::function<DosError()> Call;
  DosError Result;
  std::function<void()> Check;  // what the host shows afterwards
};

// A locale to run under, paired with the character set its file names are expected in.
struct HostSet {
  const char* Locale;
  const char* Charset;  // the spelling of names on the host
};

class HostLetters : public ::testing::Test {
 protected:
  void SetUp() override { ClearFaults(); }
  // The variable and the command line belong to the whole process and would outlast a test, even
  // one that a failed assertion ends early.
  void TearDown() override {
    unsetenv("ZEVTEST_BOARD");
    SetCommandLine(std::vector<std::string>{});
  }
};

TEST_F(HostLetters, EveryCallActsOnTheNameEveryOtherProgramSees) {
  Koi8Locale koi8;
  std::vector<HostSet> sets = {{"C.UTF-8", "UTF-8"}, {"C", "UTF-8"}};
  // Without a KOI8-R locale the test still covers the two UTF-8 sets.
  if (koi8.Built) sets.push_back({Koi8Locale::Name, "KOI8-R"});
  for (const HostSet& set : sets) {
    LocaleForTest locale(set.Locale);
    ASSERT_TRUE(locale.Set) << set.Locale;
    ScratchDir scratch;
    // The expected host spelling of a name, while dos below gives the code page's. "Борд" is eight
    // bytes in UTF-8 but four in KOI8-R and in the code page.
    const auto host = [&](const std::string& utf8) {
      return Converted(utf8, "UTF-8", set.Charset);
    };
    const auto dos = [](const std::string& utf8) { return Cp866Of(utf8); };
    const std::string board = scratch.Path + "/" + host("Борд");
    DosHandle handle = NoHandle;
    FindResult found;
    // Є is a letter of the code page; KOI8-R lacks it.
    const bool spellsYe = std::string(set.Charset) == "UTF-8";
    // Compared again after the last step, so a stray entry or a second spelling left in the
    // scratch directory by any step shows up.
    const std::set<std::string> before = HostListing(scratch.Path);
    // The order matters, since each step builds on the tree the earlier ones left: the file is
    // created in the new directory, found, read, renamed and at last deleted. The relative names
    // also need the scratch directory to be current.
    const Step steps[] = {
        {"make a directory", [&] { return DosMakeDir(dos("Борд")); }, DosError::None,
         [&] { EXPECT_EQ(HostListing(scratch.Path).count(host("Борд")), 1u); }},
        {"create and write",
         [&] {
           // The step's result is that of the create; whether the write worked is seen from the
           // file's content in the check.
           const DosError made = DosCreate(dos("Борд\\Зев.txt"), handle);
           std::uint32_t put = 0;
           DosWrite(handle, "zev", 3, put);
           DosClose(handle);
           return made;
         },
         DosError::None, [&] { EXPECT_EQ(ReadHostFile(board + "/" + host("Зев.txt")), "zev"); }},
        {"find with a wildcard for one letter",
         [&] { return DosFindFirst(dos("Борд\\З?в.*"), 0x3F, found); }, DosError::None,
         [&] { EXPECT_EQ(found.Name, dos("Зев.txt")); }},
        {"find by name, the ending in another case",
         [&] { return DosFindFirst(dos("Борд\\Зев.TXT"), 0x3F, found); }, DosError::None,
         [&] {
           // The name comes back as the directory holds it, ending in ".txt", and not as the
           // caller typed it.
           EXPECT_EQ(found.Name, dos("Зев.txt"));
           EXPECT_EQ(found.Size, 3u);
         }},
        {"open and read",
         [&] {
           const DosError opened = DosOpen(dos("Борд\\Зев.txt"), DosAccess::Read, handle);
           char bytes[8] = {};
           std::uint32_t got = 0;
           DosRead(handle, bytes, sizeof bytes, got);
           DosClose(handle);
           EXPECT_EQ(std::string(bytes, got), "zev");
           return opened;
         },
         DosError::None, [] {}},
        {"rename", [&] { return DosRename(dos("Борд\\Зев.txt"), dos("Борд\\Ёж.txt")); },
         DosError::None,
         [&] {
           EXPECT_EQ(HostListing(board), (std::set<std::string>{".", "..", host("Ёж.txt")}));
         }},
        {"change directory and read it back",
         [&] {
           // The result is kept until the scratch directory is current again, because the later
           // steps use names relative to it.
           const DosError changed = DosChangeDir(dos("Борд"));
           EXPECT_EQ(DosCurrentDir(), scratch.Path + "/" + dos("Борд"));
           DosChangeDir(scratch.Path);
           return changed;
         },
         DosError::None, [] {}},
        {"run a program with arguments",
         [&] {
           // The script is written under its host name but run by its code page name. It puts
           // args.out in the current directory, the scratch one, and the bytes there show that
           // both arguments reached the child in the host's encoding.
           Script(board + "/" + host("шелл.sh"),
                  "for a in \"$@\"; do printf '[%s]' \"$a\"; done > args.out\n");
           return DosExec(dos("Борд\\шелл.sh"), dos(" Зев ёж"));
         },
         DosError::None, [&] { EXPECT_EQ(ReadHostFile("args.out"), host("[Зев][ёж]")); }},
        {"an environment value",
         [&] {
           setenv("ZEVTEST_BOARD", board.c_str(), 1);
           EXPECT_EQ(GetEnv("zevtest_board").Str(), scratch.Path + "/" + dos("Борд"));
           return DosError::None;
         },
         DosError::None, [] {}},
        {"the command line",
         [&] {
           SetCommandLine(std::vector<std::string>{"ZEV210.EXE", host("Зев")});
           EXPECT_EQ(ParamStr(1).Str(), dos("Зев"));
           return DosError::None;
         },
         DosError::None, [] {}},
        {"delete", [&] { return DosDelete(dos("Борд\\Ёж.txt")); }, DosError::None,
         [&] { EXPECT_EQ(HostListing(board).count(host("Ёж.txt")), 0u); }},
        {"a letter only the code page has",
         [&] {
           const DosError made = DosCreate(dos("Борд\\Єва.txt"), handle);
           // In KOI8-R the create fails and there is nothing to close.
           if (handle != NoHandle) DosClose(handle);
           return made;
         },
         spellsYe ? DosError::None : DosError::PathNotFound,
         [&] {
           // The directory holds ".", ".." and the script, which makes three; the new file is the
           // fourth where the host can spell its name.
           EXPECT_EQ(HostListing(board).size(), spellsYe ? 4u : 3u) << "nothing under another name";
         }},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(set.Locale) + ": " + step.Name);
      // Cleared so that a handle left by an earlier step is not taken for one this step opened.
      handle = NoHandle;
      EXPECT_EQ(step.Call(), step.Result);
      step.Check();
    }
    std::set<std::string> after = before;
    after.insert({host("Борд"), "args.out"});
    EXPECT_EQ(HostListing(scratch.Path), after);
  }
}

TEST_F(HostLetters, AHostNameTheCodePageLacksNamesNothing) {
  ScratchDir scratch;
  const std::string odd = scratch.Path + "/中";
  ASSERT_EQ(mkdir(odd.c_str(), 0777), 0);
  // Both scripts would create "ran" in the current directory, so a program started by mistake
  // leaves a trace for the checks at the end.
  Script(odd + "/sh", "touch ran\n");
  Script(scratch.Path + "/plain.sh", "touch ran\n");
  WriteHostFile(scratch.Path + "/0中.TXT", "not seen");
  WriteHostFile(scratch.Path + "/z.txt", "seen");
  FindResult found;

  // Listed, such a name is passed by, however the pattern reads.
  ASSERT_EQ(DosFindFirst("*.TXT", 0x3F, found), DosError::None);
  EXPECT_EQ(found.Name, "z.txt");
  // The name does begin with "0", so the part of it that can be read matches; it is passed by all
  // the same.
  EXPECT_EQ(DosFindFirst("0*.*", 0x3F, found), DosError::NoMoreFiles);

  // A value or a current directory holding one keeps its shape and names nothing.
  setenv("ZEVTEST_BOARD", (odd + "/sh").c_str(), 1);
  const std::string value = GetEnv("ZEVTEST_BOARD").Str();
  // The three UTF-8 bytes of the odd character become one zero byte, and the rest of the path
  // stays in place. The s suffix keeps the text after that byte, where a plain literal would end.
  EXPECT_EQ(value, scratch.Path + "/\0/sh"s);
  EXPECT_FALSE(DosNameFits(value));
  EXPECT_EQ(DosFindFirst(scratch.Path + "/\0\\*.*"s, 0x3F, found), DosError::PathNotFound);
  EXPECT_EQ(DosExec(value, ""), DosError::PathNotFound);
  // The program itself could run here; the zero byte in its arguments is enough to refuse the
  // call.
  EXPECT_EQ(DosExec(scratch.Path + "/plain.sh", " a\0b"s), DosError::PathNotFound);
  // The host's own chdir is used because no DOS name can reach this directory.
  ASSERT_EQ(chdir(odd.c_str()), 0);
  EXPECT_EQ(DosCurrentDir(), scratch.Path + "/\0"s);
  EXPECT_FALSE(DosNameFits(DosCurrentDir()));
  ASSERT_EQ(chdir(scratch.Path.c_str()), 0);
  EXPECT_FALSE(HostFileExists(scratch.Path + "/ran")) << "nothing ran";
  EXPECT_FALSE(HostFileExists(odd + "/ran"));
}

}  // namespace
