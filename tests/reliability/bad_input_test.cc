// Bad input through whole runs: damaged packets, odd control files, setup files of odd sizes
// and environment values far too long. Each case must end with a clear result on the screen
// and leave nothing half-written. The fixtures live in tests/reliability/fixtures/ and are made
// by its make-fixtures script; what each must give is told here, from the rules.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "packet/my_exe_size.h"
#include "platform/pc/keyboard_buffer.h"
#include "tests/reliability/whole_run.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using reliability::PacketStamp;
const std::string Fixtures = std::string(ZEV_SOURCE_DIR) + "/tests/reliability/fixtures/";

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines)
    all += "  | " + line + "\n";
  return all;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"RA", "FD", "COMSPEC"})
      unsetenv(name);
  }
  std::string Target() const { return scratch.Path + "/ZEV"; }
  ScratchDir scratch;
};

// ---- Damaged packets: each entry is written whole or not at all, and its line says which.

// The bytes make-fixtures gives an entry: its name and a bar, repeated.
std::string Contents(const std::string& name, std::size_t size) {
  const std::string unit = name + "|";
  std::string text;
  while (text.size() < size)
    text += unit;
  return text.substr(0, size);
}

const std::map<std::string, std::size_t> Sizes = {
    {"BDL.ZEV", 346},  {"ZEV.CTL", 400},     {"HAT.ZEV", 130},
    {"FOOT.ZEV", 150}, {"README.ZEV", 300},  {"TITLE.ZEV", 160},
    {"NEWS.ZEV", 575}, {"CONVERT.EXE", 600}, {"ZEV.EXE", 5000}};

struct EntryOutcome {
  std::string Outcome;     // the end of the entry's "Writing " line
  std::string ContentsOf;  // whose bytes the file holds, when written
  std::size_t Size = 0;
};

struct PacketCase {
  const char* Fixture;
  std::map<std::string, EntryOutcome> Changed;  // entries that do not come out as themselves
  std::string Everything;                       // when set, the outcome of every entry
};

const char* const Damaged = "damaged in packet!";
const char* const Missing = "no such file in packet!";

std::vector<PacketCase> PacketCases() {
  return {
      {"sound", {}, ""},
      // The directory ends inside a record: nothing can be trusted, so nothing is written.
      {"cut-short", {}, Damaged},
      {"one-byte", {}, Damaged},
      // A name length of 13 is cut to the 12 bytes of the field, which no name asked for is.
      {"name-too-long", {{"ZEV.EXE", {Missing, "", 0}}}, ""},
      {"negative-offset", {{"HAT.ZEV", {Damaged, "", 0}}}, ""},
      {"negative-size", {{"NEWS.ZEV", {Damaged, "", 0}}}, ""},
      {"past-end", {{"ZEV.EXE", {Damaged, "", 0}}}, ""},
      {"huge-offset", {{"CONVERT.EXE", {Damaged, "", 0}}}, ""},
      {"cut-in-data", {{"ZEV.EXE", {Damaged, "", 0}}}, ""},
      {"empty-first", {}, Missing},
      {"fifteen", {}, ""},
      {"duplicate-name", {}, ""},
      {"overlapping",
       {{"TITLE.ZEV", {"Ok", "BDL.ZEV", 346}}, {"HAT.ZEV", {"Ok", "BDL.ZEV", 346}}},
       ""},
      {"zero-size", {{"README.ZEV", {"Ok", "README.ZEV", 0}}}, ""},
  };
}

EntryOutcome OutcomeOf(const PacketCase& c, const std::string& name) {
  if (!c.Everything.empty()) return {c.Everything, "", 0};
  const auto changed = c.Changed.find(name);
  if (changed != c.Changed.end()) return changed->second;
  return {"Ok", name, Sizes.at(name)};
}

