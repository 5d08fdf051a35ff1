/*
 * Checks the 25-byte directory record and the packed DOS date in it, in both directions. One real
 * record serves as the fixed point: decoding must give its known fields, and encoding those fields
 * must give its bytes again. Around it, the tests go to the limits: signed numbers, name lengths
 * the field can't hold, and dates outside the packed range.
 */
#include "packet/packet_entry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

// The first record of the shipped packet.
constexpr PacketRecordBytes WorkedExample = {0x07, 0x42, 0x44, 0x4C, 0x2E, 0x5A, 0x45, 0x56, 0x00,
                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5A,
                                             0x01, 0x00, 0x00, 0x14, 0x78, 0x76, 0x19};

// The record is a length byte, twelve bytes of name, then offset, size and stamp of four bytes
// each. The size bytes 5A 01 00 00 read as 0x15A, which is 346.
TEST(PacketEntry, DecodesTheWorkedExample) {
  const PacketEntry entry = DecodePacketEntry(WorkedExample);
  EXPECT_EQ(entry.NameLength, 7);
  EXPECT_EQ(EntryName(entry), "BDL.ZEV");
  EXPECT_EQ(entry.Offset, 0);
  EXPECT_EQ(entry.Size, 346);
  const DosDateTime when = UnpackDosStamp(entry.Stamp);
  EXPECT_EQ(when.Year, 1992);
  EXPECT_EQ(when.Month, 11);
  EXPECT_EQ(when.Day, 22);
  EXPECT_EQ(when.Hour, 15);
  EXPECT_EQ(when.Minute, 0);
  EXPECT_EQ(when.Second, 40);
}

TEST(PacketEntry, EncodesBackToTheSameBytes) {
  EXPECT_EQ(EncodePacketEntry(DecodePacketEntry(WorkedExample)), WorkedExample);

  // Offset and the minute are left unset here, so the match also depends on their defaults being
  // zero.
  PacketEntry entry;
  SetEntryName(entry, "BDL.ZEV");
  entry.Size = 346;
  DosDateTime when;
  when.Year = 1992;
  when.Month = 11;
  when.Day = 22;
  when.Hour = 15;
  when.Second = 40;
  ASSERT_TRUE(PackDosStamp(when, entry.Stamp));
  EXPECT_EQ(EncodePacketEntry(entry), WorkedExample);
}

TEST(PacketEntry, NumbersAreSignedLittleEndian) {
  struct Case {
    std::array<std::uint8_t, 4> Bytes;
    std::int32_t Value;
  };
  // The lowest value is written as a subtraction because 2147483648 doesn't fit an int, so
  // negating it directly would not be an int expression.
  const Case cases[] = {
      {{0x01, 0x00, 0x00, 0x00}, 1},          {{0x00, 0x01, 0x00, 0x00}, 256},
      {{0x78, 0x56, 0x34, 0x12}, 0x12345678}, {{0xFF, 0xFF, 0xFF, 0x7F}, 2147483647},
      {{0xFF, 0xFF, 0xFF, 0xFF}, -1},         {{0x00, 0x00, 0x00, 0x80}, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    PacketRecordBytes bytes = WorkedExample;
    // The offset starts at 13, after the length byte and twelve name bytes, and the size four
    // bytes later. Using the same bytes in both shows that the two fields are decoded alike.
    std::copy(c.Bytes.begin(), c.Bytes.end(), bytes.begin() + 13);  // Offset
    std::copy(c.Bytes.begin(), c.Bytes.end(), bytes.begin() + 17);  // Size
    const PacketEntry entry = DecodePacketEntry(bytes);
    EXPECT_EQ(entry.Offset, c.Value);
    EXPECT_EQ(entry.Size, c.Value);
    EXPECT_EQ(EncodePacketEntry(entry), bytes);
  }
}

// A length byte above twelve is kept as read, so a damage check can still see it, but the name
// stops at the end of its field. Lengths 13 and 255 therefore both give the full twelve
// characters.
TEST(PacketEntry, NameIsAsLongAsItsLengthByteAtMostTwelve) {
  PacketRecordBytes bytes{};
  const std::string field = "ABCDEFGH.IJK";
  std::copy(field.begin(), field.end(), bytes.begin() + 1);
  const struct {
    std::uint8_t Length;
    std::string Name;
  } cases[] = {{0, ""},
               {1, "A"},
               {8, "ABCDEFGH"},
               {12, "ABCDEFGH.IJK"},
               {13, "ABCDEFGH.IJK"},
               {255, "ABCDEFGH.IJK"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Length));
    bytes[0] = c.Length;
    const PacketEntry entry = DecodePacketEntry(bytes);
    EXPECT_EQ(entry.NameLength, c.Length);  // the damage stays visible
    EXPECT_EQ(EntryName(entry), c.Name);
  }
}

