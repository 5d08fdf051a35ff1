#pragma once
// The packer's view of an ELF executable: where its own bytes end, which is where a packet
// appended to it begins, and the value of a constant compiled into it. Read either from bytes
// in memory or from an open file with a few small reads, so that a large installer is never
// read whole to find where its packet starts.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Where the ELF image ends (headers, tables, sections and segments). False for anything that
// is not a little-endian ELF file whose tables lie inside it.
bool ElfImageEnd(std::span<const std::uint8_t> file, std::uint64_t& end, std::string& error);
// The same for the open file fd of the given size.
bool ElfImageEndOfFile(int fd, std::uint64_t size, std::uint64_t& end, std::string& error);

// The value of the 4-byte data object called name in the file's symbol table, read from the
// bytes the file holds for it. False with error when the file has no symbol table (stripped),
// no such object, or an object of another size or outside the file.
bool ElfObjectWord(int fd, std::uint64_t size, std::string_view name, std::uint32_t& value,
                   std::string& error);
