/*
 * Checks the SVG picture of a text screen by reading the markup back. Plain string searches pick
 * out the text and rect elements, whose positions are then compared with the boxes of the screen
 * cells. One test follows a few sample cells through glyph, foreground and background; the other
 * checks the background of every cell.
 */
#include "tools/pictures/screen_svg.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A sample cell: its position counted from 0, the two bytes put on the screen, and what the
// picture must show for them. Attribute 0x9A expects ink #55FF55 from its low nibble A, and paper
// #0000AA from the 1 that is left of the 9 without the blink bit.
struct Cell {
  int Column;
  int Row;
  std::uint8_t Char;
  std::uint8_t Attr;
  const char* Glyph;  // as the SVG text must hold it
  const char* Ink;    // foreground
  const char* Paper;  // background
};

// Corners, code page 866 letters and frame lines, a character XML must escape, the blink bit.
const Cell Cells[] = {
    {0, 0, 'A', 0x1E, "A", "#FFFF55", "#0000AA"},
    {79, 24, 0x86, 0x4F, "\xD0\x96", "#FFFFFF", "#AA0000"},  // Zhe
    {10, 5, '<', 0x70, "&lt;", "#000000", "#AAAAAA"},
    {11, 5, '&', 0x70, "&amp;", "#000000", "#AAAAAA"},
    {3, 2, 0xCD, 0x9A, "\xE2\x95\x90", "#55FF55", "#0000AA"},    // double line, blinking
    {40, 12, 0x01, 0x06, "\xE2\x98\xBA", "#AA5500", "#000000"},  // smiling face
};

struct SvgText {
  double X, Y;
  std::string Fill, Glyph;
};
struct SvgRect {
  double X, Y, Width, Height;
  std::string Fill;
};

// The value of name="..." inside one element's opening tag.
std::string Attribute(std::string_view tag, std::string_view name) {
  // The blank in front keeps a short name from matching the end of a longer one: x is not found in
  // rx="4".
  const std::string key = ' ' + std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return "";
  const std::size_t from = at + key.size();
  return std::string(tag.substr(from, tag.find('"', from) - from));
}

// Every element of that name: its opening tag and its text up to the closing tag.
std::vector<std::pair<std::string, std::string>> Elements(const std::string& svg,
                                                          const std::string& name) {
  std::vector<std::pair<std::string, std::string>> found;
  // The blank after the name keeps longer element names out; an element without attributes is not
  // found either.
  const std::string open = "<" + name + " ";
  for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    const std::size_t tagEnd = svg.find('>', at);
    const std::string tag = svg.substr(at, tagEnd - at);
    std::string body;
    // A self-closing tag ends in '/' and has no text. Otherwise the text runs to the next '<':
    // <text x="1">A</text> gives the body A. Entities stay escaped, which is why the samples
    // expect &lt; and &amp;.
    if (tag.back() != '/') body = svg.substr(tagEnd + 1, svg.find('<', tagEnd) - tagEnd - 1);
    found.emplace_back(tag, body);
  }
  return found;
}

std::vector<SvgText> Texts(const std::string& svg) {
  std::vector<SvgText> found;
  for (const auto& [tag, body] : Elements(svg, "text")) {
    // A missing coordinate comes back as "", on which std::stod throws, so the test fails instead
    // of going on with a made-up position.
    found.push_back({std::stod(Attribute(tag, "x")), std::stod(Attribute(tag, "y")),
                     Attribute(tag, "fill"), body});
  }
  return found;
}

std::vector<SvgRect> Rects(const std::string& svg) {
  std::vector<SvgRect> found;
  for (const auto& [tag, body] : Elements(svg, "rect")) {
    found.push_back({std::stod(Attribute(tag, "x")), std::stod(Attribute(tag, "y")),
                     std::stod(Attribute(tag, "width")), std::stod(Attribute(tag, "height")),
                     Attribute(tag, "fill")});
  }
  return found;
}

// The edges are left out, so a glyph placed exactly on a border belongs to neither cell.
bool Inside(double x, double y, int column, int row) {
  return x > column * SvgCellWidth && x < (column + 1) * SvgCellWidth && y > row * SvgCellHeight &&
         y < (row + 1) * SvgCellHeight;
}

