#include "screen/marquee.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/pc/timer_tick.h"
#include "platform/pc/video_memory.h"
#include "screen/marquee_text.h"

namespace {

constexpr std::size_t TickerOffset = 0x05A0;  // row 10 of the colour buffer
constexpr std::uint8_t TickerAttr = 0x1E;     // yellow on blue
constexpr std::uint8_t TicksPerStep = 4;
constexpr std::uint8_t RestTicks = 36;

// Only the tick touches these two.
std::uint16_t MarqueePos = 0;
std::uint8_t MarqueeCountdown = TicksPerStep;
// Written on the main thread, read by the tick thread.
std::atomic<TickHandler> PreviousTickHandler{nullptr};

void ChainTick() {
  const TickHandler previous = PreviousTickHandler.load(std::memory_order_acquire);
  if (previous != nullptr) previous();
}

}  // namespace

void HookMarquee() {
  PreviousTickHandler.store(GetTickVector(), std::memory_order_release);
  SetTickVector(MarqueeTick);
}

void UnhookMarquee() {
  const TickHandler previous = PreviousTickHandler.exchange(nullptr, std::memory_order_acq_rel);
  if (previous != nullptr) SetTickVector(previous);
}

void MarqueeTick() {
  if (--MarqueeCountdown != 0) {
    ChainTick();
    return;
  }
  MarqueeCountdown = TicksPerStep;
  const std::uint16_t first = ++MarqueePos;
  if (MarqueeText[first] == 0) {
    // The end mark has reached the left edge: rest, then start over from index 1.
    MarqueePos = 0;
    MarqueeCountdown = RestTicks;
  }
  for (std::size_t cell = 0; cell < ScreenColumns; ++cell) {
    ColourBuffer.Set(TickerOffset + cell * 2, MarqueeText[first + cell]);
    ColourBuffer.Set(TickerOffset + cell * 2 + 1, TickerAttr);
  }
  ChainTick();
}
