// Whole runs with long destinations and current directories, as Linux gives them: every file
// is written under its whole name, or its line reports the failure; no name is ever cut.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "installer/target_dir.h"
#include "platform/pc/keyboard_buffer.h"
#include "tests/support/installer_run.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t PacketStamp = 0x19767814;

std::string Package(const std::string& name) {
  return ReadHostFile(std::string(ZEV_SOURCE_DIR) + "/package/" + name);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines)
    all += "  | " + line + "\n";
  return all;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool WrittenOk(const std::string& line) {
  return line.rfind("Writing ", 0) == 0 && EndsWith(line, " - Ok");
}

std::string HostForm(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// Every entry under root, as paths relative to it.
std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    entries.insert(fs::relative(entry.path(), root).string());
  return entries;
}

// Adds path and every directory above it, up to root, to entries.
void AddWithParents(std::set<std::string>& entries, const std::string& root,
                    const std::string& path) {
  for (fs::path p = fs::relative(path, root); !p.empty() && p != "."; p = p.parent_path())
    entries.insert(p.string());
}

// The report against the disk: each "Writing" line that says Ok has its file whole under its
// own name in target, each other outcome has none; the tree holds nothing else that is new.
void ExpectWholeNamesOnly(const InstallerRun& run, const std::string& root,
                          const std::string& target, std::set<std::string> expected) {
  const std::map<std::string, std::string> packed = {{"EXAMPLE\\QX-ZEV.CTL", "ZEV.CTL"},
                                                     {"EXAMPLE\\TITLE.ZEV", "TITLE.ZEV"},
                                                     {"EXAMPLE\\HAT.ZEV", "HAT.ZEV"},
                                                     {"EXAMPLE\\FOOT.ZEV", "FOOT.ZEV"},
                                                     {"EXAMPLE\\BDL.ZEV", "BDL.ZEV"}};
  // A held file whose set was not written whole has a second line, and no file.
  std::set<std::string> dropped;
  for (const ReportLine& line : run.Report) {
    if (line.Text.rfind("Writing ", 0) == 0 &&
        EndsWith(line.Text, " - not all files written! run me again.")) {
      dropped.insert(line.Text.substr(8, line.Text.find(" - ") - 8));
    }
  }
  int lines = 0;
  for (const ReportLine& line : run.Report) {
    if (line.Text.rfind("Writing ", 0) != 0) continue;
    const std::size_t dash = line.Text.find(" - ");
    ASSERT_NE(dash, std::string::npos) << line.Text;
    const std::string name = line.Text.substr(8, dash - 8);
    const std::string file = target + "/" + HostForm(name);
    SCOPED_TRACE(line.Text);
    ++lines;
    if (EndsWith(line.Text, " - Ok") && dropped.count(name) == 0) {
      const auto source = packed.find(name);
      EXPECT_EQ(ReadHostFile(file), Package(source == packed.end() ? name : source->second));
      AddWithParents(expected, root, file);
    } else {
      EXPECT_FALSE(fs::exists(file));
    }
  }
  EXPECT_GE(lines, 9);  // the examples and the package files of either file set
  if (fs::is_directory(target + "/EXAMPLE")) AddWithParents(expected, root, target + "/EXAMPLE");
  AddWithParents(expected, root, target);
  EXPECT_EQ(Tree(root), expected);
}

class LongPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("RA");
    unsetenv("FD");
  }
  // The installer in dir, made the current directory; the entries it adds to the tree.
  std::set<std::string> InstallerIn(const std::string& dir) {
    WriteSampleInstaller(dir, PacketStamp);
    EXPECT_EQ(chdir(dir.c_str()), 0);
    std::set<std::string> entries;
    AddWithParents(entries, scratch.Path, dir + "/ZEV210.EXE");
    return entries;
  }
  ScratchDir scratch;
};

// An operator who types dest over the proposal (kept in proposals, without the blanks that
// fill the field) and answers everything else agreeably; after an " Oops! " box the
// destination is refused for good: Esc and Abort. The keyboard holds 15 keys, so a long
// destination goes in over several waits.
Operator Typing(const std::string& dest, std::vector<std::string>& proposals) {
  return [&dest, &proposals, oopses = 0,
          sent = std::size_t{0}](const std::string& screen) mutable -> std::string {
    const bool oops = screen.find(" Oops! ") != std::string::npos;
    const bool hey = screen.find(" Hey! ") != std::string::npos;
    const bool prompt = screen.find("Install ZEV into") != std::string::npos && !oops && !hey;
    if (oops) ++oopses;
    if (prompt && oopses > 0) {
      PushKey(27, 0x01);
      return "give up";
    }
    if (hey && oopses > 0) {
      PushKey(0, 0x4D);  // Abort
      PushKey(13, 0x1C);
      return "abort";
    }
    if (prompt && sent == 0) {
      std::string proposal = TargetDir.Str();
      while (!proposal.empty() && proposal.back() == ' ')
        proposal.pop_back();
      proposals.push_back(proposal);
    }
    if (prompt && sent < dest.size()) {
      for (const std::size_t end = std::min(dest.size(), sent + 10); sent < end; ++sent)
        PushKey(static_cast<std::uint8_t>(dest[sent]), 0);
      return "typing";
    }
    return AgreeableOperator(screen);
  };
}