ScreenCells BlankScreen() {
  ScreenCells cells{};
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;
  }
  return cells;
}

TEST(ScreenSvg, EachCellsCharacterAndColoursLandInItsPlace) {
  ScreenCells cells = BlankScreen();
  for (const Cell& cell : Cells) {
    // With 80 columns the cell at 79,24 lies at (24 * 80 + 79) * 2 = 3998, the last pair of the
    // screen.
    const std::size_t at = (cell.Row * ScreenColumns + cell.Column) * 2;
    cells[at] = cell.Char;
    cells[at + 1] = cell.Attr;
  }
  const std::string svg = ScreenSvg(cells, "A <test> screen");
  EXPECT_NE(svg.find("<title>A &lt;test&gt; screen</title>"), std::string::npos);

  const std::vector<SvgText> texts = Texts(svg);
  const std::vector<SvgRect> rects = Rects(svg);
  // Together with the count of one glyph per sample cell below, this leaves no room for a stray
  // glyph elsewhere.
  EXPECT_EQ(texts.size(), std::size(Cells)) << "blank cells draw no glyph";
  for (const Cell& cell : Cells) {
    SCOPED_TRACE("cell " + std::to_string(cell.Column) + "," + std::to_string(cell.Row));
    int glyphs = 0;
    for (const SvgText& text : texts) {
      if (!Inside(text.X, text.Y, cell.Column, cell.Row)) continue;
      ++glyphs;
      EXPECT_EQ(text.Glyph, cell.Glyph);
      EXPECT_EQ(text.Fill, cell.Ink);
    }
    EXPECT_EQ(glyphs, 1);
    int papers = 0;
    // A rectangle may span many cells, so it is matched by whether it covers the middle of this
    // one, well away from shared edges.
    const double midX = (cell.Column + 0.5) * SvgCellWidth;
    const double midY = (cell.Row + 0.5) * SvgCellHeight;
    for (const SvgRect& rect : rects) {
      if (midX < rect.X || midX >= rect.X + rect.Width || midY < rect.Y ||
          midY >= rect.Y + rect.Height) {
        continue;
      }
      ++papers;
      EXPECT_EQ(rect.Fill, cell.Paper);
    }
    // None would be a hole in the background, and two would be overlapping paint.
    EXPECT_EQ(papers, 1);
  }
}

TEST(ScreenSvg, BackgroundsCoverTheWholeScreenOnceWithEachCellsColour) {
  ScreenCells cells = BlankScreen();
  // Runs of one background that change at different columns on each row.
  for (int row = 0; row < ScreenRows; ++row) {
    for (int column = 0; column < ScreenColumns; ++column) {
      // On row 0 the colour changes every 3 columns and starts again at 0 in column 24; on row 1
      // it changes every 4. The % 8 keeps the blink bit clear, so the high nibble is the plain
      // background colour.
      cells[(row * ScreenColumns + column) * 2 + 1] =
          static_cast<std::uint8_t>(((column / (row + 3)) % 8) << 4 | 0x0F);
    }
  }
  const std::vector<SvgRect> rects = Rects(ScreenSvg(cells, "runs"));
  for (int row = 0; row < ScreenRows; ++row) {
    for (int column = 0; column < ScreenColumns; ++column) {
      const double midX = (column + 0.5) * SvgCellWidth;
      const double midY = (row + 0.5) * SvgCellHeight;
      std::vector<std::string> fills;
      for (const SvgRect& rect : rects) {
        if (midX >= rect.X && midX < rect.X + rect.Width && midY >= rect.Y &&
            midY < rect.Y + rect.Height) {
          fills.push_back(rect.Fill);
        }
      }
      // Comparing whole lists catches a hole, an overlap and a wrong colour in one check.
      const std::vector<std::string> expected = {
          PcColourHex(cells[(row * ScreenColumns + column) * 2 + 1] >> 4)};
      // The assertion ends the test at the first bad cell; otherwise one shifted run could report
      // hundreds.
      ASSERT_EQ(fills, expected) << "cell " << column << "," << row;
    }
  }
}

}  // namespace
