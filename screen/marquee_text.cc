// The text of the running text line.
//
// The text is written below as UTF-8 string literals, so that it stays
// readable in the source, and is converted to code page 866 while compiling.
// The converter knows ASCII and the Cyrillic letters А to я, Ё and ё; any
// other character, and any broken UTF-8, stops the compilation.

#include "screen/marquee_text.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace {

// ---------------------------------------------------------------------------
// UTF-8 to code page 866, at compile time
// ---------------------------------------------------------------------------

// Deliberately not constexpr: reaching a call of one of these functions while
// the block is built makes the constant evaluation fail, and the compiler
// names the function in its diagnostic.
void InvalidUtf8InMarqueeText() {}
void CharacterNotInCodePage866() {}
void MarqueeTextTooLong() {}

struct DecodedCodePoint {
  char32_t CodePoint;
  std::size_t Length;  // bytes of UTF-8 it took
};

consteval unsigned char ByteAt(std::u8string_view text, std::size_t at) {
  if (at >= text.size()) {
    InvalidUtf8InMarqueeText();  // sequence cut short by the end of the text
  }
  return static_cast<unsigned char>(text[at]);
}

// Decodes the UTF-8 sequence that starts at byte `at` of the text.
consteval DecodedCodePoint DecodeUtf8(std::u8string_view text, std::size_t at) {
  const unsigned char lead = ByteAt(text, at);
  std::size_t length = 0;
  char32_t codePoint = 0;
  char32_t smallest = 0;  // the smallest code point that needs this length
  if (lead < 0x80) {
    return {lead, 1};
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    codePoint = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    codePoint = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    codePoint = lead & 0x07;
    smallest = 0x10000;
  } else {
    InvalidUtf8InMarqueeText();  // a continuation byte or 0xF8 to 0xFF
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = ByteAt(text, at + i);
    if ((next & 0xC0) != 0x80) {
      InvalidUtf8InMarqueeText();  // not a continuation byte
    }
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  if (codePoint < smallest || codePoint > 0x10FFFF ||
      (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    InvalidUtf8InMarqueeText();  // overlong form, surrogate or out of range
  }
  return {codePoint, length};
}

// The code page 866 byte of a code point: ASCII stays, the Cyrillic letters
// are mapped; nothing else is accepted, the NUL included (it is the end mark
// of the block and is put there by the builder alone).
consteval unsigned char Cp866FromCodePoint(char32_t codePoint) {
  if (codePoint >= 0x01 && codePoint <= 0x7F) {
    return static_cast<unsigned char>(codePoint);
  }
  if (codePoint >= U'\u0410' && codePoint <= U'\u042F') {  // А to Я
    return static_cast<unsigned char>(0x80 + (codePoint - U'\u0410'));
  }
  if (codePoint >= U'\u0430' && codePoint <= U'\u043F') {  // а to п
    return static_cast<unsigned char>(0xA0 + (codePoint - U'\u0430'));
  }
  if (codePoint >= U'\u0440' && codePoint <= U'\u044F') {  // р to я
    return static_cast<unsigned char>(0xE0 + (codePoint - U'\u0440'));
  }
  if (codePoint == U'\u0401') {  // Ё
    return 0xF0;
  }
  if (codePoint == U'\u0451') {  // ё
    return 0xF1;
  }
  CharacterNotInCodePage866();
  return 0;
}

// The number of code page 866 bytes of a UTF-8 text; checks every character.
consteval std::size_t Cp866Length(std::u8string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();) {
    const DecodedCodePoint decoded = DecodeUtf8(text, at);
    Cp866FromCodePoint(decoded.CodePoint);
    at += decoded.Length;
    ++count;
  }
  return count;
}

// ---------------------------------------------------------------------------
// The text
// ---------------------------------------------------------------------------

// One sentence of the running text and the run of blanks that follows it.
struct MarqueePiece {
  std::u8string_view Text;
  std::size_t BlanksAfter;
};

// clang-format off
constexpr MarqueePiece MarqueePieces[] = {
    {u8"Well-well! Whatta hall are you reading? You think it's something important?", 7},
    {u8"Huh-huh! Then you're WRONG! This is simple sheet, just running string. ;-)", 14},
    {u8"Hey, SysOp! Your users are waiting for new files, and you sit here and read the ticker...", 10},
    {u8"Go and do something useful! Answer your netmail, feed the cat, kick the modem!", 20},
    {u8"Still here? Okay, then listen: ZEV is small. ZEV is fast. ZEV is beautiful.", 6},
    {u8"Small is beautiful, and there is nothing smaller and more beautiful on your disk than ZEV. ;)", 22},
    {u8"Ayeah! Wanna fun? Then press Alt-O now :)...", 12},
    {u8"...and type EXIT when you are bored. The installer will wait for you, it is patient.", 15},
    {u8"No, really, the installation goes on without your eyes. Make a cup of tea, SysOp!", 8},
    {u8"Your file lists will be fresh and nice, ZEV takes care of them. Who else, huh?", 20},
    {u8"Do you know this string never ends? It starts again and again, like your users' questions...", 25},
    {u8"Ну ладно, хватит читать эту строку! Иди лучше сделай что-нибудь полезное для своей станции.", 5},
    {u8"ZEV маленький, но очень красивый, и всё сделает сам. Удачи, СисОп!", 8},
    {u8";-) ;-) ;-) ;-) ;-) ;-) ;-) ;-) ;-) ;-)", 1},
};
// clang-format on

// ---------------------------------------------------------------------------
// The block
// ---------------------------------------------------------------------------

constexpr std::size_t LeadingBlanks = 89;
constexpr std::size_t TextStart = LeadingBlanks;              // index 89
constexpr std::size_t TextLength = 1232;                      // indexes 89 to 1320
constexpr std::size_t EndMarkIndex = TextStart + TextLength;  // index 1321
constexpr std::size_t TrailingBlanks = 80;                    // indexes 1322 to 1401

static_assert(EndMarkIndex + 1 + TrailingBlanks == MarqueeTextSize);

consteval std::size_t MarqueeTextLength() {
  std::size_t length = 0;
  for (const MarqueePiece& piece : MarqueePieces) {
    length += Cp866Length(piece.Text) + piece.BlanksAfter;
  }
  return length;
}

// When this fails, lengthen or shorten the runs of blanks above.
static_assert(MarqueeTextLength() == TextLength,
              "the text of the running text line must be 1232 bytes long");

using MarqueeBlockType = std::array<unsigned char, MarqueeTextSize>;

struct BlockWriter {
  MarqueeBlockType Block{};
  std::size_t At = 0;

  constexpr void Put(unsigned char byte) {
    if (At >= Block.size()) {
      MarqueeTextTooLong();
    }
    Block[At] = byte;
    ++At;
  }
  constexpr void PutBlanks(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      Put(' ');
    }
  }
  consteval void PutUtf8(std::u8string_view text) {
    for (std::size_t at = 0; at < text.size();) {
      const DecodedCodePoint decoded = DecodeUtf8(text, at);
      Put(Cp866FromCodePoint(decoded.CodePoint));
      at += decoded.Length;
    }
  }
};

