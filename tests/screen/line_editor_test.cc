/*
 * Runs EditLine on a headless machine and checks what it leaves behind. The key handling tests
 * walk tables: each row resets the machine, queues its keys, edits one text in place, then
 * compares the text, the cursor and KeyCode. The drawing tests read the screen instead, one from a
 * hook that runs while the editor waits for a key, the other after the edit has ended. KeyCode and
 * ExtendedKey can carry a first key into the edit, and KeyCode carries the ending key out, so the
 * reset has to come before a row sets either of them.
 */
#include "screen/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_codes.h"
#include "console/text_console.h"
#include "platform/host/headless.h"
#include "platform/pc/keyboard_buffer.h"
#include "platform/pc/video_memory.h"
#include "tests/support/screen_probe.h"

namespace {

// Character 0 marks an extended key, which Scan alone then identifies: 0x4B with character 0 is
// Left, while 0x4B as a character is the letter K.
struct Key {
  std::uint8_t Character, Scan;
};
constexpr Key Enter{13, 0x1C}, Esc{27, 0x01}, Backspace{8, 0x0E}, Left{0, 0x4B}, Right{0, 0x4D},
    Home{0, 0x47}, End{0, 0x4F}, Ins{0, 0x52}, Del{0, 0x53}, CtrlEnd{0, 0x75}, F3{0, 0x3D},
    CtrlLeft{0, 0x73}, AltT{0, 0x14}, F1{0, 0x3B}, Up{0, 0x48}, F9{0, 0x43};
Key Char(char c) {
  return {static_cast<std::uint8_t>(c), 0};
}
// Takes an int so that code page bytes above 0x7F, such as 0xA0, can be written as plain numbers
// whether or not char is signed.
Key Code(int c) {
  return {static_cast<std::uint8_t>(c), 0};
}

// The field sits at window column 2, row 2 of a window whose top-left cell is screen (5, 10).
constexpr std::uint8_t FieldColumn = 2;
constexpr std::uint8_t FieldRow = 2;
// Both systems count from 1, so one is subtracted: 5 + 2 - 1 = 6, and 10 + 2 - 1 = 11 for the row.
// These must change together with the window set in Fresh.
constexpr int FieldScreenColumn = 6;
constexpr int FieldScreenRow = 11;

class LineEditorTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // SetUp runs once per test, so the table tests call this again for every row; otherwise a row
  // would start with the screen and keys of the one before.
  static void Fresh() {
    ResetHeadlessMachine();
    StartConsole();
    SetBreakCheck(false);
    SetWindow(5, 10, 78, 14);
    // An edit leaves its ending key here, and a leftover Esc would end the next edit before it
    // read a key.
    KeyCode = 0;
    ExtendedKey = false;
  }
};

struct EditCase {
  const char* Name;
  std::string Initial;
  std::uint8_t Width;
  // Has to end with Enter or Esc, since the edit goes on waiting for keys until one of them
  // arrives.
  std::vector<Key> Keys;
  std::string Result;
  int Position;  // the edit position the cursor is left on, 1-based within the field
  std::uint8_t Code = KeyEnter;
};

