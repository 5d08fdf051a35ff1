#include "packet/packet_writer.h"

#include <array>
#include <cstdint>
#include <string>

#include "console/paced_output.h"
#include "installer/main_sequence.h"
#include "installer/target_dir.h"
#include "packet/packet_directory.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_scratch.h"

Text79 DestOverride;

namespace {

constexpr std::uint32_t CopyBlockBytes = 4096;

// The one copy buffer; nothing else uses it. On a page of its own, as dd's is: the kernel
// copies whole pages in and out of it.
alignas(CopyBlockBytes) std::array<std::uint8_t, CopyBlockBytes> CopyBuffer;

// DestOverride is one-shot on every way out, an abort from inside the paced output included.
struct OverrideReset {
  OverrideReset() = default;
  OverrideReset(const OverrideReset&) = delete;
  OverrideReset& operator=(const OverrideReset&) = delete;
  ~OverrideReset() { DestOverride = ""; }
};

enum class CopyOutcome : std::uint8_t { Ok, ReadError, WriteError };

// Copies the entry's contents into the open destination, one block per pass. A read that
// fails, or that delivers fewer bytes than the block still needs, is a read error: bytes that
// did not come from the file are never written. Both sides go by explicit positions, which
// keeps the copy as fast as dd's with the tick thread running beside it.
CopyOutcome CopyContents(const PacketEntry& entry, DosHandle destination) {
  const auto start = static_cast<std::uint32_t>(PacketDir.DataStart + entry.Offset);
  const auto size = static_cast<std::uint32_t>(entry.Size);
  std::uint32_t written = 0;
  for (;;) {
    std::uint32_t got = 0;
    if (Failed(DosReadAt(InstallerFile, start + written, CopyBuffer.data(), CopyBlockBytes, got))) {
      return CopyOutcome::ReadError;
    }
    const std::uint32_t wanted = size - written >= CopyBlockBytes ? CopyBlockBytes : size - written;
    if (got < wanted) return CopyOutcome::ReadError;
    std::uint32_t put = 0;
    if (wanted > 0 && Failed(DosWriteAt(destination, written, CopyBuffer.data(), wanted, put))) {
      put = 0;
    }
    written += wanted;
    if (put < wanted) return CopyOutcome::WriteError;
    if (written >= size) return CopyOutcome::Ok;
  }
}

// Whether the entry can be copied whole from InstallerFile, told before anything is created.
enum class EntryState : std::uint8_t { Sound, Damaged, Unreadable };

EntryState CheckBeforeCopy(const PacketEntry& entry) {
  if (PacketDir.CutShort) return EntryState::Damaged;
  std::uint32_t fileSize = 0;
  if (Failed(DosFileSize(InstallerFile, fileSize))) return EntryState::Unreadable;
  return CheckEntry(entry, PacketDir.DataStart, fileSize) == EntryDamage::None
             ? EntryState::Sound
             : EntryState::Damaged;
}

void EndLine(std::string_view outcome, std::uint8_t attr) {
  PacedWrite(outcome, attr);
  PacedNewLine();
}

// The line and the copy of WriteFromPacket; with held, a whole file stays under its scratch
// name in held instead of taking its own.
bool WriteEntry(std::string_view name, ScratchFile* held) {
  const OverrideReset reset;
  const Text255 packetName = name;
  const Text255 shown = DestOverride.empty() ? packetName : Text255(DestOverride);

  PacedWrite("Writing ", ReportAttr);
  PacedWrite(shown, HighlightAttr);
  PacedWrite(" - ", ReportAttr);

  const std::uint8_t number = FindPacketEntry(packetName);
  if (number == 0) {
    // With the directory cut short the file may well be in the part that is missing.
    EndLine(PacketDir.CutShort ? "damaged in packet!" : "no such file in packet!", HighlightAttr);
    return false;
  }
  const PacketEntry& entry = PacketDir.Entries[number - 1];
  switch (CheckBeforeCopy(entry)) {
    case EntryState::Sound:
      break;
    case EntryState::Damaged:
      EndLine("damaged in packet!", HighlightAttr);
      return false;
    case EntryState::Unreadable:
      EndLine("read error", ReportAttr);
      return false;
  }

  // The copy goes to a scratch file beside the destination, which takes the destination's
  // name only when whole: a failure leaves whatever had the name before. From the create to
  // the commit nothing goes to the console, so an abort raised by the paced output can never
  // leave a scratch file behind.
  ScratchFile file;
  switch (DosCreateScratch(HeldTargetDir, shown.View(), file)) {
    case DosError::None:
      break;
    case DosError::LinkRefused:
      EndLine("is a link! leaving it as is.", HighlightAttr);
      return false;
    case DosError::NotRegularFile:
      EndLine("is not a file! leaving it as is.", HighlightAttr);
      return false;
    default:
      EndLine("create error!", HighlightAttr);
      return false;
  }
  CopyOutcome outcome = CopyContents(entry, file.Handle);
  DosSetFileStamp(file.Handle, entry.Stamp);
  if (outcome != CopyOutcome::Ok) {
    DosDropScratch(file);
  } else if (held != nullptr) {
    *held = file;
  } else if (Failed(DosCommitScratch(file))) {
    outcome = CopyOutcome::WriteError;  // closing or renaming failed: the old file stays
  }

  switch (outcome) {
    case CopyOutcome::Ok:
      EndLine("Ok", ReportAttr);
      break;
    case CopyOutcome::ReadError:
      EndLine("read error", ReportAttr);
      break;
    case CopyOutcome::WriteError:
      EndLine("write error", ReportAttr);
      break;
  }
  return outcome == CopyOutcome::Ok;
}

}  // namespace

