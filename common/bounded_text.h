/*
 * Holds short strings inline in a zero-filled array plus a length byte. Constructors and
 * assignments from the various text types all funnel into Assign, which cuts and zero-fills;
 * Append and pop_back then change the end of the text in place. Comparison, concatenation and
 * conversion go through View, which covers just the counted characters, so capacities can be mixed
 * freely.
 */
#pragma once
// Texts of a fixed capacity. Every assignment keeps the first characters up to the capacity;
// the characters are bytes of code page 866. Storage past the text is kept zero, which the
// setup-file reader relies on when it overlays a short read on the operator name.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

template <std::size_t Capacity>
struct BoundedText {
  // Length is a single byte, so 255 is the largest capacity it can count.
  static_assert(Capacity >= 1 && Capacity <= 255, "texts hold at most 255 characters");

  std::array<char, Capacity> Chars{};
  std::uint8_t Length = 0;

  BoundedText() = default;
  BoundedText(std::string_view value) { Assign(value); }    // NOLINT: implicit by design
  BoundedText(const char* value) { Assign(value); }         // NOLINT
  BoundedText(const std::string& value) { Assign(value); }  // NOLINT
  template <std::size_t Other>
  BoundedText(const BoundedText<Other>& value) {  // NOLINT
    // Goes through the view, so a longer text from a larger capacity is cut here without notice.
    Assign(value.View());
  }

  BoundedText& operator=(std::string_view value) {
    Assign(value);
    return *this;
  }
  BoundedText& operator=(const char* value) {
    Assign(value);
    return *this;
  }
  BoundedText& operator=(const std::string& value) {
    Assign(value);
    return *this;
  }
  template <std::size_t Other>
  BoundedText& operator=(const BoundedText<Other>& value) {
    Assign(value.View());
    return *this;
  }

  void Assign(std::string_view value) {
    const std::size_t n = std::min(value.size(), Capacity);
    std::copy_n(value.data(), n, Chars.begin());
    // Clears what a longer earlier value left behind: "AB" assigned over "WXYZ" must not leave
    // "YZ" in the storage.
    std::fill(Chars.begin() + static_cast<std::ptrdiff_t>(n), Chars.end(), '\0');
    Length = static_cast<std::uint8_t>(n);
  }
  // Appends as much of value as fits.
  void Append(std::string_view value) {
    // Length never exceeds Capacity, so the subtraction cannot wrap. With capacity 35 and length
    // 33, five more characters give n = 2; the tail needs no clearing because it is already zero.
    const std::size_t n = std::min(value.size(), Capacity - Length);
    std::copy_n(value.data(), n, Chars.begin() + Length);
    Length = static_cast<std::uint8_t>(Length + n);
  }
  void Append(char c) { Append(std::string_view(&c, 1)); }

  static constexpr std::size_t capacity() { return Capacity; }
  std::size_t size() const { return Length; }
  bool empty() const { return Length == 0; }
  // Points into this object: the view goes stale when the text changes or is destroyed.
  std::string_view View() const { return std::string_view(Chars.data(), Length); }
  std::string Str() const { return std::string(View()); }
  operator std::string_view() const { return View(); }  // NOLINT: texts read as views
  // Leaves Length alone, so a write at or past it would break the zero tail.
  char& operator[](std::size_t i) { return Chars[i]; }
  char operator[](std::size_t i) const { return Chars[i]; }
  // Needs a non-empty text.
  char back() const { return Chars[Length - 1]; }
  void pop_back() {
    if (Length > 0) Chars[--Length] = '\0';
  }
};

template <std::size_t A, std::size_t B>
bool operator==(const BoundedText<A>& a, const BoundedText<B>& b) {
  return a.View() == b.View();
}
template <std::size_t A>
bool operator==(const BoundedText<A>& a, std::string_view b) {
  return a.View() == b;
}
template <std::size_t A>
bool operator==(const BoundedText<A>& a, const char* b) {
  return a.View() == std::string_view(b);
}
template <std::size_t A>
std::string operator+(const BoundedText<A>& a, std::string_view b) {
  // Joins in a std::string, so nothing is cut until the result is assigned to a bounded text.
  std::string s(a.View());
  s += b;
  return s;
}
template <std::size_t A>
std::string operator+(std::string_view a, const BoundedText<A>& b) {
  std::string s(a);
  s += b.View();
  return s;
}
template <std::size_t A>
std::string operator+(const std::string& a, const BoundedText<A>& b) {
  return a + std::string(b.View());
}
template <std::size_t A>
std::string operator+(const char* a, const BoundedText<A>& b) {
  return std::string(a) + std::string(b.View());
}

using Text35 = BoundedText<35>;
using Text40 = BoundedText<40>;
using Text63 = BoundedText<63>;
using Text70 = BoundedText<70>;
using Text79 = BoundedText<79>;
using Text255 = BoundedText<255>;