TEST_F(LineEditorTest, KeySequences) {
  // Thirty characters, three times the width used with it. In the last row the first key blanks
  // positions 1 to 10, then Q pushes everything right within the 30: Q, ten blanks, 19 of the
  // remaining 20 characters, and the final 3 drops out.
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  // Positions can be traced by hand. "abc" starts at 4, one past its text; Left gives 3, X and Y
  // are inserted and reach 5, the last position, where Z and then W replace in place: "abXYW". End
  // looks for the last filled position before the final one and goes one past it, so "ab   X"
  // gives 3. Trailing blanks are cut only from the cursor on, so "ab" left at position 5 returns
  // with two blanks.
  const std::vector<EditCase> cases = {
      // The first key.
      {"a first letter replaces the whole text",
       "C:\\BBS\\RA\\ZEV\\FILES",
       20,
       {Char('D'), Enter},
       "D",
       2},
      {"a first blank replaces it too", "C:\\ZEV", 10, {Char(' '), Enter}, " ", 2},
      {"an extended first key keeps the text",
       "C:\\ZEV",
       10,
       {End, Char('X'), Enter},
       "C:\\ZEVX",
       8},
      {"a first Backspace edits", "abc", 5, {Backspace, Enter}, "ab", 3},
      {"an empty field starts at position 2", "", 10, {Enter}, " ", 2},
      {"the start position counts the trimmed text", "  ab", 10, {Enter}, "  ab", 3},
      {"an all-blank field starts at position 2", "    ", 10, {Enter}, " ", 2},
      // Insertion keeps the padded length.
      {"Home then typing pushes right, losing the last character",
       "ABCDEFGHIJ",
       10,
       {Home, Char('x'), Char('y'), Enter},
       "xyABCDEFGH",
       3},
      {"typing on the last position replaces it",
       "abc",
       5,
       {Left, Char('X'), Char('Y'), Char('Z'), Char('W'), Enter},
       "abXYW",
       5},
      {"Ins pushes the last character out", "abcdef", 6, {Home, Ins, Enter}, " abcde", 1},
      {"Ins keeps the position", "abc", 6, {Left, Ins, Char('-'), Enter}, "ab- c", 4},
      // Deletion pulls a blank in.
      {"Del at the start", "abcde", 5, {Home, Del, Enter}, "bcde", 1},
      {"Del pulls the text beyond the width in",
       "abcdefghijkl",
       8,
       {Home, Del, Enter},
       "bcdefghijkl",
       1},
      // End's rule.
      {"End with the last two positions filled lands on the last",
       "abcdef",
       6,
       {End, Enter},
       "abcdef",
       6},
      {"End passes over a lone character on the last position",
       "     X",
       6,
       {End, Enter},
       "     X",
       1},
      {"End after a short text", "ab", 6, {End, Enter}, "ab", 3},
      {"End ignores the last position", "ab   X", 6, {End, Enter}, "ab   X", 3},
      {"End with only the next to last filled", "abcde", 6, {End, Enter}, "abcde", 6},
      {"Home and Left stop at 1, Right at the width",
       "abc",
       4,
       {Home, Left, Right, Right, Right, Right, Right, Enter},
       "abc",
       4},
      // Backspace at both ends.
      {"Backspace at position 1 deletes under the cursor",
       "abc",
       5,
       {Home, Backspace, Enter},
       "bc",
       1},
      {"Backspace on a filled last position deletes it",
       "abcde",
       5,
       {End, Backspace, Enter},
       "abcd",
       5},
      {"Backspace on a blank last position steps back", "abc", 4, {Backspace, Enter}, "ab", 3},
      {"Backspace in the middle", "abcd", 8, {Left, Backspace, Enter}, "abd", 3},
      // Ctrl-End clears to the width only.
      {"Ctrl-End clears from the cursor",
       "abcdef",
       8,
       {Home, Right, Right, CtrlEnd, Enter},
       "ab",
       3},
      {"Ctrl-End stops at the width",
       "abcdefghij",
       6,
       {Home, Right, CtrlEnd, Enter},
       "a     ghij",
       2},
      // The final trimming.
      {"a typed blank before the cursor stays",
       "",
       10,
       {Char('a'), Char('b'), Char('c'), Char('d'), Char(' '), Enter},
       "abcd ",
       6},
      {"blanks up to the cursor stay", "ab", 10, {End, Right, Right, Enter}, "ab  ", 5},
      // Esc.
      {"Esc keeps the old text", "C:\\ZEV", 10, {Char('x'), Char('y'), Esc}, "C:\\ZEV", 3, KeyEsc},
      {"Esc after deleting everything", "abc", 6, {Home, CtrlEnd, Esc}, "abc", 1, KeyEsc},
      // Extended keys that share codes with the ending keys.
      {"F3 and Ctrl-Left do not end the edit",
       "abc",
       5,
       {F3, CtrlLeft, Char('X'), Enter},
       "abcX",
       5},
      {"Alt-T types nothing", "abc", 5, {AltT, Enter}, "abc", 4},
      {"other extended keys are ignored", "abc", 5, {F1, Up, F9, Enter}, "abc", 4},
      // Character classes.
      {"Cyrillic letters are typed, graphics and controls are not",
       "",
       8,
       {Code(0xA0), Code(0xB0), Code(0xE5), Code(0xF0), Code(9), Code(0xAF), Code(0xE0), Code(0xDF),
        Code(0xEF), Code(31), Enter},
       "\xA0\xE5\xAF\xE0\xEF",
       6},
      // Texts longer than the field.
      {"the cursor never passes the width", alphabet, 10, {Right, Right, Enter}, alphabet, 10},
      {"the first key blanks only the width",
       alphabet,
       10,
       {Char('Q'), Enter},
       'Q' + std::string(10, ' ') + alphabet.substr(10, 19),
       2},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    // The whole sequence is queued first because EditLine does not return between keys. A refused
    // key stops the test here instead of leaving the edit without its ending key.
    for (const Key& k : c.Keys)
      ASSERT_TRUE(PushKey(k.Character, k.Scan));
    Text79 text = c.Initial;
    EditLine(FieldColumn, FieldRow, c.Width, text);
    EXPECT_EQ(text.Str(), c.Result);
    // The cursor is told in window columns: position 2 of a field at column 2 is column 3.
    EXPECT_EQ(CursorColumn(), FieldColumn + c.Position - 1);
    EXPECT_EQ(CursorRow(), FieldRow);
    EXPECT_EQ(KeyCode, c.Code);
    EXPECT_FALSE(ExtendedKey);
    // A key still queued would mean that the edit ended too early.
    EXPECT_TRUE(KeyboardEmpty());
  }
}

