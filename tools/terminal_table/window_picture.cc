/*
 * Copies the pixels of a viewable X11 window into a WindowPicture, writes such a picture as an
 * 8-bit RGB PNG, and measures its colours. TakeWindowPicture fills the picture; SavePng reads it
 * back by the same index, y * Width + x, while CommonestColour only counts values, which
 * ContrastRatio can then compare. No state outlives a call: the display connection or file a
 * function opens is closed before it returns.
 */
#include "tools/terminal_table/window_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>

bool TakeWindowPicture(const std::string& display, const std::string& window,
                       WindowPicture& picture, std::string& why) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) {
    why = "cannot open display " + display;
    return false;
  }
  const Window id = std::strtoul(window.c_str(), nullptr, 10);
  XWindowAttributes attributes{};
  XImage* image = nullptr;
  // XGetImage on a window that is not viewable raises a BadMatch error, and Xlib's default handler
  // for that ends the process, so the map state is asked first. Otherwise image stays null and is
  // reported below.
  if (XGetWindowAttributes(x, id, &attributes) != 0 && attributes.map_state == IsViewable) {
    image = XGetImage(x, id, 0, 0, static_cast<unsigned>(attributes.width),
                      static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  }
  if (image == nullptr) {
    why = "window " + window + " cannot be read";
    XCloseDisplay(x);
    return false;
  }
  picture.Width = image->width;
  picture.Height = image->height;
  picture.Pixels.assign(static_cast<std::size_t>(picture.Width) * picture.Height, 0);
  // The server's visual is 24-bit true colour; its masks say where each channel lies.
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    // An empty mask has no set bit at which the shift loop could stop.
    if (mask == 0) return 0u;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
      ++shift;
    // The channel's greatest value, used to stretch it to 0..255. With mask 0xF800 the shift is 11
    // and top is 31, so a channel value of 16 becomes 16 * 255 / 31 = 131, and 31 becomes 255.
    const unsigned long top = mask >> shift;
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / top);
  };
  for (int y = 0; y < picture.Height; ++y) {
    for (int x0 = 0; x0 < picture.Width; ++x0) {
      const unsigned long pixel = XGetPixel(image, x0, y);
      picture.Pixels[static_cast<std::size_t>(y) * picture.Width + x0] =
          channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 |
          channel(pixel, image->blue_mask);
    }
  }
  XDestroyImage(image);
  XCloseDisplay(x);
  return true;
}

bool SavePng(const WindowPicture& picture, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(static_cast<std::size_t>(picture.Width) * 3);
  bool written = false;
  // A libpng error jumps back here with a nonzero value, skips the block and falls through to the
  // cleanup. That is why row is built before this point and written is set only after the last
  // libpng call that can fail.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.Width),
                 static_cast<png_uint_32>(picture.Height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.Height; ++y) {
      for (int x = 0; x < picture.Width; ++x) {
        const std::uint32_t rgb = picture.Pixels[static_cast<std::size_t>(y) * picture.Width + x];
        row[3 * static_cast<std::size_t>(x)] = static_cast<png_byte>(rgb >> 16);
        row[3 * static_cast<std::size_t>(x) + 1] = static_cast<png_byte>(rgb >> 8);
        row[3 * static_cast<std::size_t>(x) + 2] = static_cast<png_byte>(rgb);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  // fclose stands first so that the file is closed even when nothing was written; it also flushes,
  // so a full disk may show only here.
  return std::fclose(file) == 0 && written;
}

std::uint32_t CommonestColour(const WindowPicture& picture) {
  std::unordered_map<std::uint32_t, std::size_t> counts;
  for (const std::uint32_t rgb : picture.Pixels)
    ++counts[rgb];
  std::uint32_t commonest = 0;
  std::size_t most = 0;
  for (const auto& [rgb, count] : counts) {
    // The map's order is unspecified, so a tie goes to the smaller value to keep the answer
    // stable: equal counts of 0xFFFFFF and 0x000000 give 0. An empty picture gives 0 too.
    if (count > most || (count == most && rgb < commonest)) {
      commonest = rgb;
      most = count;
    }
  }
  return commonest;
}

namespace {

double Luminance(std::uint32_t rgb) {
  const auto linear = [](unsigned value) {
    const double c = value / 255.0;
    // Undoes the sRGB encoding; channel values up to 10 (10 / 255 = 0.039) take the straight part
    // of the curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear((rgb >> 16) & 0xFF) + 0.7152 * linear((rgb >> 8) & 0xFF) +
         0.0722 * linear(rgb & 0xFF);
}

}  // namespace

double ContrastRatio(std::uint32_t one, std::uint32_t other) {
  const double a = Luminance(one);
  const double b = Luminance(other);
  // The order of the arguments does not matter. Black and white give 1.05 / 0.05 = 21, and the
  // added 0.05 keeps the divisor above zero.
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}
