// An old control file that is gone by the time the upgrade reads it: the packet's own control
// file is written in its place, and nothing else of the upgrade follows.
#include <gtest/gtest.h>

#include <string>

#include "tests/packet/packet_test_bench.h"
#include "upgrade/control_merge.h"

namespace {

TEST(MissingControlFile, ThePacketsControlFileIsWrittenOnTheReadingLine) {
  PacketBench bench;
  const std::string control = "; the packet's\r\nFOOT        FOOT.ZEV\r\n";
  bench.Open({MakeEntry("ZEV.CTL", 0, static_cast<std::int32_t>(control.size()), 0x5A216000u)},
             control);
  WriteHostFile(bench.Dest("FOOTALL.ZEV"), "all\r\n");
  WriteHostFile(bench.Dest("FOOTNEW.ZEV"), "new\r\n");

  UpgradeControlFile();

  EXPECT_EQ(ReadHostFile(bench.Dest("ZEV.CTL")), control);
  const std::string row = "Reading old ZEV.CTL - error! Writing ZEV.CTL - Ok";
  EXPECT_EQ(ScreenRowText(15), " " + row) << ScreenDump();
  // "error! " in 31h, and the packet line's own colours after it.
  std::string attrs;
  for (int column = 2; column <= 1 + static_cast<int>(row.size()); ++column) {
    attrs += ScreenAttr(column, 15) == 0x31 ? '1' : '0';
  }
  EXPECT_EQ(attrs, std::string(12, '0') + std::string(7, '1') + std::string(3, '0') +
                       std::string(7, '1') + std::string(8, '0') + std::string(7, '1') +
                       std::string(5, '0'));
  // No closing empty line and no footer join on this path.
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(ReadHostFile(bench.Dest("FOOTALL.ZEV")), "all\r\n");
  EXPECT_EQ(ReadHostFile(bench.Dest("FOOTNEW.ZEV")), "new\r\n");
  EXPECT_TRUE(DestOverride.empty());
}

}  // namespace