TEST_F(BadInput, DamagedPacketsWriteEachEntryWholeOrNotAtAll) {
  const std::vector<std::pair<std::string, std::string>> writes = {
      {"EXAMPLE\\QX-ZEV.CTL", "ZEV.CTL"},
      {"EXAMPLE\\TITLE.ZEV", "TITLE.ZEV"},
      {"EXAMPLE\\HAT.ZEV", "HAT.ZEV"},
      {"EXAMPLE\\FOOT.ZEV", "FOOT.ZEV"},
      {"EXAMPLE\\BDL.ZEV", "BDL.ZEV"},
      {"ZEV.EXE", "ZEV.EXE"},
      {"ZEV.CTL", "ZEV.CTL"},
      {"TITLE.ZEV", "TITLE.ZEV"},
      {"HAT.ZEV", "HAT.ZEV"},
      {"FOOT.ZEV", "FOOT.ZEV"},
      {"BDL.ZEV", "BDL.ZEV"},
      {"CONVERT.EXE", "CONVERT.EXE"},
      {"NEWS.ZEV", "NEWS.ZEV"},
      {"README.ZEV", "README.ZEV"}};
  for (const PacketCase& c : PacketCases()) {
    SCOPED_TRACE(std::string("packet fixture ") + c.Fixture);
    std::error_code ignored;
    fs::remove_all(Target(), ignored);
    const std::string packet = ReadHostFile(Fixtures + "packets/" + c.Fixture + ".pkt");
    ASSERT_FALSE(packet.empty());
    WriteHostFile(scratch.Path + "/ZEV210.EXE", std::string(MyExeSize, 'M') + packet);

    const InstallerRun run = reliability::RunArmed(AgreeableOperator, nullptr);
    const std::vector<std::string> lines = ReportTexts(run);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(Contains(lines, "Ok! Installation complete.")) << Joined(lines);
    // Without every template the installation is not complete, and ZEV.CTL, which says it
    // is, does not take its name.
    bool templates = true;
    for (const char* name : {"TITLE.ZEV", "HAT.ZEV", "FOOT.ZEV", "BDL.ZEV"})
      templates = templates && OutcomeOf(c, name).Outcome == "Ok";
    if (!templates && OutcomeOf(c, "ZEV.CTL").Outcome == "Ok") {
      EXPECT_TRUE(Contains(lines, "Writing ZEV.CTL - not all files written! run me again."))
          << Joined(lines);
    }
    std::size_t filesWritten = 0;
    for (const auto& [shown, name] : writes) {
      SCOPED_TRACE(shown);
      const EntryOutcome expected = OutcomeOf(c, name);
      EXPECT_TRUE(Contains(lines, "Writing " + shown + " - " + expected.Outcome)) << Joined(lines);
      std::string path = Target() + "/" + shown;
      std::replace(path.begin(), path.end(), '\\', '/');
      if (expected.Outcome == "Ok" && (shown != "ZEV.CTL" || templates)) {
        EXPECT_EQ(ReadHostFile(path), Contents(expected.ContentsOf, expected.Size));
        ++filesWritten;
      } else {
        EXPECT_FALSE(HostFileExists(path));
      }
    }
    // Nothing but the files the report calls written.
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Target()))
      files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, filesWritten);
  }
}

// ---- Odd control files in an upgrade: the rules of the text files decide what a line is; the
// run ends, the new control file is whole, and the old one is not lost.

struct ControlCase {
  const char* Fixture;
  std::vector<std::string> Carried;   // operator's lines the new file holds
  std::vector<std::string> Defaults;  // example lines kept because the old file had none read
  bool OldKept;                       // the old file stays beside the new one, as ZEVOLD.$$$
};

std::vector<ControlCase> ControlCases() {
  const std::string longLocation = "LOCATION    " + std::string(255 - 12, 'x');
  return {
      // NUL is no blank: it stays in the line, and it makes NewDays another keyword.
      {"nul-bytes",
       {std::string("BOARDNAME   Night\0Owl", 21), "SYSOP       Olga"},
       {"NEWDAYS     7"},
       false},
      {"cr-only",
       {"BOARDNAME   Night Owl", "NewDays     14", "LEVEL       5  guest", "SYSOP       Olga"},
       {},
       false},
      // A lone LF is an ordinary character: the whole file is one comment line, and nothing is
      // carried; the operator's file must survive beside the new one.
      {"lf-only", {}, {"BOARDNAME   The Beautiful Station", "NEWDAYS     7"}, true},
      // The file ends at the mark: what follows it is not read, so the old file is kept.
      {"eof-mark-middle",
       {"BOARDNAME   Night Owl"},
       {"NEWDAYS     7", "SYSOP       Ivan Petrov"},
       true},
      {"eof-mark-end",
       {"BOARDNAME   Night Owl", "NewDays     14", "LEVEL       5  guest", "SYSOP       Olga"},
       {},
       false},
      // The long line gives its first 255 characters; the rest of it is lost to the rules, so
      // the old file is kept.
      {"long-line",
       {"BOARDNAME   Night Owl", longLocation, "NewDays     14", "SYSOP       Olga"},
       {},
       true},
      {"empty", {}, {"BOARDNAME   The Beautiful Station", "NEWDAYS     7"}, false},
      {"no-final-line-end",
       {"BOARDNAME   Night Owl", "NewDays     14", "LEVEL       5  guest", "SYSOP       Olga"},
       {},
       false},
  };
}

