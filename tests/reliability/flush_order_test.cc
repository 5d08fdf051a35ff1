// A power cut after a rename must find the whole file under the new name, and nothing the
// next run relies on may be on the disk before what it relies on: every scratch file is flushed
// after its last change and before its rename; the directory is flushed before the control
// file takes its name (it names the joined footer, and in a full installation it tells the next
// run that every other file is there), before a source of the join is deleted, and at the end.
// Whole headless runs with the flushes made, their file changes watched in the order the DOS
// layer makes them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/reliability/whole_run.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using reliability::PacketStamp;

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

std::string DirectoryOf(const std::string& path) {
  const std::size_t cut = path.rfind('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// "" when every rename of a scratch file is preceded by its flush, with no change to it
// between; when the control file's rename finds the names made before it in the destination
// flushed or, in an upgrade, the record of the change (ZEVWORK.$$$) in place and flushed, so
// that whatever a power cut keeps of the renames after it the next run can finish; when every
// deletion finds the names made before it in the destination flushed; and when the run ends with
// every directory it renamed in flushed. The destination is dest; the one second name a run makes
// is made there.
std::string CheckOrder(const std::vector<Change>& changes, const std::string& dest, int& renames) {
  renames = 0;
  bool recordPlaced = false;
  bool recordDurable = false;
  std::map<std::string, bool> unflushed;  // directory -> a name made there since its flush
  const auto pendingIn = [&](const std::string& before, bool everywhere) -> std::string {
    for (const auto& [dir, pending] : unflushed) {
      if (pending && (everywhere || dir == dest)) {
        return before + " while the names made in " + dir + " were not flushed";
      }
    }
    return "";
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const Change& change = changes[i];
    switch (change.Kind) {
      case FileChange::FlushDirectory:
        unflushed[change.Name] = false;
        if (change.Name == dest && recordPlaced) recordDurable = true;
        break;
      case FileChange::Link:
        unflushed[dest] = true;
        break;
      case FileChange::Delete:
        if (change.Name.empty() || change.Name[0] == '.') break;  // a scratch file of its own
        if (std::string why = pendingIn(change.Name + " deleted", false); !why.empty()) {
          return why;
        }
        break;
      case FileChange::Rename: {
        if (change.Name.empty() || change.Name[0] != '.') break;
        ++renames;
        bool flushed = false;
        for (std::size_t j = i; j-- > 0;) {
          if (changes[j].Name != change.Name) continue;
          if (changes[j].Kind == FileChange::Flush) {
            flushed = true;
            break;
          }
          if (AltersContents(changes[j].Kind) || changes[j].Kind == FileChange::Create) break;
        }
        if (!flushed) return change.Name + " renamed to " + change.To + " before it was flushed";
        if (change.To == dest + "\\ZEVWORK.$$$") recordPlaced = true;
        if (change.To == dest + "\\ZEV.CTL") {
          // An upgrade's names are a change with its record; a full installation's are each
          // on the disk before the one that says it is complete.
          if (recordPlaced && !recordDurable) {
            return "ZEV.CTL renamed before the record of the change was on the disk";
          }
          if (!recordPlaced) {
            if (std::string why = pendingIn("ZEV.CTL renamed", false); !why.empty()) return why;
          }
        }
        unflushed[DirectoryOf(change.To)] = true;
        break;
      }
      default:
        break;
    }
  }
  return pendingIn("the run ended", true);
}

class FlushOrder : public reliability::OnSampleBoard<::testing::Test> {};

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
      // The record of the change takes its name too.
      {"upgrade", old, 12},
      {"upgrade keeping the old control file", old + std::string(300, 'x') + "\r\n", 12},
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
    EXPECT_EQ(CheckOrder(changes, "ZEV", renames), "");
    EXPECT_EQ(renames, run.Renames);
    EXPECT_EQ(HiddenEntries(scratch.Path + "/ZEV"), std::vector<std::string>{});
  }
}

}  // namespace