consteval MarqueeBlockType BuildMarqueeBlock() {
  BlockWriter writer;
  writer.PutBlanks(LeadingBlanks);
  for (const MarqueePiece& piece : MarqueePieces) {
    writer.PutUtf8(piece.Text);
    writer.PutBlanks(piece.BlanksAfter);
  }
  writer.Put(0);  // the end mark
  writer.PutBlanks(TrailingBlanks);
  if (writer.At != MarqueeTextSize) {
    MarqueeTextTooLong();  // too short, in fact; the asserts below say more
  }
  return writer.Block;
}

constexpr MarqueeBlockType MarqueeBlock = BuildMarqueeBlock();

// The structure of the block.

constexpr bool AllBlanks(std::size_t first, std::size_t last) {
  for (std::size_t i = first; i <= last; ++i) {
    if (MarqueeBlock[i] != ' ') {
      return false;
    }
  }
  return true;
}

constexpr std::size_t CountOfNul() {
  std::size_t count = 0;
  for (unsigned char byte : MarqueeBlock) {
    if (byte == 0) {
      ++count;
    }
  }
  return count;
}

constexpr bool HoldsAt(std::size_t index, std::string_view ascii) {
  if (index + ascii.size() > MarqueeBlock.size()) {
    return false;
  }
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    if (MarqueeBlock[index + i] != static_cast<unsigned char>(ascii[i])) {
      return false;
    }
  }
  return true;
}

