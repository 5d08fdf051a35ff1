// zevpack as a packager runs it: packets of the installer's nine files or of others against
// build, check and list, the name rules check holds a directory to, and the conventions of
// its command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "packet/packet_builder.h"
#include "tests/support/scratch_dir.h"
#include "tests/tools/program_run.h"
#include "tests/tools/zevpack_run.h"
#include "tools/zevpack/version.h"

namespace fs = std::filesystem;

namespace {

// Each set of files goes through four runs in a fixed order: a plain build, the same build with
// --any-files, then check and list, which read what the second build wrote. Build and check must
// give a case's faults in the same words, while list tells of them on standard output alone and
// still ends with 0.
TEST(Zevpack, PacketsOfOtherFilesThanTheInstallersNineAreRefusedReportedAndShown) {
  PackageDir package;
  std::vector<std::string> eight = Nine();
  // Index 6 counts in the order of Nine(), the one missingAll spells out: ZEV.EXE is 0,
  // CONVERT.EXE is 6. Another order there would drop another file and break the texts expected for
  // this case.
  eight.erase(eight.begin() + 6);  // CONVERT.EXE
  std::vector<std::string> ninePlusOne = Nine();
  ninePlusOne.push_back("HELLO.TXT");
  const std::string missingAll =
      "missing ZEV.EXE, ZEV.CTL, TITLE.ZEV, HAT.ZEV, FOOT.ZEV, BDL.ZEV, CONVERT.EXE, NEWS.ZEV, "
      "README.ZEV: the installer reads them";
  const struct {
    const char* Label;
    std::vector<std::string> Files;
    std::vector<std::string> Faults;  // on standard error from build and check alike
    // A piece that begins with "\n" has to start a line, so a name that merely turns up within
    // another line does not count.
    std::vector<std::string> Listed;  // pieces of list's standard output
    bool NeverRead;                   // list marks a file the installer never reads
  } cases[] = {
      {"the nine", Nine(), {}, {"ZEV.EXE   "}, false},
      {"eight of them",
       eight,
       {"missing CONVERT.EXE: the installer reads them and would report \"no such file in "
        "packet!\""},
       {"\nMissing: CONVERT.EXE (the installer reads them"},
       false},
      {"the nine and one more",
       ninePlusOne,
       {"never read by the installer: HELLO.TXT (it takes only ZEV.EXE, ZEV.CTL,"},
       {"\nHELLO.TXT  ", "  never read by the installer\n"},
       true},
      {"none of them",
       {"HELLO.TXT", "NOTES.DOC", "DATA.BIN"},
       {missingAll, "never read by the installer: HELLO.TXT, NOTES.DOC, DATA.BIN"},
       {"\nNOTES.DOC  ", "\nMissing: ZEV.EXE, ZEV.CTL,"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    // Empty Faults is what marks the sound packet: a new case with other files but no faults would
    // be expected to build without --any-files.
    const bool nine = c.Faults.empty();
    // Every case leaves a ZEV210.EXE, even one whose first build is refused, since its second
    // build succeeds. Were it not removed, the next refusal would look as if it had written a
    // file.
    fs::remove("ZEV210.EXE");
    std::vector<std::string> build = {"build", "--stub", Stub, "ZEV210.EXE"};
    build.insert(build.end(), c.Files.begin(), c.Files.end());

    const ProgramRun refused = Zev(build);
    EXPECT_EQ(refused.Status, nine ? 0 : 2) << Shown(refused);
    EXPECT_EQ(fs::exists("ZEV210.EXE"), nine) << "built only from the nine";
    EXPECT_EQ(refused.Out, "");
    // A refusal has one line for each fault and one more that says nothing was built. With none of
    // the nine, 2 faults make 3 lines here and 2 lines once --any-files is given.
    EXPECT_EQ(OutputLines(refused.Err).size(), nine ? 0 : c.Faults.size() + 1) << Shown(refused);
    for (const std::string& fault : c.Faults)
      EXPECT_TRUE(Has(refused.Err, "zevpack: ZEV210.EXE: " + fault)) << Shown(refused);
    if (!nine) {
      EXPECT_TRUE(Has(refused.Err, "zevpack: ZEV210.EXE not built: ") &&
                  Has(refused.Err, "--any-files"))
          << Shown(refused);
    }

    // Index 1 is just behind the command word. The rest of the line is unchanged, so the option
    // alone turns the refusal into a success. For the nine, the output already exists at this
    // point and build must succeed over it.
    build.insert(build.begin() + 1, "--any-files");
    const ProgramRun anyway = Zev(build);
    EXPECT_EQ(anyway.Status, 0) << Shown(anyway);
    EXPECT_EQ(OutputLines(anyway.Err).size(), c.Faults.size()) << Shown(anyway);
    for (const std::string& fault : c.Faults)
      EXPECT_TRUE(Has(anyway.Err, fault)) << Shown(anyway);

    const ProgramRun check = Zev({"check", "ZEV210.EXE"});
    EXPECT_EQ(check.Status, nine ? 0 : 1) << Shown(check);
    // The plural holds because the cases have 9, 8, 10 and 3 files; a packet of one reads "1
    // file", as the command line test below expects. The text stops before the offset, which
    // depends on the stub's length.
    const std::string verdict = "ZEV210.EXE: packet " +
                                std::string(nine ? "sound" : "unfit to install") + ", " +
                                std::to_string(c.Files.size()) + " files, directory at";
    ASSERT_EQ(OutputLines(check.Out).size(), 1u) << Shown(check);
    // With 0 as its second argument rfind can match only at the very start, so this asks whether
    // the output begins with the verdict.
    EXPECT_EQ(check.Out.rfind(verdict, 0), 0u) << Shown(check);
    EXPECT_EQ(OutputLines(check.Err).size(), c.Faults.size()) << Shown(check);
    for (const std::string& fault : c.Faults)
      EXPECT_TRUE(Has(check.Err, "zevpack: ZEV210.EXE: " + fault)) << Shown(check);

    const ProgramRun list = Zev({"list", "ZEV210.EXE"});
    EXPECT_EQ(list.Status, 0) << Shown(list);
    EXPECT_EQ(list.Err, "");
    // One heading, a row for each file and, if files are missing, a single line for all of them: 1
    // + 8 + 1 = 10 for the eight, 1 + 10 = 11 for the nine and one more.
    EXPECT_EQ(OutputLines(list.Out).size(),
              1 + c.Files.size() + (Has(list.Out, "Missing") ? 1 : 0));
    for (const std::string& piece : c.Listed)
      EXPECT_TRUE(Has(list.Out, piece)) << Shown(list);
    EXPECT_EQ(Has(list.Out, "never read"), c.NeverRead) << Shown(list);
  }
}

// A directory that build would never have written: check reports each record, list shows it.
TEST(Zevpack, CheckHoldsEveryRecordToTheNameRulesOfBuild) {
  ScratchDir scratch;
  // Must not be 0, since a stamp of 0 picks the other branch in the loop below.
  constexpr std::uint32_t Stamp = 0x19767814;
  const struct {
    const char* Label;
    PacketEntry Extra;  // the tenth record, behind the nine
    std::string Says;   // a piece of its fault on standard error
  } cases[] = {
      {"a parent path", MakeRecord("..\\X.TXT", Stamp), "record 10 (..\\X.TXT): bad name: "},
      {"a parent path, host style", MakeRecord("../X.TXT", Stamp), "record 10 (../X.TXT): bad"},
      {"a rooted path", MakeRecord("\\ETC\\X", Stamp), "record 10 (\\ETC\\X): bad name"},
      {"a drive", MakeRecord("C:X", Stamp), "record 10 (C:X): bad name: a packet name is"},
      {"a subdirectory", MakeRecord("SUB/X.TXT", Stamp), "record 10 (SUB/X.TXT): bad name"},
      {"lower case", MakeRecord("zev.exe", Stamp), "record 10 (zev.exe): bad name: lower case"},
      {"a name twice", MakeRecord("ZEV.CTL", Stamp), "record 10 (ZEV.CTL): the name of record 2"},
      {"date 0", MakeRecord("ZEV.CTL", 0), "record 2 (ZEV.CTL): the date and time 1980-00-00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    std::vector<PacketEntry> records;
    for (const std::string& name : Nine())
      records.push_back(MakeRecord(name, Stamp));
    // Here Extra itself never reaches the packet; only its stamp is looked at. Records are
    // numbered from 1, so records[1] is the "record 2 (ZEV.CTL)" of the expected text.
    if (c.Extra.Stamp == 0) {
      records[1].Stamp = 0;  // the date-0 case spoils a record of the nine instead
    } else {
      records.push_back(c.Extra);
    }
    WriteHostFile("PACKED.EXE", HandPacket(records, "x"));  // every record holds this one byte

    const ProgramRun check = Zev({"check", "--offset", "4096", "PACKED.EXE"});
    EXPECT_EQ(check.Status, 1) << Shown(check);
    EXPECT_EQ(OutputLines(check.Out).size(), 1u) << Shown(check);
    // Bad names and dates make a packet unfit; "damaged" is the verdict on contents cut short, as
    // for CUT.EXE below.
    EXPECT_TRUE(Has(check.Out, "PACKED.EXE: packet unfit to install")) << Shown(check);
    EXPECT_TRUE(Has(check.Err, "zevpack: PACKED.EXE: " + c.Says)) << Shown(check);

    // Check took the offset as a separate word and list takes it behind "=", so both spellings are
    // covered. The number has to equal the padding HandPacket writes before the records.
    const ProgramRun list = Zev({"list", "--offset=4096", "PACKED.EXE"});
    EXPECT_EQ(list.Status, 0) << Shown(list);
    EXPECT_TRUE(Has(list.Err, c.Says)) << Shown(list);
    if (c.Extra.Stamp == 0) {
      // Offset 0 and size 1 come from MakeRecord. A stamp of 0 has month and day 0 and a year
      // counted from 1980. The closing "\n" also shows that the row carries no mark, ZEV.CTL being
      // one of the nine.
      EXPECT_TRUE(Has(list.Out, "\nZEV.CTL             0          1  1980-00-00  00:00:00\n"))
          << Shown(list);
    } else {
      // The mark is expected for the doubled ZEV.CTL too, although the installer does read a file
      // of that name.
      EXPECT_TRUE(Has(list.Out, "  never read")) << Shown(list);
    }
  }
}

// A program, the bare stub, or an offset at the end of the file: nothing to list or check.
TEST(Zevpack, AFileWithNothingBehindItsExecutableIsNoPacket) {
  ScratchDir scratch;
  WriteHostFile("TEXT.BIN", std::string(100, 't'));
  // The file comes last in each list, as args.back() and file.back() below rely on. TEXT.BIN has
  // 100 bytes, so offset 100 is exactly its end and 4000 lies beyond it.
  const std::vector<std::vector<std::string>> files = {
      {Stub}, {"/bin/ls"}, {"--offset", "100", "TEXT.BIN"}, {"--offset=4000", "TEXT.BIN"}};
  for (const std::vector<std::string>& file : files) {
    for (const char* command : {"list", "check"}) {
      std::vector<std::string> args = {command};
      args.insert(args.end(), file.begin(), file.end());
      SCOPED_TRACE(args[0] + " " + args.back());
      const ProgramRun run = Zev(args);
      // Status 1 is an answer about the file; 2 is kept for a command that is refused.
      EXPECT_EQ(run.Status, 1) << Shown(run);
      EXPECT_EQ(run.Out, file.back() + ": no packet\n") << Shown(run);
      EXPECT_TRUE(Has(run.Err, "zevpack: " + file.back() + ": nothing follows ")) << Shown(run);
    }
  }
}

// The stub's length and --offset disagree: the message names the option, not the stub, as
// where the number came from.
TEST(Zevpack, AnOffsetThatIsNotTheStubsLengthIsNamedAsTheOption) {
  PackageDir package;
  // No stub can be 5 bytes long, so the two lengths disagree whatever this build made of it.
  std::vector<std::string> build = {"build", "--offset", "5", "--stub", Stub, "ZEV210.EXE"};
  for (const std::string& name : Nine())
    build.push_back(name);
  const ProgramRun run = Zev(build);
  EXPECT_EQ(run.Status, 2) << Shown(run);
  EXPECT_TRUE(Has(run.Err, "bytes, but --offset puts the packet at 5")) << Shown(run);
  EXPECT_FALSE(Has(run.Err, "compiled into")) << Shown(run);
  EXPECT_FALSE(fs::exists("ZEV210.EXE"));
}

TEST(Zevpack, FollowsTheConventionsOfTheCommandLine) {
  PackageDir package;
  std::vector<std::string> nine = Nine();

  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"build", "--version"}}) {
    const ProgramRun version = Zev(args);
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, std::string(KitVersion) + "\n");
    EXPECT_EQ(version.Err, "");
  }
  const ProgramRun help = Zev({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_TRUE(Has(help.Out, "--any-files") && Has(help.Out, "--version")) << help.Out;
  EXPECT_TRUE(Has(help.Out, "zevpack extract [--force]")) << help.Out;
  EXPECT_EQ(help.Err, "");

  // "-" is no file: refused as OUTPUT and as FILE, and nothing called "-" appears.
  std::vector<std::string> toDash = {"build", "--stub", Stub, "-"};
  toDash.insert(toDash.end(), nine.begin(), nine.end());
  // The last command names a sound output and has "-" as its only FILE. It would end with 2 in any
  // case for want of the nine, so only the message below proves that the dash was the reason.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           toDash, {"check", "-"}, {"list", "-"}, {"build", "--stub", Stub, "OUT.EXE", "-"}}) {
    SCOPED_TRACE(args[0] + " " + args.back());
    const ProgramRun dash = Zev(args);
    EXPECT_EQ(dash.Status, 2);
    EXPECT_TRUE(Has(dash.Err, "\"-\" refused")) << dash.Err;
    EXPECT_FALSE(fs::exists("-"));
    EXPECT_FALSE(fs::exists("OUT.EXE"));
  }

  // "--" ends the options: names that begin with a dash are files.
  WriteHostFile("-ODD.ZEV", "odd");
  // The packet's one file is not among the nine, so --any-files is needed for it to be built at
  // all, and check then finds it unfit.
  const ProgramRun odd =
      Zev({"build", "--any-files", "--stub", Stub, "--", "-OUT.EXE", "-ODD.ZEV"});
  EXPECT_EQ(odd.Status, 0) << Shown(odd);
  const ProgramRun one = Zev({"check", "--", "-OUT.EXE"});
  EXPECT_EQ(one.Status, 1) << Shown(one);
  EXPECT_TRUE(Has(one.Out, "-OUT.EXE: packet unfit to install, 1 file, directory at")) << one.Out;
  EXPECT_TRUE(Has(Zev({"list", "--", "-OUT.EXE"}).Out, "\n-ODD.ZEV ")) << "listed";
  // The same file that check has just read, now without "--": its name is taken for an option and
  // the status changes from 1 to 2.
  const ProgramRun option = Zev({"check", "-OUT.EXE"});
  EXPECT_EQ(option.Status, 2);
  EXPECT_TRUE(Has(option.Err, "unknown option -OUT.EXE")) << option.Err;

  // Faults on standard error, the verdict alone on standard output.
  const std::string built = ReadHostFile("-OUT.EXE");
  // The contents of -ODD.ZEV are the 3 bytes "odd", so losing 2 cuts into them and leaves its
  // record whole, which is why the fault can still name it.
  WriteHostFile("CUT.EXE", built.substr(0, built.size() - 2));
  const ProgramRun cut = Zev({"check", "CUT.EXE"});
  EXPECT_EQ(cut.Status, 1);
  // The packet also lacks the installer's files, but damage takes the place of "unfit to install"
  // in the verdict.
  EXPECT_EQ(cut.Out, "CUT.EXE: packet damaged\n");
  EXPECT_TRUE(Has(cut.Err, "zevpack: CUT.EXE: record 1 (-ODD.ZEV): contents end at byte"))
      << cut.Err;

  // A missing output directory is named as such.
  std::vector<std::string> intoNowhere = {"build", "--stub", Stub, "gone/ZEV210.EXE"};
  // All nine are given, so the missing directory is the only thing left to refuse, and the whole
  // of standard error can be compared.
  intoNowhere.insert(intoNowhere.end(), nine.begin(), nine.end());
  const ProgramRun nowhere = Zev(intoNowhere);
  EXPECT_EQ(nowhere.Status, 2);
  EXPECT_EQ(nowhere.Err,
            "zevpack: cannot write gone/ZEV210.EXE: the directory gone does not exist\n");

  // Options of build are not taken by the others.
  const ProgramRun stray = Zev({"check", "--any-files", "--", "-OUT.EXE"});
  EXPECT_EQ(stray.Status, 2);
  EXPECT_TRUE(Has(stray.Err, "options of build only")) << stray.Err;
}

}  // namespace