TEST(PacketEntry, SetEntryNameCutsAtTwelveAndClearsTheRest) {
  PacketEntry entry;
  SetEntryName(entry, "LONGER.NAMES");
  // A short name over a long one: without clearing, the rest of LONGER.NAMES would stay in the
  // field and get encoded into the record.
  SetEntryName(entry, "A.B");
  EXPECT_EQ(entry.NameLength, 3);
  EXPECT_EQ(EntryName(entry), "A.B");
  for (std::size_t i = 3; i < entry.Name.size(); ++i)
    EXPECT_EQ(entry.Name[i], '\0') << i;
  // Thirteen characters, so the last one is dropped and the length becomes 12, not 13.
  SetEntryName(entry, "THIRTEEN.CHAR");
  EXPECT_EQ(entry.NameLength, 12);
  EXPECT_EQ(EntryName(entry), "THIRTEEN.CHA");
}

TEST(DosStamp, PacksAndUnpacksEveryField) {
  // The earliest and latest dates that fit, a leap day and ordinary values. All seconds are even,
  // since odd ones would not come back the same.
  const DosDateTime cases[] = {
      {1980, 1, 1, 0, 0, 0},     {2107, 12, 31, 23, 59, 58}, {1993, 2, 14, 2, 10, 0},
      {2000, 2, 29, 12, 30, 30}, {1992, 11, 22, 15, 0, 40},
  };
  for (const DosDateTime& when : cases) {
    SCOPED_TRACE(std::to_string(when.Year) + "-" + std::to_string(when.Month) + "-" +
                 std::to_string(when.Day));
    std::uint32_t stamp = 0;
    ASSERT_TRUE(PackDosStamp(when, stamp));
    const DosDateTime back = UnpackDosStamp(stamp);
    EXPECT_EQ(back.Year, when.Year);
    EXPECT_EQ(back.Month, when.Month);
    EXPECT_EQ(back.Day, when.Day);
    EXPECT_EQ(back.Hour, when.Hour);
    EXPECT_EQ(back.Minute, when.Minute);
    EXPECT_EQ(back.Second, when.Second);
  }
}

// 31 is halved to 15 on packing and doubled to 30 on reading.
TEST(DosStamp, OddSecondsReadBackOneLower) {
  std::uint32_t stamp = 0;
  ASSERT_TRUE(PackDosStamp({1993, 1, 17, 16, 22, 31}, stamp));
  EXPECT_EQ(UnpackDosStamp(stamp).Second, 30);
}

// Each case steps just outside one field's range, such as month 0 or 13. Second 60 is refused as
// well, although its half, 30, would fit the five bits.
TEST(DosStamp, RefusesWhatThePackedFormCannotHold) {
  const DosDateTime cases[] = {
      {1979, 12, 31, 23, 59, 58}, {2108, 1, 1, 0, 0, 0},  {1990, 0, 1, 0, 0, 0},
      {1990, 13, 1, 0, 0, 0},     {1990, 1, 0, 0, 0, 0},  {1990, 1, 32, 0, 0, 0},
      {1990, 1, 1, 24, 0, 0},     {1990, 1, 1, 0, 60, 0}, {1990, 1, 1, 0, 0, 60},
  };
  for (const DosDateTime& when : cases) {
    SCOPED_TRACE(std::to_string(when.Year) + "-" + std::to_string(when.Month) + "-" +
                 std::to_string(when.Day) + " " + std::to_string(when.Hour) + ":" +
                 std::to_string(when.Minute) + ":" + std::to_string(when.Second));
    // A recognizable value put in beforehand shows that a refusal leaves the caller's stamp
    // untouched.
    std::uint32_t stamp = 0x12345678;
    EXPECT_FALSE(PackDosStamp(when, stamp));
    EXPECT_EQ(stamp, 0x12345678u);
  }
}

}  // namespace
