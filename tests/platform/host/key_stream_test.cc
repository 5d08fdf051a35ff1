#include "platform/host/key_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "tests/platform/host/key_table_fixture.h"
#include "tests/support/keypad_keys.h"
#include "tests/support/terminal_key_forms.h"

namespace {

// Keys as the tests write them: "CC SS" for each word, blank-separated.
std::string Words(const std::deque<std::uint16_t>& keys) {
  std::string text;
  for (const std::uint16_t word : keys) {
    char one[8];
    std::snprintf(one, sizeof one, "%02X %02X", word & 0xFF, word >> 8);
    if (!text.empty()) text += ' ';
    text += one;
  }
  return text;
}

const KeyTable& Xterm() {
  static const KeyTable table = KeyTableFor("xterm-256color");
  return table;
}

// The chunks arrive one after another, each taken as far as it goes; then the terminal goes
// quiet and what is held is decided.
std::string Decode(const std::vector<std::string>& chunks, KeyStream& stream,
                   const KeyTable& table = Xterm()) {
  std::deque<std::uint16_t> keys;
  for (const std::string& chunk : chunks) {
    stream.Bytes += chunk;
    DecodeKeyStream(stream, table, false, keys);
  }
  DecodeKeyStream(stream, table, true, keys);
  EXPECT_EQ(HeldInStream(stream), KeyStreamHold::Nothing);
  return Words(keys);
}

std::string Decode(const std::vector<std::string>& chunks) {
  KeyStream stream;
  return Decode(chunks, stream);
}

struct StreamCase {
  const char* Name;
  std::vector<std::string> Chunks;
  const char* Keys;
};

void ExpectStreams(const std::vector<StreamCase>& cases) {
  for (const StreamCase& c : cases) {
    EXPECT_EQ(Decode(c.Chunks), c.Keys) << c.Name;
  }
}

// On a PC with Num Lock on, the keypad gives its digits and signs, each with the keypad key's
// scan code. Terminals in application keypad mode send them as SS3 sequences, which some
// terminal descriptions name as the keypad's corner keys.
TEST(KeyStream, TheKeypadInApplicationModeGivesItsDigitsAndSignsUnderEveryTerminalType) {
  for (const char* type : KeypadTerminalTypes) {
    const KeyTable table = KeyTableFor(type);
    for (const KeypadKey& key : KeypadKeys) {
      KeyStream stream;
      EXPECT_EQ(Decode({key.Bytes}, stream, table), key.Pair)
          << "keypad " << key.Name << " under " << type;
    }
  }
}

TEST(KeyStream, AnEscapeSequenceNoKeyHasIsDroppedWhole) {
  ExpectStreams({
      {"unknown SS3", {"\x1bOz", "a"}, "61 1E"},
      {"unknown SS3 with a parameter", {"\x1bO9z", "a"}, "61 1E"},
      {"unknown CSI", {"\x1b[99~", "a"}, "61 1E"},
      {"unknown CSI with modifiers", {"\x1b[1;9Z", "a"}, "61 1E"},
      {"unknown CSI in one burst with keys",
       {"x\x1b[57;8u"
        "y"},
       "78 2D 79 15"},
      {"a device-attributes answer nobody asked for", {"\x1b[?62;22c", "a"}, "61 1E"},
      {"a colour answer", {"\x1b]11;rgb:0000/0000/0000\x07", "a"}, "61 1E"},
      {"a control string ended by ST", {"\x1bP1$r0m\x1b\\", "a"}, "61 1E"},
      {"a sequence broken by a control character", {"\x1b[1;\r"}, "0D 1C"},
      {"a sequence broken by another", {"\x1b[1\x1bOP"}, "00 3B"},
      {"the start of a sequence that never ends", {"\x1b[12;"}, ""},
      // Mouse reports a program from the shell left switched on: the old form's three bytes
      // are part of it, whatever they are, in one read or split.
      {"a mouse click, the oldest form", {"\x1b[M !!", "a"}, "61 1E"},
      {"a mouse click split after every byte", {"\x1b[", "M", " ", "q", "Q", "a"}, "61 1E"},
      {"a mouse report whose bytes look like keys", {"\x1b[M#\x1b[", "a"}, "61 1E"},
      {"a mouse click, SGR form", {"\x1b[<0;12;5M\x1b[<0;12;5m", "a"}, "61 1E"},
      {"a mouse click, urxvt form", {"\x1b[32;12;5M", "a"}, "61 1E"},
  });
  // A string too long to hold that never ends, its last byte an Esc: dropped with it, as a
  // shorter one is, in one read or in two; and a key after it still comes.
  const std::string overlong = "\x1bP" + std::string(2000, 'x');
  ExpectStreams({
      {"a short string ending in Esc that never ends", {"\x1bPxx\x1b"}, ""},
      {"an overlong one, in one read", {overlong + "\x1b"}, ""},
      {"the same in two reads", {overlong, "\x1b"}, ""},
      {"and a key after its end", {overlong + "\x1b\\a"}, "61 1E"},
  });
}

TEST(KeyStream, EscBeforeAKeyIsAltAndEscAloneIsTheEscKey) {
  ExpectStreams({
      {"Alt-O", {"\x1bo"}, "00 18"},
      {"Alt-Shift-O, nothing after it", {"\x1bO"}, "00 18"},
      {"Alt-O right after a keypad key", {"\x1bOp\x1bo"}, "30 52 00 18"},
      {"Alt-O right after a keypad key, apart", {"\x1bOp", "\x1bo"}, "30 52 00 18"},
      {"Alt-Z", {"\x1bz"}, "00 2C"},
      {"Esc alone", {"\x1b"}, "1B 01"},
      {"Esc twice", {"\x1b\x1b"}, "1B 01 1B 01"},
      {"Esc and a bracket, nothing after them", {"\x1b["}, "1B 01 5B 1A"},
      {"Alt-F3 as an extra Esc", {"\x1b\x1bOR"}, "00 6A"},
      {"Alt-Left as an extra Esc", {"\x1b\x1b[D"}, "00 9B"},
      {"Esc and Ctrl-Left, which has no Alt form", {"\x1b\x1b[1;5D"}, "1B 01 00 73"},
      {"Esc and a Cyrillic letter", {"\x1b\xD0\xB4"}, "1B 01 A4 00"},
  });
}

TEST(KeyStream, KeysSplitAcrossReadsArriveWhole) {
  ExpectStreams({
      {"Up in two pieces", {"\x1b", "OA"}, "00 48"},
      {"Ctrl-Left in three", {"\x1b[", "1;", "5D"}, "00 73"},
      {"keypad 7 in two", {"\x1bO", "w"}, "37 47"},
      {"a Cyrillic letter in two", {"\xD0", "\xB4"}, "A4 00"},
      {"a broken UTF-8 sequence",
       {"\xD0"
        "a"},
       "61 1E"},
      {"a lone continuation byte",
       {"\xB4"
        "a"},
       "61 1E"},
  });
}

// While a question is open, a cursor report is its answer even where it looks like a key; the
// device-attributes answer after it closes the question.
TEST(KeyStream, AnswersToOurQuestionsNeverBecomeKeys) {
  KeyStream stream;
  const unsigned question = AskedTerminal(stream);
  EXPECT_EQ(Decode({"ab", "\x1b[1;5R", "c", "\x1b[?1;2c", "d"}, stream), "61 1E 62 30 63 2E 64 20");
  EXPECT_TRUE(QuestionAnswered(stream, question));
  ASSERT_TRUE(stream.CursorReported);
  EXPECT_EQ(stream.CursorRow, 1);
  EXPECT_EQ(stream.CursorColumn, 5);
  // Asked nothing: the same bytes are Ctrl-F3.
  EXPECT_EQ(Decode({"\x1b[1;5R"}, stream), "00 60");
}

TEST(KeyStream, ALateAnswerIsTakenOutWheneverItComes) {
  KeyStream stream;
  const unsigned first = AskedTerminal(stream);  // a terminal slow to answer
  EXPECT_EQ(Decode({"x"}, stream), "78 2D");
  const unsigned second = AskedTerminal(stream);
  EXPECT_FALSE(QuestionAnswered(stream, first));
  // The first question's answers, then the second's: only the second report is ours to use.
  EXPECT_EQ(Decode({"\x1b[3;7R\x1b[?1;2c", "y", "\x1b[9;1R", "\x1b[?1;2c"}, stream), "79 15");
  EXPECT_TRUE(QuestionAnswered(stream, second));
  ASSERT_TRUE(stream.CursorReported);
  EXPECT_EQ(stream.CursorRow, 9);
  EXPECT_EQ(stream.CursorColumn, 1);
}

// A slow line may hold the rest of a sequence back for longer than a person takes between Esc
// and a key: once Esc has a byte behind it that may begin a sequence, it waits as a sequence.
TEST(KeyStream, OnlyALoneEscWaitsTheShortWhileOfTheEscKey) {
  const struct {
    const char* Bytes;
    KeyStreamHold Hold;
  } cases[] = {
      {"", KeyStreamHold::Nothing},          {"\x1b", KeyStreamHold::Escape},
      {"\x1b[", KeyStreamHold::Sequence},    {"\x1bO", KeyStreamHold::Sequence},
      {"\x1b[1;", KeyStreamHold::Sequence},  {"\x1b]11;", KeyStreamHold::Sequence},
      {"\x1b\x1b", KeyStreamHold::Sequence}, {"\xD0", KeyStreamHold::Sequence},
  };
  for (const auto& c : cases) {
    KeyStream stream;
    std::deque<std::uint16_t> keys;
    stream.Bytes = c.Bytes;
    DecodeKeyStream(stream, Xterm(), false, keys);
    EXPECT_EQ(HeldInStream(stream), c.Hold)
        << Words(keys) << " for " << ::testing::PrintToString(std::string(c.Bytes));
    EXPECT_TRUE(keys.empty()) << ::testing::PrintToString(std::string(c.Bytes));
  }
}

// Every key of README's table as each named terminal sends it, whole and split after every
// byte but the first (a lone Esc is the Esc key after its short wait): each split holds what
// came as a sequence, which waits the long while, and the key arrives whole and alone.
TEST(KeyStream, EveryKeyAsEachTerminalSendsItArrivesWholeHoweverItIsSplit) {
  for (const TerminalKeyForms& terminal : terminal_key_forms::All()) {
    const KeyTable table = KeyTableFor(terminal.Type);
    for (const KeyForm& key : terminal.Keys) {
      const std::string what = std::string(key.Key) + " from " + terminal.Name;
      KeyStream whole;
      EXPECT_EQ(Decode({key.Bytes}, whole, table), key.Pair) << what;
      if (key.Bytes.size() < 3) continue;
      KeyStream split;
      std::deque<std::uint16_t> keys;
      split.Bytes = key.Bytes.substr(0, 2);
      for (std::size_t at = 2;; ++at) {
        DecodeKeyStream(split, table, false, keys);
        if (at == key.Bytes.size()) break;
        EXPECT_EQ(HeldInStream(split), KeyStreamHold::Sequence) << what << " split after " << at;
        split.Bytes += key.Bytes[at];
      }
      DecodeKeyStream(split, table, true, keys);
      EXPECT_EQ(Words(keys), key.Pair) << what << " split after every byte";
    }
  }
}

// A control string that never ends, or a sequence far longer than any real one, as a broken or
// hostile line may send it: dropped whole, in a bounded buffer, and what follows its end is
// decoded. (Timed in bench/key_decode_bench.cc.)
TEST(KeyStream, ASequenceLongerThanAnyRealOneIsDroppedWithinABoundedBuffer) {
  struct Case {
    const char* Name;
    std::string Bytes;
    const char* Keys;
  };
  const auto cases = [](std::size_t length) {
    const std::string body(length, 'x');
    const std::string digits(length, '1');
    return std::vector<Case>{
        {"OSC ended by BEL", "\x1b]11;" + body + "\x07" + "a", "61 1E"},
        {"OSC ended by ST", "\x1b]11;" + body + "\x1b\\" + "a", "61 1E"},
        {"DCS ended by an Esc that begins a key", "\x1bP" + body + "\x1bOP", "00 3B"},
        {"CSI with endless parameters", "\x1b[" + digits + "~a", "61 1E"},
        {"CSI broken by a key after its parameters", "\x1b[" + digits + "\ra", "0D 1C 61 1E"},
    };
  };
  // Megabytes in the reads the terminal layer makes, and a few kilobytes byte by byte.
  for (const std::size_t readSize : {std::size_t{4096}, std::size_t{1000}, std::size_t{1}}) {
    for (const Case& c : cases(readSize == 1 ? 3 * LongestSequence : 3 * 1024 * 1024)) {
      KeyStream stream;
      std::deque<std::uint16_t> keys;
      std::size_t most = 0;
      for (std::size_t at = 0; at < c.Bytes.size(); at += readSize) {
        stream.Bytes.append(c.Bytes, at, readSize);
        DecodeKeyStream(stream, Xterm(), false, keys);
        most = std::max(most, stream.Bytes.size());
      }
      DecodeKeyStream(stream, Xterm(), true, keys);
      EXPECT_EQ(Words(keys), c.Keys) << c.Name << ", reads of " << readSize;
      EXPECT_LE(most, LongestSequence + readSize + 4096) << c.Name << ", reads of " << readSize;
    }
  }
}

// When the terminal goes quiet inside a dropped string, what comes after the pause is keys again,
// as after the start of a short sequence that never ended.
TEST(KeyStream, ADroppedStringEndsWhenTheTerminalGoesQuiet) {
  KeyStream stream;
  std::deque<std::uint16_t> keys;
  stream.Bytes = "\x1b]" + std::string(2 * LongestSequence, 'x');
  DecodeKeyStream(stream, Xterm(), false, keys);
  EXPECT_EQ(HeldInStream(stream), KeyStreamHold::Sequence);
  DecodeKeyStream(stream, Xterm(), true, keys);
  EXPECT_EQ(HeldInStream(stream), KeyStreamHold::Nothing);
  stream.Bytes += "ab";
  DecodeKeyStream(stream, Xterm(), false, keys);
  EXPECT_EQ(Words(keys), "61 1E 62 30");
}

TEST(KeyStream, APasteOfFourKibibytesGivesEveryKeyInOrder) {
  std::string paste;
  std::string expected;
  for (int i = 0; i < 4096; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    paste += c;
  }
  KeyStream stream;
  std::deque<std::uint16_t> keys;
  stream.Bytes = paste;
  DecodeKeyStream(stream, Xterm(), false, keys);
  ASSERT_EQ(keys.size(), paste.size());
  for (std::size_t i = 0; i < paste.size(); ++i) {
    ASSERT_EQ(keys[i] & 0xFF, static_cast<unsigned char>(paste[i])) << "key " << i;
  }
}

}  // namespace
