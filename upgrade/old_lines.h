#pragma once
// The old control file's setting lines, kept as compactly as the file holds them: each line's
// characters behind one byte of length, in file order. A control file of any size, however
// many short lines it has, takes memory in proportion to its bytes (one byte a line more).
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

struct OldLineList {
  std::string Bytes;  // for each line its length (1 to 255), then its characters
  std::size_t Count = 0;

  struct Iterator {
    const char* At;
    std::string_view operator*() const {
      return std::string_view(At + 1, static_cast<unsigned char>(*At));
    }
    Iterator& operator++() {
      At += 1 + static_cast<unsigned char>(*At);
      return *this;
    }
    bool operator==(const Iterator&) const = default;
  };
  Iterator begin() const { return Iterator{Bytes.data()}; }
  Iterator end() const { return Iterator{Bytes.data() + Bytes.size()}; }
  std::size_t size() const { return Count; }
  bool empty() const { return Count == 0; }
};

// Appends a line of 1 to 255 characters (a longer one keeps its first 255; an empty one is
// not taken: the control file's empty lines are never kept).
void AppendOldLine(OldLineList& list, std::string_view line);

// Makes room at once for the lines of a file of fileSize bytes, which never take more than
// that and one byte: growing by steps would hold the old room and the new one at once.
void ReserveOldLines(OldLineList& list, std::size_t fileSize);

// Keeps the lines keep() says yes to, in their order; gone() sees each other one, in order.
template <typename Keep, typename Gone>
void RemoveOldLines(OldLineList& list, Keep keep, Gone gone) {
  std::size_t write = 0;
  std::size_t kept = 0;
  for (std::size_t read = 0; read < list.Bytes.size();) {
    const std::size_t length = 1 + static_cast<unsigned char>(list.Bytes[read]);
    const std::string_view line(list.Bytes.data() + read + 1, length - 1);
    if (keep(line)) {
      if (write != read)
        std::char_traits<char>::move(&list.Bytes[write], &list.Bytes[read], length);
      write += length;
      ++kept;
    } else {
      gone(line);
    }
    read += length;
  }
  list.Bytes.resize(write);
  list.Count = kept;
}

// Puts `with` in place of every line replace() says yes to; the list is made anew only when
// there is one.
template <typename Replace>
void ReplaceOldLines(OldLineList& list, Replace replace, std::string_view with) {
  bool any = false;
  for (const std::string_view line : list) {
    if (replace(line)) {
      any = true;
      break;
    }
  }
  if (!any) return;
  std::size_t size = 0;
  for (const std::string_view line : list)
    size += 1 + (replace(line) ? with.size() : line.size());
  OldLineList changed;
  changed.Bytes.reserve(size);
  for (const std::string_view line : list)
    AppendOldLine(changed, replace(line) ? with : line);
  list = std::move(changed);
}
