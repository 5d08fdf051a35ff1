/*
 * Turns a copy of the text screen into an SVG string in two passes over the cells. The first pass
 * paints backgrounds and the second sets the glyphs; SVG paints later elements over earlier ones,
 * so swapping them would bury the text. Both passes read the attribute byte after each character
 * byte and get their fill from the same palette lookup.
 */
#include "tools/pictures/screen_svg.h"

#include <cstdio>

#include "common/utf8.h"
#include "platform/host/cp866_unicode.h"

namespace {

// The glyph's x is the halved width with a literal ".5" appended: 9 / 2 gives 4, written as 4.5.
// An even width would put glyphs half a pixel off.
static_assert(SvgCellWidth % 2 == 1, "a cell's middle lies half a pixel past SvgCellWidth / 2");

void AppendEscaped(std::string& out, char32_t code) {
  switch (code) {
    case U'<':
      out += "&lt;";
      break;
    case U'>':
      out += "&gt;";
      break;
    case U'&':
      out += "&amp;";
      break;
    default:
      AppendUtf8(out, code);
  }
}

// Each byte is taken as one code point, so the title must be plain ASCII to come out as written.
void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (c == '"') {
      out += "&quot;";
    } else {
      // Without the unsigned step, a byte from 80h up would sign-extend to a huge code point where
      // char is signed.
      AppendEscaped(out, static_cast<char32_t>(static_cast<unsigned char>(c)));
    }
  }
}

// The mask drops bit 7, the blink bit: attribute 9Fh gives background 1, not 9.
int Background(std::uint8_t attr) {
  return (attr >> 4) & 0x07;
}
int Foreground(std::uint8_t attr) {
  return attr & 0x0F;
}

}  // namespace

ScreenCells CopyColourScreen() {
  ScreenCells cells{};
  CopyFromVideo(ColourBuffer, 0, cells.data(), cells.size());
  return cells;
}

std::string PcColourHex(int colour) {
  // Holds "#", six digits and the terminating zero exactly.
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(PcRgb[colour & 0x0F]));
  return text;
}

std::string ScreenSvg(const ScreenCells& cells, std::string_view title) {
  const int width = ScreenColumns * SvgCellWidth;
  const int height = ScreenRows * SvgCellHeight;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                    "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                    std::to_string(width) + " " + std::to_string(height) +
                    "\" role=\"img\">\n<title>";
  AppendEscaped(svg, title);
  svg += "</title>\n";

  // Backgrounds: one rectangle per run of cells of one colour on a row.
  svg += "<g shape-rendering=\"crispEdges\">\n";
  for (int row = 0; row < ScreenRows; ++row) {
    int column = 0;
    while (column < ScreenColumns) {
      const int colour = Background(cells[(row * ScreenColumns + column) * 2 + 1]);
      int end = column + 1;
      // The column test must come first, or the last row's run would read past the array.
      while (end < ScreenColumns &&
             Background(cells[(row * ScreenColumns + end) * 2 + 1]) == colour) {
        ++end;
      }
      svg += "<rect x=\"" + std::to_string(column * SvgCellWidth) + "\" y=\"" +
             std::to_string(row * SvgCellHeight) + "\" width=\"" +
             std::to_string((end - column) * SvgCellWidth) + "\" height=\"" +
             std::to_string(SvgCellHeight) + "\" fill=\"" + PcColourHex(colour) + "\"/>\n";
      column = end;
    }
  }
  svg += "</g>\n";

  // Glyphs: each centred in its own cell, so the grid holds in any monospace font.
  svg +=
      "<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"15\" "
      "text-anchor=\"middle\">\n";
  for (int row = 0; row < ScreenRows; ++row) {
    for (int column = 0; column < ScreenColumns; ++column) {
      const std::size_t at = (row * ScreenColumns + column) * 2;
      const char32_t glyph = Cp866ToUnicode(cells[at]);
      // Blanks need no element, as their background is already painted.
      if (glyph == U' ' || glyph == U'\u00A0') continue;
      // Half a cell in, and the baseline a quarter cell above the cell's foot.
      svg += "<text x=\"" + std::to_string(column * SvgCellWidth + SvgCellWidth / 2) + ".5\" y=\"" +
             std::to_string(row * SvgCellHeight + 12) + "\" fill=\"" +
             PcColourHex(Foreground(cells[at + 1])) + "\">";
      AppendEscaped(svg, glyph);
      svg += "</text>\n";
    }
  }
  svg += "</g>\n</svg>\n";
  return svg;
}