TEST_F(LongPaths, CurrentDirectoriesOfSixtyToAHundredCharactersAsTheProposal) {
  for (const std::size_t length : {60, 61, 68, 72, 76, 79, 80, 97, 100}) {
    SCOPED_TRACE(length);
    const std::string cwd = MakeDirOfLength(scratch.Path, length, "ZEV");
    const std::set<std::string> before = InstallerIn(cwd);
    std::vector<std::string> proposals;
    const InstallerRun run = RunInstallerHeadless(Typing("", proposals));
    EXPECT_EQ(run.ExitCode, 0);
    // The proposal names this very directory: whole when it fits, else as ".".
    EXPECT_EQ(proposals, std::vector<std::string>{length <= 79 ? cwd : "."});
    const std::vector<std::string> texts = ReportTexts(run);
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), WrittenOk), 14) << Joined(texts);
    EXPECT_TRUE(fs::is_directory(cwd + "/EXAMPLE"));
    EXPECT_TRUE(std::find(texts.begin(), texts.end(),
                          "I guess you do it first time. Let's install it full!") != texts.end());
    ExpectWholeNamesOnly(run, scratch.Path, cwd, before);
    ASSERT_EQ(chdir(scratch.Path.c_str()), 0);
    fs::remove_all(cwd);
  }
}

TEST_F(LongPaths, AnInstalledDirectoryOfNinetySevenCharactersIsUpgradedInPlace) {
  const std::string cwd = MakeDirOfLength(scratch.Path, 97, "board");
  std::set<std::string> before = InstallerIn(cwd);
  WriteHostFile(cwd + "/ZEV.EXE", "old program");
  WriteHostFile(cwd + "/ZEV.CTL", "NEWDAYS     14\r\n");
  AddWithParents(before, scratch.Path, cwd + "/ZEV.EXE");
  AddWithParents(before, scratch.Path, cwd + "/ZEV.CTL");
  std::vector<std::string> proposals;
  const InstallerRun run = RunInstallerHeadless(Typing("", proposals));
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(proposals, std::vector<std::string>{"."});
  const std::string all = Joined(ReportTexts(run));
  for (const char* line :
       {"Seems like you're already using ZEV. Let's upgrade this stuff!",
        "Creating .\\EXAMPLE - Ok", "Reading old ZEV.CTL - Ok", "Open EXAMPLE\\QX-ZEV.CTL - Ok",
        "Updating old ZEV.CTL - Ok", "Writing ZEV.EXE - Ok"}) {
    EXPECT_NE(all.find(std::string("| ") + line + "\n"), std::string::npos) << line << "\n" << all;
  }
  EXPECT_EQ(all.find("error"), std::string::npos) << all;
  EXPECT_NE(ReadHostFile(cwd + "/ZEV.CTL").find("\r\nNEWDAYS     14\r\n"), std::string::npos);
  ExpectWholeNamesOnly(run, scratch.Path, cwd, before);
}

// Typed destinations: in the host's form any length the field takes works; in the DOS form a
// file whose whole name has more than 79 characters reports its failure instead.
TEST_F(LongPaths, TypedDestinationsOfSixtyToSeventyCharacters) {
  const std::set<std::string> before = InstallerIn(scratch.Path);
  struct Case {
    std::size_t Length;
    bool DosForm;
    int Written;  // "Writing" lines that end in "Ok"
  };
  const Case cases[] = {
      {60, false, 14}, {65, false, 14},
      {70, false, 14}, {60, true, 14},  // EXAMPLE\QX-ZEV.CTL just fits
      {61, true, 13},                   // and no longer
      {68, true, 8},  // README.ZEV fits, CONVERT.EXE does not, nor any example file
      {70, true, 6},  // nor TITLE.ZEV, so ZEV.CTL, written, does not take its name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Length) + (c.DosForm ? " DOS" : " host"));
    // The DOS form is the host path with a drive in front and backslashes.
    const std::size_t hostLength = c.DosForm ? c.Length - 2 : c.Length;
    const std::string host =
        scratch.Path + "/" +
        std::string(hostLength - 1 - scratch.Path.size(), c.DosForm ? 'd' : 'h');
    std::string typed = host;
    if (c.DosForm) {
      std::replace(typed.begin(), typed.end(), '/', '\\');
      typed = "C:" + typed;
    }
    ASSERT_EQ(typed.size(), c.Length);
    std::vector<std::string> proposals;
    const InstallerRun run = RunInstallerHeadless(Typing(typed, proposals));
    EXPECT_EQ(run.ExitCode, 0);
    const std::vector<std::string> texts = ReportTexts(run);
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), WrittenOk), c.Written) << Joined(texts);
    EXPECT_TRUE(fs::is_directory(host + "/EXAMPLE"));
    ExpectWholeNamesOnly(run, scratch.Path, host, before);
    fs::remove_all(host);
  }
}

}  // namespace
