// A power cut after a rename must find the whole file under the new name: every scratch file
// is flushed to the disk after its last change and before its rename, and the directory right
// after the rename. Whole headless runs with the flushes made, their file changes watched in
// the order the DOS layer makes them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/whole_run.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t PacketStamp = 0x19767814;

struct Change {
  FileChange Kind;
  std::string Name;
  std::string To;
};

// Changes that alter a file's bytes or what it carries, all of which the flush must follow.
bool AltersContents(FileChange kind) {
  return kind == FileChange::Write || kind == FileChange::Truncate || kind == FileChange::Stamp ||
         kind == FileChange::Owner || kind == FileChange::Mode;
}

// "" when every rename of a scratch file is preceded by its flush, with no change to it between,
// and followed at once by the flush of its directory.
std::string CheckOrder(const std::vector<Change>& changes, int& renames) {
  renames = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const Change& rename = changes[i];
    if (rename.Kind != FileChange::Rename || rename.Name.empty() || rename.Name[0] != '.') {
      continue;
    }
    ++renames;
    bool flushed = false;
    for (std::size_t j = i; j-- > 0;) {
      if (changes[j].Name != rename.Name) continue;
      if (changes[j].Kind == FileChange::Flush) {
        flushed = true;
        break;
      }
      if (AltersContents(changes[j].Kind) || changes[j].Kind == FileChange::Create) break;
    }
    if (!flushed) return rename.Name + " renamed to " + rename.To + " before it was flushed";
    if (i + 1 >= changes.size() || changes[i + 1].Kind != FileChange::FlushDirectory ||
        changes[i + 1].Name != rename.To) {
      return "the directory not flushed right after " + rename.To + " took its name";
    }
  }
  return "";
}

class FlushOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"RA", "FD", "COMSPEC"})
      unsetenv(name);
    WriteSampleInstaller(scratch.Path, PacketStamp);
  }
  void TearDown() override { ClearFaults(); }
  ScratchDir scratch;
};

TEST_F(FlushOrder, EveryScratchFileIsFlushedBeforeItsRenameAndTheDirectoryAfter) {
  struct Run {
    const char* Name;
    std::string OldControl;  // empty: a full installation
    int Renames;             // the files the run writes
  };
  const std::string old =
      "; my board\r\nNewDays     14\r\nFOOTALL     FOOTALL.ZEV\r\nFOOTNEW     FOOTNEW.ZEV\r\n";
  const std::vector<Run> runs = {
      {"full installation", "", 14},
      {"upgrade", old, 11},
      {"upgrade keeping the old control file", old + std::string(300, 'x') + "\r\n", 11},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.Name);
    fs::remove_all(scratch.Path + "/ZEV");
    if (!run.OldControl.empty()) {
      fs::create_directories(scratch.Path + "/ZEV");
      WriteHostFile(scratch.Path + "/ZEV/ZEV.CTL", run.OldControl);
      WriteHostFile(scratch.Path + "/ZEV/FOOTALL.ZEV", "All the files.\r\n");
      WriteHostFile(scratch.Path + "/ZEV/FOOTNEW.ZEV", "New files\r\n");
    }
    std::vector<Change> changes;
    const InstallerRun result = reliability::RunArmed(AgreeableOperator, [&] {
      FileChanges.NoFlush = false;  // the real flushes, as outside the tests
      FileChanges.Observer = [&](FileChange kind, std::string_view name, std::string_view to) {
        changes.push_back({kind, std::string(name), std::string(to)});
      };
    });
    ASSERT_EQ(result.ExitCode, 0);
    int renames = 0;
    EXPECT_EQ(CheckOrder(changes, renames), "");
    EXPECT_EQ(renames, run.Renames);
    EXPECT_EQ(HiddenEntries(scratch.Path + "/ZEV"), std::vector<std::string>{});
  }
}

}  // namespace
