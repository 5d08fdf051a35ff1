/*
 * Finds where an ELF image ends within a file, and reads a 4-byte constant out of one by its
 * symbol name. Both jobs read through ElfSource, which serves bytes from memory or from a
 * descriptor, and both start with ReadLayout, whose checked table positions and counts the later
 * steps depend on. A failed read yields zero and leaves a lasting mark in the source, so the code
 * reads several fields in a row and tests the marks before it trusts the result. Failures come
 * back as false with a message in error.
 */
#include "packet/packet_builder_elf.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Little-endian fields of an ELF file in memory or on disk, every read checked against its end.
struct ElfSource {
  // Used when Fd is negative. The bytes are only viewed, so they must outlive the source.
  std::span<const std::uint8_t> Memory;
  int Fd = -1;
  // Every read is checked against this figure, not against the real length of the file, so the
  // caller must pass the true size.
  std::uint64_t Size = 0;
  bool Inside = true;  // no read so far reached past the end
  int ReadErrno = 0;   // the first failed read from Fd

  bool Read(std::uint64_t at, std::uint8_t* into, std::size_t count) {
    // Compared by subtraction because at + count can wrap: at = 2^64 - 4 with count 8 would sum to
    // 4 and look inside. The first test keeps Size - at from wrapping in turn.
    if (at > Size || Size - at < count) {
      Inside = false;
      return false;
    }
    if (Fd < 0) {
      std::copy_n(Memory.begin() + static_cast<std::ptrdiff_t>(at), count, into);
      return true;
    }
    while (count > 0) {
      const ssize_t n = pread(Fd, into, count, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The first error is kept. A read of zero bytes sets no errno, so a file shorter than Size
        // is recorded as EIO.
        if (ReadErrno == 0) ReadErrno = n < 0 ? errno : EIO;
        return false;
      }
      into += n;
      at += static_cast<std::uint64_t>(n);
      count -= static_cast<std::size_t>(n);
    }
    return true;
  }

  // The width may be at most 8. The lowest byte comes first: 78 56 34 12 gives 0x12345678. Zero is
  // returned on failure as well as for a true zero, so only Inside and ReadErrno tell them apart.
  std::uint64_t Get(std::uint64_t at, unsigned width) {
    std::uint8_t bytes[8] = {};
    if (!Read(at, bytes, width)) return 0;
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
      value |= std::uint64_t{bytes[i]} << (8 * i);
    return value;
  }
};

struct ElfLayout {
  bool Wide = false;  // 64-bit
  unsigned Word = 4;
  std::uint64_t EhSize = 0;
  std::uint64_t PhOff = 0, PhEntSize = 0, PhNum = 0;
  std::uint64_t ShOff = 0, ShEntSize = 0, ShNum = 0;
};

// A field of a section header: its offset in a 32-bit and a 64-bit file, and whether it is a
// word (4 or 8 bytes) rather than 4 bytes in both.
struct SectionField {
  unsigned At32, At64;
  bool Word;
};
constexpr SectionField ShType{4, 4, false};
constexpr SectionField ShAddr{0x0C, 0x10, true};
constexpr SectionField ShOffset{0x10, 0x18, true};
constexpr SectionField ShSize{0x14, 0x20, true};
constexpr SectionField ShLink{0x18, 0x28, false};
constexpr SectionField ShEntSize{0x24, 0x38, true};

constexpr std::uint64_t SymbolTable = 2;
constexpr std::uint64_t StringTable = 3;
constexpr std::uint64_t NoBits = 8;  // a section that takes no room in the file

std::uint64_t Section(ElfSource& elf, const ElfLayout& layout, std::uint64_t index,
                      SectionField field) {
  // The index must be below ShNum; ReadLayout has then shown that the header lies within the file
  // and that this sum cannot wrap.
  const std::uint64_t at = layout.ShOff + index * layout.ShEntSize;
  return elf.Get(at + (layout.Wide ? field.At64 : field.At32), field.Word ? layout.Word : 4);
}

// a + b * c, or false when it does not fit.
bool TableEnd(std::uint64_t start, std::uint64_t count, std::uint64_t width, std::uint64_t& end) {
  // Dividing instead of multiplying keeps the test itself from overflowing. Start 64 with 3
  // entries of 56 ends at 232.
  if (width != 0 && count > (std::numeric_limits<std::uint64_t>::max() - start) / width) {
    return false;
  }
  end = start + count * width;
  return true;
}

std::string ReadFailure(const ElfSource& elf) {
  return std::string("cannot read it: ") + std::strerror(elf.ReadErrno);
}

