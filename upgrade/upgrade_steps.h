#pragma once
// Small pieces both halves of the upgrade use.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/bounded_text.h"
#include "console/paced_output.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/text_file.h"

// TextEof also answers true when the read behind it failed; only a real end sets a flag.
inline bool ReadFailedAtEnd(const TextFile& file) {
  return !file.PhysicalEnd && !file.MarkSeen;
}

// Bytes after the end mark are not part of the text; one mark as the very last byte is what
// DOS editors leave. Unknown counts as bytes after it.
inline bool BytesAfterMark(const TextFile& file) {
  std::uint32_t position = 0;
  std::uint32_t size = 0;
  if (Failed(DosTell(file.Handle, position)) || Failed(DosFileSize(file.Handle, size))) return true;
  const std::uint32_t mark = position - (file.BufferEnd - file.BufferPos);
  return mark + 1 < size;
}

// A failure after which nothing on disk has changed ends the report line thus.
inline void ReportLeftAsIs(std::string_view what) {
  std::string text(what);
  text += " leaving all as is.";
  PacedWrite(text, HighlightAttr);
  PacedNewLine();
}