struct PendingCase {
  const char* Name;
  std::uint8_t Code;
  bool Extended;
  // Read after the pending key; empty for Esc, which must end the edit without touching the
  // buffer.
  std::vector<Key> Keys;
  std::string Result;
  int Position;
  std::uint8_t EndCode = KeyEnter;
};

TEST_F(LineEditorTest, AKeyLeftInKeyCodeIsTheFirstKey) {
  // A dropped Enter does not count as the first key, so the q after it still replaces "abc". Home
  // does count, and being extended it keeps the text, so x is inserted in front.
  const std::vector<PendingCase> cases = {
      {"a pending letter replaces the text", 'Z', false, {Enter}, "Z", 2},
      {"a pending Enter is dropped", KeyEnter, false, {Char('q'), Enter}, "q", 2},
      {"a pending Esc ends at once", KeyEsc, false, {}, "abc", 4, KeyEsc},
      {"a pending Home", CodeHome, true, {Char('x'), Enter}, "xabc", 2},
      {"a pending 13 is dropped even from F3", 13, true, {Enter}, "abc", 4},
      {"nothing pending", 0, false, {Char('k'), Enter}, "k", 2},
  };
  for (const PendingCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    for (const Key& k : c.Keys)
      PushKey(k.Character, k.Scan);
    // Set after Fresh, which clears both variables.
    KeyCode = c.Code;
    ExtendedKey = c.Extended;
    Text79 text = "abc";
    EditLine(FieldColumn, FieldRow, 5, text);  // no key wait hook: reading too much stalls
    EXPECT_EQ(text.Str(), c.Result);
    EXPECT_EQ(CursorColumn(), FieldColumn + c.Position - 1);
    EXPECT_EQ(KeyCode, c.EndCode);
    EXPECT_TRUE(KeyboardEmpty());
  }
}