bool ReadLayout(ElfSource& elf, ElfLayout& layout, std::string& error) {
  static constexpr std::uint8_t Magic[] = {0x7F, 'E', 'L', 'F'};
  std::uint8_t ident[16] = {};
  if (!elf.Read(0, ident, sizeof ident) || !std::equal(std::begin(Magic), std::end(Magic), ident)) {
    error = elf.ReadErrno != 0 ? ReadFailure(elf) : "not an ELF executable";
    return false;
  }
  // Byte 5 is the byte order, 1 for little-endian; byte 4 is the class, 1 for 32-bit and 2 for
  // 64-bit. The class picks every field offset below.
  if (ident[5] != 1 || (ident[4] != 1 && ident[4] != 2)) {
    error = "not a little-endian 32- or 64-bit ELF file";
    return false;
  }
  layout.Wide = ident[4] == 2;
  const bool wide = layout.Wide;
  layout.Word = wide ? 8 : 4;
  layout.PhOff = elf.Get(wide ? 0x20 : 0x1C, layout.Word);
  layout.ShOff = elf.Get(wide ? 0x28 : 0x20, layout.Word);
  layout.EhSize = elf.Get(wide ? 0x34 : 0x28, 2);
  layout.PhEntSize = elf.Get(wide ? 0x36 : 0x2A, 2);
  layout.PhNum = elf.Get(wide ? 0x38 : 0x2C, 2);
  layout.ShEntSize = elf.Get(wide ? 0x3A : 0x2E, 2);
  layout.ShNum = elf.Get(wide ? 0x3C : 0x30, 2);
  // Extended numbering keeps the true counts in the first section header.
  if (layout.ShOff != 0 && layout.ShNum == 0) {
    layout.ShNum = elf.Get(layout.ShOff + (wide ? 0x20 : 0x14), layout.Word);
  }
  if (layout.ShOff != 0 && layout.PhNum == 0xFFFF) {
    layout.PhNum = elf.Get(layout.ShOff + (wide ? 0x2C : 0x1C), 4);
  }
  // An offset of zero means there is no such table, so its count is cleared and the checks and
  // loops that follow skip it. This comes after the extended counts, which would otherwise set it
  // again.
  if (layout.ShOff == 0) layout.ShNum = 0;
  if (layout.PhOff == 0) layout.PhNum = 0;
  // Entries narrower than the format's, or more of them than any linker writes, are damage;
  // taken as they stand they could keep the reader going for ever.
  constexpr std::uint64_t MostEntries = 1u << 20;
  if ((layout.PhNum != 0 && layout.PhEntSize < (wide ? 56u : 32u)) ||
      (layout.ShNum != 0 && layout.ShEntSize < (wide ? 64u : 40u)) || layout.PhNum > MostEntries ||
      layout.ShNum > MostEntries) {
    error = "the ELF headers are damaged";
    return false;
  }
  std::uint64_t phEnd = 0;
  std::uint64_t shEnd = 0;
  const bool fits = TableEnd(layout.PhOff, layout.PhNum, layout.PhEntSize, phEnd) &&
                    TableEnd(layout.ShOff, layout.ShNum, layout.ShEntSize, shEnd);
  // Tested before the bounds, so that a failing read is reported as such and not as a damaged
  // file.
  if (elf.ReadErrno != 0) {
    error = ReadFailure(elf);
    return false;
  }
  if (!fits || !elf.Inside || std::max({layout.EhSize, phEnd, shEnd}) > elf.Size) {
    error = "the ELF headers reach past the end of the file";
    return false;
  }
  return true;
}