std::vector<std::string> CrLfLines(const std::string& text, bool& wellFormed) {
  std::vector<std::string> lines;
  wellFormed = true;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      wellFormed = false;
      break;
    }
    lines.push_back(text.substr(start, end - start));
    if (lines.back().size() > 255) wellFormed = false;
    start = end + 2;
  }
  return lines;
}

TEST_F(BadInput, OddControlFilesAreMergedByTheRulesAndTheOldOneIsNotLost) {
  WriteSampleInstaller(scratch.Path, PacketStamp);
  for (const ControlCase& c : ControlCases()) {
    SCOPED_TRACE(std::string("control fixture ") + c.Fixture);
    std::error_code ignored;
    fs::remove_all(Target(), ignored);
    fs::create_directories(Target());
    const std::string old = ReadHostFile(Fixtures + "control/" + c.Fixture + ".ctl");
    WriteHostFile(Target() + "/ZEV.CTL", old);

    const InstallerRun run = reliability::RunArmed(AgreeableOperator, nullptr);
    const std::vector<std::string> lines = ReportTexts(run);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(Contains(lines, "Reading old ZEV.CTL - Ok")) << Joined(lines);
    EXPECT_TRUE(Contains(lines, "Ok! Installation complete.")) << Joined(lines);
    const std::string kept = c.OldKept ? "Updating old ZEV.CTL - Ok, old one kept as ZEVOLD.$$$"
                                       : "Updating old ZEV.CTL - Ok";
    EXPECT_TRUE(Contains(lines, kept)) << Joined(lines);

    bool wellFormed = false;
    const std::vector<std::string> merged =
        CrLfLines(ReadHostFile(Target() + "/ZEV.CTL"), wellFormed);
    EXPECT_TRUE(wellFormed);
    for (const std::string& line : c.Carried)
      EXPECT_TRUE(Contains(merged, line)) << "not carried: " << line.substr(0, 40);
    for (const std::string& line : c.Defaults)
      EXPECT_TRUE(Contains(merged, line)) << "no default: " << line;
    // The operator's bytes, all of them, are still on the disk.
    if (c.OldKept) {
      EXPECT_EQ(ReadHostFile(Target() + "/ZEVOLD.$$$"), old);
    } else {
      EXPECT_FALSE(HostFileExists(Target() + "/ZEVOLD.$$$"));
    }
    EXPECT_EQ(HiddenEntries(Target()), std::vector<std::string>{});
  }
}

// ---- SETUP.FD of odd sizes: the name comes from the bytes there are, over the default.

// The operator's first name by the rules: a 35-byte field holding "SysOp" from position 1,
// overwritten by as many bytes as the file has from offset 10068, then cut at a blank or zero.
std::string ExpectedName(const std::string& field, std::size_t fileSize) {
  std::string name(35, '\0');
  const std::string standIn = "SysOp";
  std::copy(standIn.begin(), standIn.end(), name.begin() + 1);
  const std::size_t got = fileSize > 10068 ? std::min<std::size_t>(35, fileSize - 10068) : 0;
  std::copy(field.begin(), field.begin() + static_cast<long>(got), name.begin());
  std::size_t end = 1;
  while (end < 35 && name[end] != ' ' && name[end] != '\0')
    ++end;
  return name.substr(1, end - 1);
}

// A run that ends with Esc at the greeting, which it keeps.
InstallerRun RunToTheGreeting(std::string& greeting) {
  return reliability::RunArmed(
      [&](const std::string& screen) -> std::string {
        if (screen.find(" Let's go? ") == std::string::npos) return "";
        greeting = screen;
        PushKey(27, 0x01);
        return "esc";
      },
      nullptr);
}

TEST_F(BadInput, SetupFilesOfOddSizesGiveTheNameFromTheBytesThereAre) {
  WriteSampleInstaller(scratch.Path, PacketStamp);
  fs::create_directories(scratch.Path + "/fd");
  const std::string field = ReadHostFile(Fixtures + "setup-fd-name.bin");
  ASSERT_EQ(field.size(), 35u);
  const std::string full = std::string(10068, '\x01') + field + std::string(200, '\x02');
  setenv("FD", (scratch.Path + "/fd").c_str(), 1);
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{10068}, std::size_t{10069}, std::size_t{10070},
        std::size_t{10072}, std::size_t{10073}, std::size_t{10074}, std::size_t{10102},
        std::size_t{10103}, std::size_t{10303}}) {
    SCOPED_TRACE("SETUP.FD of " + std::to_string(size) + " bytes");
    WriteHostFile(scratch.Path + "/fd/SETUP.FD", full.substr(0, size));
    std::string greeting;
    const InstallerRun run = RunToTheGreeting(greeting);
    EXPECT_EQ(run.ExitCode, 0);
    const std::string hello = " Hello, " + ExpectedName(field, size) + "! Now I want begin";
    EXPECT_NE(greeting.find(hello), std::string::npos) << hello << "\n" << greeting;
  }
}

