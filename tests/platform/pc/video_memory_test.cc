#include "platform/pc/video_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace {

// The display skips its look at every cell while nothing was set: every way of writing video
// memory must raise the flag, and taking it lowers it.
TEST(VideoMemory, EverySetRaisesTheChangedFlagOnce) {
  VideoBuffer video;
  EXPECT_TRUE(video.TakeChanged()) << "a new buffer was never drawn";
  EXPECT_FALSE(video.TakeChanged());
  const std::uint8_t bytes[4] = {'a', 0x1F, 'b', 0x1F};
  const struct {
    const char* Label;
    std::function<void()> Write;
  } writes[] = {
      {"one byte", [&] { video.Set(10, 'x'); }},
      {"the same byte again", [&] { video.Set(10, 'x'); }},
      {"a copy in", [&] { CopyToVideo(video, 100, bytes, sizeof bytes); }},
      {"a clear", [&] { ClearVideo(video, 0x07); }},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.Label);
    write.Write();
    EXPECT_TRUE(video.TakeChanged());
    EXPECT_FALSE(video.TakeChanged());
  }
  std::uint8_t back[4] = {};
  CopyFromVideo(video, 100, back, sizeof back);
  EXPECT_FALSE(video.TakeChanged()) << "reading is no change";
}

}  // namespace