// The end is the largest of the ends of the ELF header, both header tables, each segment and each
// section that has file bytes. A section table at 1000 with 5 entries of 64 puts it at 1320 or
// later.
bool ImageEnd(ElfSource& elf, std::uint64_t& end, std::string& error) {
  ElfLayout layout;
  if (!ReadLayout(elf, layout, error)) return false;
  std::uint64_t last = layout.EhSize;
  std::uint64_t tableEnd = 0;
  // The result needs no test here: ReadLayout has already made sure that both table ends fit.
  TableEnd(layout.PhOff, layout.PhNum, layout.PhEntSize, tableEnd);
  last = std::max(last, tableEnd);
  TableEnd(layout.ShOff, layout.ShNum, layout.ShEntSize, tableEnd);
  last = std::max(last, tableEnd);
  const bool wide = layout.Wide;
  for (std::uint64_t i = 0; i < layout.PhNum; ++i) {
    const std::uint64_t at = layout.PhOff + i * layout.PhEntSize;
    const std::uint64_t offset = elf.Get(at + (wide ? 0x08 : 0x04), layout.Word);
    // This is the size in the file, not the one in memory, which can be larger.
    const std::uint64_t size = elf.Get(at + (wide ? 0x20 : 0x10), layout.Word);
    // A sum that wraps would look small and slip past the maximum, so it is recorded as a reach
    // past the end and refused after the loops.
    if (offset > std::numeric_limits<std::uint64_t>::max() - size) elf.Inside = false;
    last = std::max(last, offset + size);
  }
  for (std::uint64_t i = 0; i < layout.ShNum; ++i) {
    // Such a section still states a size. At offset 5000 with size 70000 in a file of 6000 bytes
    // it would wrongly push the end past the file.
    if (Section(elf, layout, i, ShType) == NoBits) continue;
    const std::uint64_t offset = Section(elf, layout, i, ShOffset);
    const std::uint64_t size = Section(elf, layout, i, ShSize);
    if (offset > std::numeric_limits<std::uint64_t>::max() - size) elf.Inside = false;
    last = std::max(last, offset + size);
  }
  if (elf.ReadErrno != 0) {
    error = ReadFailure(elf);
    return false;
  }
  if (!elf.Inside || last > elf.Size) {
    error = "the ELF sections reach past the end of the file";
    return false;
  }
  end = last;
  return true;
}

// Every offset in the string table at which name stands with its terminating zero, suffixes of
// longer names included (a linker may share them). Read in blocks that overlap by the name.
std::vector<std::uint64_t> NameOffsets(ElfSource& elf, std::uint64_t start, std::uint64_t size,
                                       std::string_view name) {
  std::string wanted(name);
  // With the zero in the pattern "Foo" does not match the start of "FooBar", yet it is found at
  // the tail of "MyFoo".
  wanted += '\0';
  std::vector<std::uint64_t> found;
  std::vector<std::uint8_t> block(65536);
  // A 9-letter name makes 10 bytes and a step of 65526. A match at 65530 runs over the first block
  // but stands whole in the second. The name has to be shorter than a block for the step to stay
  // above zero.
  const std::size_t step = block.size() - wanted.size();
  for (std::uint64_t from = 0; from < size && found.size() < 64; from += step) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - from));
    if (count < wanted.size() || !elf.Read(start + from, block.data(), count)) break;
    const auto end = block.begin() + static_cast<std::ptrdiff_t>(count);
    for (auto at = std::search(block.begin(), end, wanted.begin(), wanted.end()); at != end;
         at = std::search(at + 1, end, wanted.begin(), wanted.end())) {
      const std::uint64_t offset = from + static_cast<std::uint64_t>(at - block.begin());
      // A match that exactly fills the overlap turns up in two blocks and is taken once. The list
      // stays in rising order, which the binary search in ElfObjectWord needs.
      if (found.empty() || found.back() < offset) found.push_back(offset);
    }
    if (count < block.size()) break;
  }
  return found;
}

struct Symbol {
  // Name is an offset into the string table, not text, so symbols are matched by number against
  // what NameOffsets found.
  std::uint64_t Name = 0, Value = 0, Size = 0, Section = 0;
  unsigned Type = 0, Binding = 0;
};

// Both formats hold the same fields in a different order. Nothing is checked here: bytes must
// point at a whole entry, 24 bytes if wide and 16 if not.
Symbol DecodeSymbol(const std::uint8_t* bytes, bool wide) {
  auto field = [bytes](unsigned at, unsigned width) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
      value |= std::uint64_t{bytes[at + i]} << (8 * i);
    return value;
  };
  Symbol symbol;
  symbol.Name = field(0, 4);
  // One byte holds both: 0x11 is type 1, an object, with binding 1, global.
  const std::uint8_t info = wide ? bytes[4] : bytes[12];
  symbol.Type = info & 0x0Fu;
  symbol.Binding = info >> 4;
  symbol.Section = wide ? field(6, 2) : field(14, 2);
  symbol.Value = wide ? field(8, 8) : field(4, 4);
  symbol.Size = wide ? field(16, 8) : field(8, 4);
  return symbol;
}

}  // namespace

bool ElfImageEnd(std::span<const std::uint8_t> file, std::uint64_t& end, std::string& error) {
  ElfSource elf{file, -1, file.size()};
  return ImageEnd(elf, end, error);
}

bool ElfImageEndOfFile(int fd, std::uint64_t size, std::uint64_t& end, std::string& error) {
  ElfSource elf{{}, fd, size};
  return ImageEnd(elf, end, error);
}