// A SETUP.FD that is no file would hold the start in open() (a FIFO) or be read without end (a
// device): it is not read, and the operator is greeted as "SysOp".
TEST_F(BadInput, SetupFilesThatAreNoFilesAreNotRead) {
  WriteSampleInstaller(scratch.Path, PacketStamp);
  const std::string fd = scratch.Path + "/fd";
  setenv("FD", fd.c_str(), 1);
  const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> cases = {
      {"a FIFO", [](const std::string& path) { mkfifo(path.c_str(), 0666); }},
      {"a device without end",
       [](const std::string& path) {
         if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) mkfifo(path.c_str(), 0666);
       }},
      {"a link to a FIFO",
       [&](const std::string& path) {
         mkfifo((scratch.Path + "/pipe").c_str(), 0666);
         symlink((scratch.Path + "/pipe").c_str(), path.c_str());
       }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    std::error_code ignored;
    fs::remove_all(fd, ignored);
    fs::remove(scratch.Path + "/pipe", ignored);
    fs::create_directories(fd);
    make(fd + "/SETUP.FD");
    std::string greeting;
    const InstallerRun run = RunToTheGreeting(greeting);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_NE(greeting.find(" Hello, SysOp! Now I want begin"), std::string::npos) << greeting;
  }
}

// ---- Environment values of 300 characters: not used, warned about, and the run goes on.

TEST_F(BadInput, EnvironmentValuesOfThreeHundredCharactersAreNotUsedAndAreReported) {
  WriteSampleInstaller(scratch.Path, PacketStamp);
  const std::string longPath = '/' + std::string(299, 'r');
  struct EnvCase {
    const char* Name;
    std::string Shows;  // on the screen at the greeting
  };
  const std::vector<EnvCase> cases = {
      {"RA", "Seems like your RA environment variable is WRONG!"},
      {"FD", "Seems like your FD environment variable is WRONG!"},
  };
  for (const EnvCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::error_code ignored;
    fs::remove_all(Target(), ignored);
    setenv(c.Name, longPath.c_str(), 1);
    // The warnings stand under the greeting; the first report line after it shows them.
    std::string shown;
    const InstallerRun run = reliability::RunArmed(AgreeableOperator, nullptr, [&] {
      if (shown.empty() && reliability::CursorRowText().find("Creating") != std::string::npos) {
        shown = ScreenDump();
      }
    });
    unsetenv(c.Name);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_NE(shown.find(c.Shows), std::string::npos) << shown;
    // The value shown is the one the environment gives, 255 characters, too long to be used
    // and never cut into a shorter one: 64 of them fill the row after "It's point to ", two
    // rows take 78 each, the last 35 begin the fourth.
    EXPECT_NE(shown.find("It's point to " + longPath.substr(0, 64) + "\n " + std::string(78, 'r') +
                         "\n " + std::string(78, 'r') + "\n " + std::string(35, 'r') +
                         " - can't reach this path."),
              std::string::npos)
        << shown;
    EXPECT_TRUE(HostFileExists(Target() + "/ZEV.EXE"));  // proposed without the variable
  }

  // A command interpreter named by 300 characters cannot start; the box says so.
  setenv("COMSPEC", longPath.c_str(), 1);
  std::string box;
  bool shellTried = false;
  const InstallerRun run = reliability::RunArmed(
      [&](const std::string& screen) -> std::string {
        if (screen.find(" :-( ") != std::string::npos) {
          box = screen;
          PushKey(13, 0x1C);
          return "box";
        }
        if (!shellTried && screen.find(" Let's go? ") != std::string::npos) {
          shellTried = true;
          PushKey(0, 0x18);  // Alt-O
          return "shell";
        }
        return AgreeableOperator(screen);
      },
      nullptr);
  unsetenv("COMSPEC");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_NE(box.find("Can not execute this command,"), std::string::npos) << box;
  // The environment gives its first 255 characters, a name of 254 that no program has.
  EXPECT_NE(box.find("program not found"), std::string::npos) << box;
  EXPECT_TRUE(HostFileExists(Target() + "/ZEV.EXE"));
}

}  // namespace
