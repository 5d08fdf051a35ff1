#pragma once
// Text files over the DOS file services:
// - reading: a line ends at CR, an LF right after it is skipped, a lone LF is an ordinary
//   character; a line longer than 255 characters gives its first 255 and the rest of the line
//   is skipped; the file ends at its physical end or at the first 1Ah;
// - writing: every line is written at once with CR LF after it, so an error shows right after
//   the write that met it (a write that stores fewer bytes is DiskFull);
// - appending: when one of the last 128 bytes (of the whole file when shorter) is 1Ah, the
//   file is first cut at the first such byte.
#include <array>
#include <cstdint>
#include <string_view>

#include "common/bounded_text.h"
#include "platform/dos/dos_files.h"

struct TextFile {
  DosHandle Handle = NoHandle;
  std::array<std::uint8_t, 512> Buffer{};
  std::uint16_t BufferPos = 0;
  std::uint16_t BufferEnd = 0;
  bool PhysicalEnd = false;  // the host file has no more bytes
  bool MarkSeen = false;     // a 1Ah ended the text
  bool LineCut = false;      // the line read last had more than 255 characters
};

DosError TextOpenRead(TextFile& file, std::string_view path);
struct DosDir;
// dir\name, with no link in name followed (see dos_scratch.h).
DosError TextOpenReadBelow(TextFile& file, const DosDir& dir, std::string_view name);
// Lines through a handle opened elsewhere, such as a scratch file's; TextClose is not needed.
void TextAttach(TextFile& file, DosHandle handle);
DosError TextCreate(TextFile& file, std::string_view path);
DosError TextOpenAppend(TextFile& file, std::string_view path);
DosError TextReadLine(TextFile& file, Text255& line);
// True once nothing but the end remains.
bool TextEof(TextFile& file);
DosError TextWrite(TextFile& file, std::string_view text);  // no line end
DosError TextWriteLine(TextFile& file, std::string_view line);
DosError TextClose(TextFile& file);