// Goes from the symbol table to its string table, from the name to a symbol, and from the symbol's
// section to a place in the file. The value is written only on success.
bool ElfObjectWord(int fd, std::uint64_t size, std::string_view name, std::uint32_t& value,
                   std::string& error) {
  ElfSource elf{{}, fd, size};
  ElfLayout layout;
  if (!ReadLayout(elf, layout, error)) return false;
  // ShNum stands for "none found yet", as no valid index reaches it; the loop stops at the first
  // symbol table.
  std::uint64_t table = layout.ShNum;
  for (std::uint64_t i = 0; i < layout.ShNum && table == layout.ShNum; ++i) {
    if (Section(elf, layout, i, ShType) == SymbolTable) table = i;
  }
  if (table == layout.ShNum) {
    error = "it has no symbol table (stripped?)";
    return false;
  }
  const std::uint64_t strings = Section(elf, layout, table, ShLink);
  const std::uint64_t entry = Section(elf, layout, table, ShEntSize);
  const std::uint64_t symbolsAt = Section(elf, layout, table, ShOffset);
  const std::uint64_t symbolsSize = Section(elf, layout, table, ShSize);
  const std::uint64_t wantedEntry = layout.Wide ? 24 : 16;
  // The index is tested before it is used to read a header. Requiring the exact entry size also
  // keeps the division below from dividing by zero and lets a block hold 4096 whole entries.
  if (strings >= layout.ShNum || Section(elf, layout, strings, ShType) != StringTable ||
      entry != wantedEntry || !elf.Inside) {
    error = "its symbol table is damaged";
    return false;
  }
  const std::vector<std::uint64_t> names = NameOffsets(elf, Section(elf, layout, strings, ShOffset),
                                                       Section(elf, layout, strings, ShSize), name);

  // The symbols, a block at a time; a global definition wins over a local one.
  std::vector<std::uint8_t> block(4096 * wantedEntry);
  bool found = false;
  Symbol best;
  const std::uint64_t count = symbolsSize / entry;
  for (std::uint64_t first = 0; first < count && !names.empty(); first += 4096) {
    const std::uint64_t n = std::min<std::uint64_t>(4096, count - first);
    if (!elf.Read(symbolsAt + first * entry, block.data(), n * entry)) break;
    for (std::uint64_t k = 0; k < n; ++k) {
      const Symbol symbol = DecodeSymbol(block.data() + k * entry, layout.Wide);
      constexpr unsigned Object = 1;
      constexpr unsigned Global = 1;
      // Section 0 marks a symbol defined elsewhere, and numbers from 0xFF00 up are reserved ones
      // that name no section with bytes to read.
      if (symbol.Type != Object || symbol.Section == 0 || symbol.Section >= 0xFF00 ||
          !std::binary_search(names.begin(), names.end(), symbol.Name)) {
        continue;
      }
      if (!found || (best.Binding != Global && symbol.Binding == Global)) best = symbol;
      found = true;
    }
  }
  if (elf.ReadErrno != 0) {
    error = ReadFailure(elf);
    return false;
  }
  if (!found) {
    error = "its symbol table has no " + std::string(name);
    return false;
  }
  // At least four bytes: an address-sanitizing build pads a global with a red zone after it.
  if (best.Size < 4 || best.Section >= layout.ShNum ||
      Section(elf, layout, best.Section, ShType) == NoBits) {
    error = "its " + std::string(name) + " is no 4-byte constant";
    return false;
  }
  const std::uint64_t address = Section(elf, layout, best.Section, ShAddr);
  const std::uint64_t sectionSize = Section(elf, layout, best.Section, ShSize);
  // The order keeps each subtraction from wrapping. In a section at 0x2000 of size 0x100, a symbol
  // at 0x20FC leaves exactly 4 bytes and passes, while 0x20FD leaves 3 and is refused.
  if (best.Value < address || best.Value - address > sectionSize ||
      sectionSize - (best.Value - address) < 4) {
    error = "its " + std::string(name) + " lies outside its section";
    return false;
  }
  // Turns the address into a file position: 0x2010 in a section at address 0x2000 and file offset
  // 0x1000 is read at 0x1010.
  const std::uint64_t at = Section(elf, layout, best.Section, ShOffset) + (best.Value - address);
  const std::uint64_t word = elf.Get(at, 4);
  // The marks last, so this also catches a header or table read that failed earlier, before value
  // is touched.
  if (!elf.Inside || elf.ReadErrno != 0) {
    error = elf.ReadErrno != 0 ? ReadFailure(elf)
                               : "its " + std::string(name) + " lies past the end of the file";
    return false;
  }
  value = static_cast<std::uint32_t>(word);
  return true;
}