// The field while editing: the working copy in 17h, as far as the window reaches.
TEST_F(LineEditorTest, FieldIsDrawnInLightGreyOnBlueUpToTheWindowEdge) {
  SetWindow(5, 10, 30, 14);  // the field's row runs from screen column 6 to 30
  std::string initial;
  for (int i = 0; i < 40; ++i)
    initial += static_cast<char>('a' + i % 26);
  std::vector<std::string> shown;
  std::vector<int> cursor;
  const std::vector<Key> keys = {Home, Char('#'), Enter};
  std::size_t next = 0;
  // Called when the editor wants a key and none is queued. Each call records the screen and then
  // supplies one key, so shown[n] is the field after n keys.
  Headless.OnKeyWait = [&] {
    std::string row;
    // Goes one column past the window's edge to prove that drawing stops there; this is the blank
    // appended to each expected row.
    for (int x = FieldScreenColumn; x <= 31; ++x) {
      row += ScreenChar(x, FieldScreenRow);
      if (x <= 30) {
        EXPECT_EQ(ScreenAttr(x, FieldScreenRow), 0x17) << "column " << x;
      }
    }
    EXPECT_EQ(ScreenAttr(31, FieldScreenRow), 0x07);
    shown.push_back(row);
    cursor.push_back(Console.CursorColumn + 1);
    PushKey(keys[next].Character, keys[next].Scan);
    ++next;
  };
  Text79 text = initial;
  // Width 10 limits the cursor, not the drawing: the 40 character text fills all 25 cells from
  // column 6 to 30.
  EditLine(FieldColumn, FieldRow, 10, text);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], initial.substr(0, 25) + " ");
  EXPECT_EQ(shown[1], initial.substr(0, 25) + " ");
  // The inserted character takes one of the 25 visible cells, leaving 24 for the old text.
  EXPECT_EQ(shown[2], '#' + initial.substr(0, 24) + " ");
  // Position 10 at first (the text fills the field), then 1, then 2.
  EXPECT_EQ(cursor, (std::vector<int>{15, 6, 7}));
}

struct FinishCase {
  const char* Name;
  std::vector<Key> Keys;
  std::string Shown;  // what stands in the field afterwards
};

// At the end the field is redrawn, all of its padded length, in the colour found under it.
TEST_F(LineEditorTest, FinishRedrawsTheFieldInTheSavedAttribute) {
  const std::vector<FinishCase> cases = {
      {"Enter", {Home, Char('x'), Enter}, "xC:\\ZEV"},
      {"Esc after edits shows the old text", {Char('x'), Char('y'), Del, Esc}, "C:\\ZEV"},
  };
  for (const FinishCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    const int width = 12;
    // Only the field's first cell gets 0x4E. Finding that colour across all 12 cells afterwards
    // shows that it was taken from the first cell and not cell by cell.
    for (int x = 1; x <= 80; ++x) {
      // Two bytes per cell, character then attribute: column 6 of row 11 is at (10 * 80 + 5) * 2 =
      // 1610, its colour at 1611.
      ColourBuffer.Set(((FieldScreenRow - 1) * 80 + x - 1) * 2, '.');
      ColourBuffer.Set(((FieldScreenRow - 1) * 80 + x - 1) * 2 + 1,
                       static_cast<std::uint8_t>(x == FieldScreenColumn ? 0x4E : 0x25));
    }
    for (const Key& k : c.Keys)
      PushKey(k.Character, k.Scan);
    Text79 text = "C:\\ZEV";
    EditLine(FieldColumn, FieldRow, width, text);
    const std::string expected = c.Shown + std::string(width - c.Shown.size(), ' ');
    EXPECT_EQ(ScreenText(FieldScreenColumn, FieldScreenRow, width), expected);
    for (int i = 0; i < width; ++i) {
      EXPECT_EQ(ScreenAttr(FieldScreenColumn + i, FieldScreenRow), 0x4E) << "field cell " << i;
    }
    // The neighbours on both sides, columns 18 and 5, must keep their paint, so the redraw covers
    // exactly the width.
    EXPECT_EQ(ScreenChar(FieldScreenColumn + width, FieldScreenRow), '.');
    EXPECT_EQ(ScreenAttr(FieldScreenColumn + width, FieldScreenRow), 0x25);
    EXPECT_EQ(ScreenAttr(FieldScreenColumn - 1, FieldScreenRow), 0x25);
  }
}

}  // namespace