bool ExampleControlWritten = true;

bool WriteFromPacket(std::string_view name) {
  return WriteEntry(name, nullptr);
}

bool WriteFromPacketHeld(std::string_view name, ScratchFile& held) {
  held = ScratchFile{};
  return WriteEntry(name, &held);
}

void CommitHeldFile(ScratchFile& held) {
  if (held.Handle == NoHandle) return;  // its line told why there is none
  const std::string name = held.FinalName;
  if (!Failed(DosCommitScratch(held))) return;
  PacedWrite("Writing ", ReportAttr);
  PacedWrite(name, HighlightAttr);
  PacedWrite(" - ", ReportAttr);
  EndLine("write error", ReportAttr);
}

void DropHeldFile(ScratchFile& held, std::string_view why) {
  if (held.Handle == NoHandle) return;
  const std::string name = held.FinalName;
  DosDropScratch(held);
  PacedWrite("Writing ", ReportAttr);
  PacedWrite(name, HighlightAttr);
  PacedWrite(" - ", ReportAttr);
  EndLine(why, HighlightAttr);
}

void InstallExamples() {
  ExampleControlWritten = false;
  const std::string path = TargetDir + "\\EXAMPLE";
  // A link in EXAMPLE's place would take the examples wherever it points: it is not entered.
  // Its line has the form of the line for an EXAMPLE that cannot be made.
  if (DosEntryKind(HeldTargetDir, "EXAMPLE") == EntryKind::Link) {
    PacedWrite("Creating ", ReportAttr);
    PacedWrite(path, HighlightAttr);
    PacedWrite(" - ", ReportAttr);
    EndLine("is a link! no examples will be installed.", HighlightAttr);
    return;
  }
  if (Failed(DosFindBelow(HeldTargetDir, "EXAMPLE"))) {
    PacedWrite("Creating ", ReportAttr);
    PacedWrite(path, HighlightAttr);
    PacedWrite(" - ", ReportAttr);
    if (Failed(DosMakeDirBelow(HeldTargetDir, "EXAMPLE"))) {
      EndLine("failed! no examples will be installed.", HighlightAttr);
      return;
    }
    EndLine("Ok", ReportAttr);
  }

  struct ExampleFile {
    const char* Destination;
    const char* PacketName;
  };
  static constexpr std::array<ExampleFile, 5> Examples{{
      {"EXAMPLE\\QX-ZEV.CTL", "ZEV.CTL"},
      {"EXAMPLE\\TITLE.ZEV", "TITLE.ZEV"},
      {"EXAMPLE\\HAT.ZEV", "HAT.ZEV"},
      {"EXAMPLE\\FOOT.ZEV", "FOOT.ZEV"},
      {"EXAMPLE\\BDL.ZEV", "BDL.ZEV"},
  }};
  for (const ExampleFile& example : Examples) {
    DestOverride = example.Destination;
    const bool written = WriteFromPacket(example.PacketName);
    if (example.Destination == Examples[0].Destination) ExampleControlWritten = written;
  }
}