static_assert(MarqueeBlock.size() == 1402);
static_assert(AllBlanks(0, 88), "indexes 0 to 88 must be blanks");
static_assert(MarqueeBlock[89] != ' ', "the text must start at index 89");
static_assert(MarqueeBlock[1320] == ' ', "the text must end with a blank");
static_assert(MarqueeBlock[1321] == 0, "the end mark must be at index 1321");
static_assert(CountOfNul() == 1, "the end mark must be the only NUL");
static_assert(AllBlanks(1322, 1401), "indexes 1322 to 1401 must be blanks");
static_assert(HoldsAt(89,
                      "Well-well! Whatta hall are you reading? "
                      "You think it's something important?       "
                      "Huh-huh! Then you're WRONG! This is simple "
                      "sheet, just running string. ;-)"));
static_assert(HoldsAt(1317, ";-) "));

}  // namespace

// The plain array of the interface, byte for byte the block above. A C array
// cannot be initialised from a std::array, so the initialiser lists the
// elements; the macros count them out (1402 = 2 * 512 + 2 * 128 + 3 * 32 +
// 3 * 8 + 2) and the assertion after the definition checks the copy.

#define MARQUEE_BYTES_2(i) MarqueeBlock[(i)], MarqueeBlock[(i) + 1]
#define MARQUEE_BYTES_8(i) \
  MARQUEE_BYTES_2(i), MARQUEE_BYTES_2((i) + 2), MARQUEE_BYTES_2((i) + 4), MARQUEE_BYTES_2((i) + 6)
#define MARQUEE_BYTES_32(i) \
  MARQUEE_BYTES_8(i), MARQUEE_BYTES_8((i) + 8), MARQUEE_BYTES_8((i) + 16), MARQUEE_BYTES_8((i) + 24)
#define MARQUEE_BYTES_128(i)                                                   \
  MARQUEE_BYTES_32(i), MARQUEE_BYTES_32((i) + 32), MARQUEE_BYTES_32((i) + 64), \
      MARQUEE_BYTES_32((i) + 96)
#define MARQUEE_BYTES_512(i)                                                        \
  MARQUEE_BYTES_128(i), MARQUEE_BYTES_128((i) + 128), MARQUEE_BYTES_128((i) + 256), \
      MARQUEE_BYTES_128((i) + 384)

constexpr unsigned char MarqueeText[MarqueeTextSize] = {
    MARQUEE_BYTES_512(0),    MARQUEE_BYTES_512(512), MARQUEE_BYTES_128(1024),
    MARQUEE_BYTES_128(1152), MARQUEE_BYTES_32(1280), MARQUEE_BYTES_32(1312),
    MARQUEE_BYTES_32(1344),  MARQUEE_BYTES_8(1376),  MARQUEE_BYTES_8(1384),
    MARQUEE_BYTES_8(1392),   MARQUEE_BYTES_2(1400),
};

#undef MARQUEE_BYTES_512
#undef MARQUEE_BYTES_128
#undef MARQUEE_BYTES_32
#undef MARQUEE_BYTES_8
#undef MARQUEE_BYTES_2

namespace {

constexpr bool CopyIsExact() {
  for (std::size_t i = 0; i < MarqueeTextSize; ++i) {
    if (MarqueeText[i] != MarqueeBlock[i]) {
      return false;
    }
  }
  return true;
}

static_assert(CopyIsExact(), "MarqueeText must equal the block byte for byte");

}  // namespace
