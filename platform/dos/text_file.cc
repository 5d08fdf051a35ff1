// Line-oriented text files over the DOS file services.
#include "platform/dos/text_file.h"

#include <string>

#include "platform/dos/dos_scratch.h"

namespace {

constexpr std::uint8_t EndMark = 0x1A;
constexpr std::uint8_t CarriageReturn = 0x0D;
constexpr std::uint8_t LineFeed = 0x0A;
constexpr std::uint32_t AppendLookBack = 128;

// Buffer bytes may stay as they are: equal positions mark the buffer as empty, so the next Peek
// reads afresh.
void Reset(TextFile& file, DosHandle handle) {
  file.Handle = handle;
  file.BufferPos = 0;
  file.BufferEnd = 0;
  file.PhysicalEnd = false;
  file.MarkSeen = false;
  file.LineCut = false;
}

// Makes the next byte available unless the text has ended; false at the end.
DosError Peek(TextFile& file, bool& available) {
  available = false;
  // Both end flags stick until Reset, so no read is tried after the end and bytes behind the mark
  // stay out of reach.
  if (file.MarkSeen) return DosError::None;
  if (file.BufferPos >= file.BufferEnd) {
    if (file.PhysicalEnd) return DosError::None;
    std::uint32_t got = 0;
    const DosError result = DosRead(file.Handle, file.Buffer.data(),
                                    static_cast<std::uint32_t>(file.Buffer.size()), got);
    if (Failed(result)) return result;
    file.BufferPos = 0;
    file.BufferEnd = static_cast<std::uint16_t>(got);
    if (got == 0) {
      file.PhysicalEnd = true;
      return DosError::None;
    }
  }
  // The mark is not consumed, and it is tested on each byte about to be taken, so it ends the text
  // anywhere in the buffer.
  if (file.Buffer[file.BufferPos] == EndMark) {
    file.MarkSeen = true;
    return DosError::None;
  }
  available = true;
  return DosError::None;
}

// After a failed open the file holds NoHandle instead of whatever handle it had before.
DosError OpenFresh(TextFile& file, DosError result, DosHandle handle) {
  Reset(file, Failed(result) ? NoHandle : handle);
  return result;
}

}  // namespace

DosError TextOpenRead(TextFile& file, std::string_view path) {
  DosHandle handle = NoHandle;
  const DosError result = DosOpen(path, DosAccess::Read, handle);
  return OpenFresh(file, result, handle);
}

DosError TextOpenReadBelow(TextFile& file, const DosDir& dir, std::string_view name) {
  DosHandle handle = NoHandle;
  const DosError result = DosOpenBelow(dir, name, DosAccess::Read, handle);
  return OpenFresh(file, result, handle);
}

void TextAttach(TextFile& file, DosHandle handle) {
  Reset(file, handle);
}

DosError TextCreate(TextFile& file, std::string_view path) {
  DosHandle handle = NoHandle;
  const DosError result = DosCreate(path, handle);
  return OpenFresh(file, result, handle);
}

DosError TextOpenAppend(TextFile& file, std::string_view path) {
  DosHandle handle = NoHandle;
  DosError result = DosOpen(path, DosAccess::ReadWrite, handle);
  Reset(file, NoHandle);
  if (Failed(result)) return result;

  std::uint32_t size = 0;
  result = DosFileSize(handle, size);
  // For a file of 1000 bytes the search starts at 872; one of 100 bytes is searched from 0.
  const std::uint32_t start = size > AppendLookBack ? size - AppendLookBack : 0;
  std::uint8_t tail[AppendLookBack];
  std::uint32_t got = 0;
  if (!Failed(result)) result = DosSeek(handle, start);
  if (!Failed(result)) result = DosRead(handle, tail, size - start, got);
  std::uint32_t end = start + got;
  for (std::uint32_t i = 0; !Failed(result) && i < got; ++i) {
    if (tail[i] != EndMark) continue;
    end = start + i;
    // The cut is made at the current position, which the read above has moved past the mark, so
    // the seek must come first.
    result = DosSeek(handle, end);
    if (!Failed(result)) result = DosTruncateHere(handle);
    break;
  }
  // Writing goes on at the mark's old place, or behind the last byte read when there was none.
  if (!Failed(result)) result = DosSeek(handle, end);
  if (Failed(result)) {
    DosClose(handle);
    return result;
  }
  // Stored only after each step has succeeded; on the failure path the handle is closed and file
  // keeps NoHandle.
  file.Handle = handle;
  return DosError::None;
}

DosError TextReadLine(TextFile& file, Text255& line) {
  // At the end of the text the result is an empty line and no error, just as for a blank line, so
  // callers need TextEof to tell them apart.
  line = "";
  file.LineCut = false;
  bool available = false;
  for (;;) {
    const DosError result = Peek(file, available);
    if (Failed(result)) return result;
    // A last line without a CR ends here and is returned like the others.
    if (!available) return DosError::None;
    const char c = static_cast<char>(file.Buffer[file.BufferPos++]);
    if (static_cast<std::uint8_t>(c) == CarriageReturn) break;
    // Past 255 characters the rest of the line is dropped here.
    if (line.size() == line.capacity()) file.LineCut = true;
    line.Append(c);
  }
  // The CR may have been the buffer's last byte, so looking for the LF can take another read. If
  // that read fails the error is returned, though line already holds its text.
  const DosError result = Peek(file, available);
  if (Failed(result)) return result;
  if (available && file.Buffer[file.BufferPos] == LineFeed) ++file.BufferPos;
  return DosError::None;
}

bool TextEof(TextFile& file) {
  // Peek may fill the buffer but takes no byte, so asking does not disturb the next TextReadLine.
  bool available = false;
  // A read that fails leaves nothing more to read either.
  return Failed(Peek(file, available)) || !available;
}

DosError TextWrite(TextFile& file, std::string_view text) {
  std::uint32_t put = 0;
  const auto count = static_cast<std::uint32_t>(text.size());
  const DosError result = DosWrite(file.Handle, text.data(), count, put);
  if (Failed(result)) return result;
  return put < count ? DosError::DiskFull : DosError::None;
}

DosError TextWriteLine(TextFile& file, std::string_view line) {
  // Text and line end are joined first so that they go out in a single write.
  std::string whole(line);
  whole += "\r\n";
  return TextWrite(file, whole);
}

DosError TextClose(TextFile& file) {
  const DosError result = DosClose(file.Handle);
  // The handle is forgotten even when closing fails, so it is not used again.
  Reset(file, NoHandle);
  return result;
}
