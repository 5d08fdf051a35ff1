/*
 * Holds the two text buffers and the cursor position, and moves bytes between a buffer and plain
 * memory through Get and Set, so each write also raises the change flags the display takes.
 */
#include "platform/pc/video_memory.h"

VideoBuffer ColourBuffer;
VideoBuffer MonoBuffer;
BiosVideoData BiosVideo;

namespace {
// Column in the low half, row in the high half, so the display reads both in one load.
std::atomic<std::uint32_t> HardwareCursor{0};
}  // namespace

VideoBuffer& ActiveVideoBuffer() {
  return BiosVideo.VideoMode == 7 ? MonoBuffer : ColourBuffer;
}

void CopyFromVideo(const VideoBuffer& video, std::size_t offset, std::uint8_t* dest,
                   std::size_t count) {
  // Stops at the buffer's end: offset 3998 with count 4 copies two bytes and leaves the rest of
  // dest as it was.
  for (std::size_t i = 0; i < count && offset + i < ScreenBytes; ++i)
    dest[i] = video.Get(offset + i);
}

void CopyToVideo(VideoBuffer& video, std::size_t offset, const std::uint8_t* source,
                 std::size_t count) {
  for (std::size_t i = 0; i < count && offset + i < ScreenBytes; ++i)
    video.Set(offset + i, source[i]);
}

void ClearVideo(VideoBuffer& video, std::uint8_t attr) {
  for (std::size_t i = 0; i < ScreenBytes; i += 2) {
    video.Set(i, ' ');
    video.Set(i + 1, attr);
  }
}

void SetHardwareCursor(int column, int row) {
  // The masks keep a negative column out of the row's half; column -1 is stored as FFFFh and read
  // back as 65535.
  HardwareCursor.store(static_cast<std::uint32_t>(column & 0xFFFF) |
                           (static_cast<std::uint32_t>(row & 0xFFFF) << 16),
                       std::memory_order_relaxed);
}

void GetHardwareCursor(int& column, int& row) {
  const std::uint32_t packed = HardwareCursor.load(std::memory_order_relaxed);
  column = static_cast<int>(packed & 0xFFFF);
  row = static_cast<int>(packed >> 16);
}
