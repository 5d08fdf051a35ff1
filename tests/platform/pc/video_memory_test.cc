#include "platform/pc/video_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

std::vector<int> TakeChangedRows(VideoBuffer& video) {
  std::vector<int> rows;
  for (int row = 0; row < ScreenRows; ++row) {
    if (video.TakeRowChanged(row)) rows.push_back(row);
  }
  return rows;
}

// The display looks only at the rows written since it last looked: every way of writing video
// memory must raise the flags of the rows it wrote, and taking a flag lowers it.
TEST(VideoMemory, EveryWriteRaisesTheFlagsOfItsRowsOnce) {
  VideoBuffer video;
  video.TakeChanged();
  TakeChangedRows(video);
  const std::uint8_t bytes[4] = {'a', 0x1F, 'b', 0x1F};
  std::vector<int> everyRow;
  for (int row = 0; row < ScreenRows; ++row)
    everyRow.push_back(row);
  const struct {
    const char* Label;
    std::function<void()> Write;
    std::vector<int> Rows;
  } writes[] = {
      {"one byte", [&] { video.Set(10, 'x'); }, {0}},
      {"the same byte again", [&] { video.Set(10, 'x'); }, {0}},
      {"the last byte of a row", [&] { video.Set(RowBytes * 9 + RowBytes - 1, 0x1E); }, {9}},
      {"a copy across two rows", [&] { CopyToVideo(video, RowBytes * 3 - 2, bytes, 4); }, {2, 3}},
      {"a clear", [&] { ClearVideo(video, 0x07); }, everyRow},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.Label);
    write.Write();
    EXPECT_TRUE(video.TakeChanged());
    EXPECT_FALSE(video.TakeChanged());
    EXPECT_EQ(TakeChangedRows(video), write.Rows);
    EXPECT_TRUE(TakeChangedRows(video).empty());
  }
  std::uint8_t back[4] = {};
  CopyFromVideo(video, 100, back, sizeof back);
  EXPECT_FALSE(video.TakeChanged()) << "reading is no change";
  EXPECT_TRUE(TakeChangedRows(video).empty());
}

}  // namespace
