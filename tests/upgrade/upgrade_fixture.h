#pragma once
// A destination directory with an old control file and an example, on a fresh headless machine
// whose console is set up as the report window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "console/key_codes.h"
#include "console/paced_output.h"
#include "console/text_console.h"
#include "installer/target_dir.h"
#include "platform/dos/dos_files.h"
#include "platform/host/headless.h"
#include "platform/pc/keyboard_buffer.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_probe.h"
#include "upgrade/footer_merge.h"

// Lines joined with CR LF after each, as the control files are written.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

class UpgradeFixture : public ::testing::Test {
 protected:
  static constexpr int ReportTop = 14;
  static constexpr int ReportBottom = 22;

  void SetUp() override {
    StartMachine();
    TargetDir = Scratch.Path;
    ASSERT_EQ(TargetDir.View(), Scratch.Path) << "scratch path too long for the destination";
    ASSERT_EQ(HoldTargetDir(), DosError::None);
    ASSERT_EQ(mkdir(HostName("EXAMPLE").c_str(), 0777), 0);
  }
  void TearDown() override {
    ClearFaults();
    DosReleaseDir(HeldTargetDir);
  }

  // A fresh machine and report window; the files stay. Table loops call it for each case.
  static void StartMachine() {
    ResetHeadlessMachine();
    StartConsole();
    SetBreakCheck(false);
    PageLineCounter = 1;
    KeyCode = 0;
    SetWindow(2, ReportTop, 79, ReportBottom);
    SetTextAttr(ReportAttr);
    ClearWindow();
    Headless.OnKeyWait = [] { PushKey(13, 0x1C); };  // Enter at every "<more>"
  }

  std::string HostName(const std::string& name) const { return Scratch.Path + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) const {
    WriteHostFile(HostName(name), bytes);
  }
  std::string Get(const std::string& name) const { return ReadHostFile(HostName(name)); }
  bool Exists(const std::string& name) const { return HostFileExists(HostName(name)); }

  // Scratch files the installer left in the destination (they are hidden: "." first).
  std::vector<std::string> ScratchLeft() const { return HiddenEntries(Scratch.Path); }

  void PutOld(const std::string& bytes) const { Put("ZEV.CTL", bytes); }
  void PutExample(const std::string& bytes) const { Put("EXAMPLE/QX-ZEV.CTL", bytes); }

  // Runs the footer join as the upgrade does, the console at the start of a report row; gives
  // the row it wrote.
  static std::string JoinFooters(const std::string& all, const std::string& fresh) {
    UpgradeContext context;
    context.FootAllValue = all;
    context.FootNewValue = fresh;
    MergeFooters(context);
    return ReportRows().at(0);
  }

  // The report window's rows, columns 2 to 79, trailing blanks removed.
  static std::vector<std::string> ReportRows() {
    std::vector<std::string> rows;
    for (int row = ReportTop; row <= ReportBottom; ++row) {
      std::string text = ScreenText(2, row, 78);
      while (!text.empty() && text.back() == ' ')
        text.pop_back();
      rows.push_back(text);
    }
    return rows;
  }
  // The rows up to the cursor's row, the cursor's own (empty) row left out.
  static std::vector<std::string> WrittenRows() {
    std::vector<std::string> rows = ReportRows();
    rows.resize(static_cast<std::size_t>(CursorRow() - 1));
    return rows;
  }
  // The attributes of the report row, one character per cell: '0' for 30h, '1' for 31h.
  static std::string RowAttrs(int reportRow, std::size_t length) {
    std::string attrs;
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint8_t attr = ScreenAttr(2 + static_cast<int>(i), ReportTop + reportRow - 1);
      attrs += attr == 0x30 ? '0' : attr == 0x31 ? '1' : '?';
    }
    return attrs;
  }

  ScratchDir Scratch;
};
