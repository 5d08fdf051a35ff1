// The running text line, stepped by calling the tick by hand.
//
// The ticker's position lives inside it and carries over from test to test, so the stepping
// tests first tick until the end mark reaches the left edge: from there on the ticker is in a
// known state (the rest, then a start from index 1) whatever ran before.
#include "screen/marquee.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/headless.h"
#include "platform/pc/timer_tick.h"
#include "platform/pc/video_memory.h"
#include "screen/marquee_text.h"

namespace {

constexpr std::size_t RowOffset = 9 * RowBytes;  // screen row 10
constexpr int LongestWaitForEndMark = 1321 * 4 + 36;

int ForeignTicks = 0;
void CountingHandler() {
  ++ForeignTicks;
}
void OtherHandler() {}

// Marks row 10 so that a tick that writes it shows.
void MarkRow() {
  for (std::size_t cell = 0; cell < ScreenColumns; ++cell) {
    ColourBuffer.Set(RowOffset + cell * 2, '#');
    ColourBuffer.Set(RowOffset + cell * 2 + 1, 0x47);
  }
}

bool RowIsMarked() {
  for (std::size_t cell = 0; cell < ScreenColumns; ++cell) {
    if (ColourBuffer.Get(RowOffset + cell * 2) != '#') return false;
    if (ColourBuffer.Get(RowOffset + cell * 2 + 1) != 0x47) return false;
  }
  return true;
}

// Empty when row 10 shows the 80 bytes of the block from index first, all in 1Eh.
std::string RowDiffersFromBlock(std::size_t first) {
  for (std::size_t cell = 0; cell < ScreenColumns; ++cell) {
    const std::uint8_t got = ColourBuffer.Get(RowOffset + cell * 2);
    if (got != MarqueeText[first + cell]) {
      return "cell " + std::to_string(cell + 1) + " holds " + std::to_string(got) +
             ", block index " + std::to_string(first + cell) + " is " +
             std::to_string(MarqueeText[first + cell]);
    }
    if (ColourBuffer.Get(RowOffset + cell * 2 + 1) != 0x1E) {
      return "cell " + std::to_string(cell + 1) + " not in 1Eh";
    }
  }
  return "";
}

bool ScreenRowIsBlank() {
  for (std::size_t cell = 0; cell < ScreenColumns; ++cell) {
    if (ColourBuffer.Get(RowOffset + cell * 2) != ' ') return false;
  }
  return true;
}

// Ticks one at a time until the tick that puts the end mark into the first cell.
bool TickUntilEndMarkAtLeftEdge() {
  for (int tick = 0; tick < LongestWaitForEndMark; ++tick) {
    MarkRow();
    RunTick();
    if (!RowIsMarked() && ColourBuffer.Get(RowOffset) == 0) return true;
  }
  return false;
}

// Runs count ticks and tells whether any of them wrote row 10.
bool AnyTickWrites(int count) {
  for (int i = 0; i < count; ++i) {
    MarkRow();
    RunTick();
    if (!RowIsMarked()) return true;
  }
  return false;
}

class MarqueeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadlessMachine();
    ForeignTicks = 0;
  }
  void TearDown() override { UnhookMarquee(); }
};

TEST_F(MarqueeTest, UnhookWithoutHookLeavesTheVector) {
  SetTickVector(OtherHandler);
  UnhookMarquee();
  EXPECT_EQ(GetTickVector(), &OtherHandler);
}

TEST_F(MarqueeTest, HookTakesTheVectorAndUnhookGivesItBackOnce) {
  SetTickVector(CountingHandler);
  HookMarquee();
  EXPECT_EQ(GetTickVector(), &MarqueeTick);
  UnhookMarquee();
  EXPECT_EQ(GetTickVector(), &CountingHandler);
  // A second unhook has nothing left to put back.
  SetTickVector(OtherHandler);
  UnhookMarquee();
  EXPECT_EQ(GetTickVector(), &OtherHandler);
}

TEST_F(MarqueeTest, EveryTickChainsToTheReplacedHandler) {
  SetTickVector(CountingHandler);
  HookMarquee();
  // Steps, ticks between them and the rest alike.
  const int ticks = 4 * 1321 + 36 + 40;
  for (int i = 0; i < ticks; ++i)
    RunTick();
  EXPECT_EQ(ForeignTicks, ticks);
  UnhookMarquee();
  RunTick();
  EXPECT_EQ(ForeignTicks, ticks + 1);  // the old handler alone now
}

TEST_F(MarqueeTest, EndMarkStepShowsNulThenBlanksAndRests) {
  HookMarquee();
  ASSERT_TRUE(TickUntilEndMarkAtLeftEdge());
  EXPECT_EQ(RowDiffersFromBlock(1321), "");
  EXPECT_EQ(ColourBuffer.Get(RowOffset), 0);
  for (std::size_t cell = 1; cell < ScreenColumns; ++cell) {
    EXPECT_EQ(ColourBuffer.Get(RowOffset + cell * 2), ' ') << "cell " << cell + 1;
  }
  // The rest: 35 silent ticks, then the 36th starts again from index 1.
  EXPECT_FALSE(AnyTickWrites(35));
  MarkRow();
  RunTick();
  EXPECT_EQ(RowDiffersFromBlock(1), "");
}

// A whole cycle from the restart: one step every fourth tick, nothing in between, blanks for
// nine steps, the first character at the right edge on the tenth, the end mark at step 1321.
TEST_F(MarqueeTest, StepsThroughTheWholeBlockOneCellEveryFourTicks) {
  HookMarquee();
  ASSERT_TRUE(TickUntilEndMarkAtLeftEdge());
  ASSERT_FALSE(AnyTickWrites(35));
  MarkRow();
  RunTick();
  ASSERT_EQ(RowDiffersFromBlock(1), "");
  for (std::size_t step = 2; step <= 1321; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    ASSERT_FALSE(AnyTickWrites(3));
    MarkRow();
    RunTick();
    ASSERT_EQ(RowDiffersFromBlock(step), "");
    const bool blankRow = ScreenRowIsBlank();
    if (step <= 9) {
      ASSERT_TRUE(blankRow);
    } else if (step == 10) {
      ASSERT_EQ(ColourBuffer.Get(RowOffset + 79 * 2), 'W');  // "Well-well!" enters
    }
  }
  EXPECT_EQ(ColourBuffer.Get(RowOffset), 0);
}

TEST_F(MarqueeTest, TouchesNothingButRowTen) {
  for (std::size_t at = 0; at < ScreenBytes; ++at) {
    ColourBuffer.Set(at, static_cast<std::uint8_t>(at * 7 + 3));
  }
  HookMarquee();
  for (int i = 0; i < 4 * 1321 + 36 + 40; ++i)
    RunTick();
  for (std::size_t at = 0; at < ScreenBytes; ++at) {
    if (at >= RowOffset && at < RowOffset + RowBytes) continue;
    ASSERT_EQ(ColourBuffer.Get(at), static_cast<std::uint8_t>(at * 7 + 3)) << "byte " << at;
  }
  for (std::size_t at = 0; at < ScreenBytes; ++at) {
    if (MonoBuffer.Get(at) != (at % 2 == 0 ? ' ' : 0x07)) {
      ADD_FAILURE() << "monochrome byte " << at << " changed";
      break;
    }
  }
}

}  // namespace
