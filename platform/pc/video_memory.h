#pragma once
// The PC's text video memory and the BIOS bytes that describe it. The timer-tick thread writes
// into the colour buffer while the main thread does, and the terminal reads it from either, so
// every byte is a relaxed atomic: race-free and as cheap as a plain byte on the usual hosts.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr std::size_t ScreenBytes = ScreenColumns * ScreenRows * 2;  // 4000
inline constexpr std::size_t RowBytes = ScreenColumns * 2;                  // 160

// The 16 colours of the PC's text modes as 0xRRGGBB (00h, AAh and 55h steps, brown's green at
// 55h).
inline constexpr std::array<std::uint32_t, 16> PcRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct VideoBuffer {
  std::array<std::atomic<std::uint8_t>, ScreenBytes> Bytes{};
  // Raised by every set, for the row and for the whole buffer; the display takes them.
  std::array<std::atomic<bool>, ScreenRows> RowChanged{};
  std::atomic<bool> Changed{false};

  std::uint8_t Get(std::size_t offset) const {
    return Bytes[offset].load(std::memory_order_relaxed);
  }
  void Set(std::size_t offset, std::uint8_t value) {
    Bytes[offset].store(value, std::memory_order_relaxed);
    RowChanged[offset / RowBytes].store(true, std::memory_order_release);
    Changed.store(true, std::memory_order_release);
  }
  // True when a byte (of the row) was set since the last call. Bytes read after it are at
  // least as new as the set that raised the flag; a later set raises it again.
  bool TakeChanged() { return Changed.exchange(false, std::memory_order_acquire); }
  bool TakeRowChanged(int row) {
    return RowChanged[static_cast<std::size_t>(row)].exchange(false, std::memory_order_acquire);
  }
};

// The colour buffer (segment B800h) and the monochrome buffer (segment B000h).
extern VideoBuffer ColourBuffer;
extern VideoBuffer MonoBuffer;

// The BIOS data area bytes for the video mode (0040h:0049h) and the column count (0040h:004Ah).
// Rows stands for the EGA/VGA row-count byte (0040h:0084h holds rows - 1): a text mode with
// more than 25 rows is another mode to the installer.
struct BiosVideoData {
  std::uint8_t VideoMode = 3;
  std::uint8_t Columns = ScreenColumns;
  std::uint8_t Rows = ScreenRows;
};
extern BiosVideoData BiosVideo;

// The buffer the BIOS video-mode byte selects: monochrome for mode 7, colour otherwise.
VideoBuffer& ActiveVideoBuffer();

// Plain copies between a buffer and ordinary memory; offsets and counts in bytes.
void CopyFromVideo(const VideoBuffer& video, std::size_t offset, std::uint8_t* dest,
                   std::size_t count);
void CopyToVideo(VideoBuffer& video, std::size_t offset, const std::uint8_t* source,
                 std::size_t count);

// The start screen: every cell a blank in 07h.
void ClearVideo(VideoBuffer& video, std::uint8_t attr);

// Where the hardware cursor stands (0-based screen cell), for the display to show.
void SetHardwareCursor(int column, int row);
void GetHardwareCursor(int& column, int& row);
