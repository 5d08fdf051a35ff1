// The old FOOTALL/FOOTNEW pair becomes one FOOT.ZEV in the destination. The joined text is
// built under a scratch name and takes its name only when whole, so after any failure either
// the old pair or a complete join is there. Only files directly in the destination are ever
// deleted or replaced, never one of the installation's own, never a link or anything but a
// regular file, and never a source of which some bytes did not go into the join.
#include "upgrade/footer_merge.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/text_ops.h"
#include "console/paced_output.h"
#include "installer/target_dir.h"
#include "packet/packet_directory.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_scratch.h"
#include "upgrade/upgrade_steps.h"

namespace {

constexpr std::size_t KeywordSpan = 20;  // a footer keyword must lie wholly within these
constexpr std::uint32_t MarkLookBack = 128;
constexpr std::uint32_t CopyBlock = 4096;
constexpr std::uint8_t EndMark = 0x1A;

// The rest of the line after its first word, without the blanks around it. Whole: a file name
// cut short could name another file, which the join would then take and delete.
Text255 LineValue(std::string_view line, std::size_t wordLength) {
  std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return Text255();
  start = std::min(line.size(), start + wordLength);
  std::string_view value = line.substr(start);
  const std::size_t first = value.find_first_not_of(' ');
  if (first == std::string_view::npos) return Text255();
  value.remove_prefix(first);
  value.remove_suffix(value.size() - 1 - value.find_last_not_of(' '));
  return Text255(value);
}

// Where a value names its own directory: a separator, or a drive in front.
constexpr std::string_view DirectoryMarks = "\\/:";

bool HoldsDirectory(std::string_view value) {
  return value.find_first_of(DirectoryMarks) != std::string_view::npos;
}

// The installation's own files: whatever a footer value says, none of them is deleted or
// replaced by the join.
bool OwnName(std::string_view name) {
  static constexpr std::string_view Own[] = {
      "ZEV.CTL", "ZEV.EXE", "CONVERT.EXE", "NEWS.ZEV",   "README.ZEV",     "TITLE.ZEV",
      "HAT.ZEV", "BDL.ZEV", "EXAMPLE",     "ZEV210.EXE", OldControlScratch};
  for (const std::string_view own : Own) {
    if (SameDosName(name, own)) return true;
  }
  return !SameDosName(name, FooterName) && FindPacketEntry(UpperCased(name)) != 0;
}

// One footer file as the join sees it.
struct Footer {
  std::string Path;        // a DOS path, when it is looked up by name; else it is Name below
  std::string_view Value;  // the value, for the report
  std::string Name;        // its name in the held destination; empty when it lies elsewhere
  DosFileId Id;            // the file that was opened, whatever name led to it
  bool Whole = false;      // every byte of it is in the joined text, where a reader finds it
  enum class Fate : std::uint8_t { Stays, Joined, NotWhole, DeleteFailed } End = Fate::Stays;
  bool Inside() const { return !Name.empty(); }
};

// A value with a directory of its own is a DOS path; whether it lies directly in the
// destination is judged against the held directory, and one that does is taken from there.
void PlaceByPath(Footer& footer, std::string path) {
  footer.Path = std::move(path);
  if (DosNameIn(HeldTargetDir, footer.Path, footer.Name)) footer.Path.clear();
}

// FOOTNEW is looked for in the FOOTALL file's directory unless it names its own; a plain name
// in the destination is a name below the held directory, never the destination's name again.
void FindFooters(const UpgradeContext& context, Footer& all, Footer& fresh) {
  const std::string_view allValue = context.FootAllValue.View();
  const std::string_view newValue = context.FootNewValue.View();
  all.Value = allValue;
  fresh.Value = newValue;
  if (HoldsDirectory(allValue)) {
    PlaceByPath(all, std::string(allValue));
  } else {
    all.Name = allValue;
  }
  if (HoldsDirectory(newValue)) {
    PlaceByPath(fresh, std::string(newValue));
  } else if (!HoldsDirectory(allValue)) {
    fresh.Name = newValue;
  } else {
    const std::size_t last = allValue.find_last_of(DirectoryMarks);
    PlaceByPath(fresh, std::string(allValue.substr(0, last + 1)) + std::string(newValue));
  }
}

// A footer that is a link in the destination is read where it leads, like one elsewhere; it
// is never deleted (see DosDeleteBelow).
DosError OpenFooter(const Footer& footer, DosAccess access, DosHandle& handle) {
  if (footer.Inside()) return DosOpenBelow(HeldTargetDir, footer.Name, access, handle, true);
  return DosOpen(footer.Path, access, handle);
}

enum class Join { Done, ReadFailed, WriteFailed };

// The FOOTALL text as it stands, but ending at an end-of-file mark among its last 128 bytes,
// which is where appending to it would have started. Not whole when that cut drops bytes
// other than the mark itself, or when a mark before it hides the rest from a DOS reader.
Join CopyAllText(DosHandle all, TextFile& joined, bool& whole) {
  whole = false;
  std::uint32_t size = 0;
  if (Failed(DosFileSize(all, size))) return Join::ReadFailed;
  const std::uint32_t tailStart = size > MarkLookBack ? size - MarkLookBack : 0;
  std::array<std::uint8_t, MarkLookBack> tail{};
  std::uint32_t got = 0;
  if (Failed(DosSeek(all, tailStart)) || Failed(DosRead(all, tail.data(), size - tailStart, got)) ||
      got != size - tailStart) {
    return Join::ReadFailed;
  }
  std::uint32_t end = size;
  for (std::uint32_t i = 0; i < got; ++i) {
    if (tail[i] == EndMark) {
      end = tailStart + i;
      break;
    }
  }
  bool markInside = false;

  if (Failed(DosSeek(all, 0))) return Join::ReadFailed;
  std::array<char, CopyBlock> block{};
  for (std::uint32_t copied = 0; copied < end;) {
    const std::uint32_t want = std::min(CopyBlock, end - copied);
    if (Failed(DosRead(all, block.data(), want, got)) || got != want) return Join::ReadFailed;
    if (std::memchr(block.data(), EndMark, want) != nullptr) markInside = true;
    if (Failed(TextWrite(joined, std::string_view(block.data(), want)))) return Join::WriteFailed;
    copied += want;
  }
  whole = !markInside && end + 1 >= size;
  return Join::Done;
}

// Line by line by the text-file rules: not whole when a line lost its end past 255 characters
// or bytes follow an end mark.
Join CopyNewLines(TextFile& footNew, TextFile& joined, bool& whole) {
  whole = false;
  bool anyCut = false;
  for (;;) {
    if (TextEof(footNew)) {
      if (ReadFailedAtEnd(footNew)) return Join::ReadFailed;
      whole = !anyCut && !(footNew.MarkSeen && BytesAfterMark(footNew));
      return Join::Done;
    }
    Text255 line;
    if (Failed(TextReadLine(footNew, line))) return Join::ReadFailed;
    anyCut = anyCut || footNew.LineCut;
    if (Failed(TextWriteLine(joined, line))) return Join::WriteFailed;
  }
}

Join BuildJoinedText(DosHandle all, TextFile& footNew, TextFile& joined, Footer& allFooter,
                     Footer& newFooter) {
  Join outcome = CopyAllText(all, joined, allFooter.Whole);
  if (outcome == Join::Done && Failed(TextWriteLine(joined, FooterSeparator))) {
    outcome = Join::WriteFailed;
  }
  if (outcome == Join::Done) outcome = CopyNewLines(footNew, joined, newFooter.Whole);
  return outcome;
}

// Where the joined text goes: FOOT.ZEV when that name is free or is one of the footers; else,
// as a DOS rename would leave it, under the FOOTALL file's name when that file may be replaced.
struct Target {
  std::string Name;            // in the destination; empty: nowhere
  Footer* Replaces = nullptr;  // the footer whose name it takes, if any
  std::string Refusal;         // why FOOT.ZEV is not used, for the report
};

Target ChooseTarget(Footer& all, Footer& fresh) {
  Target target;
  const EntryKind foot = DosEntryKind(HeldTargetDir, FooterName);
  Footer* named = nullptr;
  for (Footer* footer : {&all, &fresh}) {
    if (footer->Inside() && SameDosName(footer->Name, FooterName)) named = footer;
  }
  if (foot == EntryKind::Missing || (foot == EntryKind::File && named != nullptr)) {
    target.Name = FooterName;
    target.Replaces = named;
    return target;
  }
  target.Refusal = foot == EntryKind::Link ? "FOOT.ZEV a link!" : "FOOT.ZEV exists!";
  if (all.Inside() && !OwnName(all.Name) &&
      DosEntryKind(HeldTargetDir, all.Name) == EntryKind::File) {
    target.Name = all.Name;
    target.Replaces = &all;
  }
  return target;
}

// The sources go once the joined text is in place, each only when all of it is in there, it
// lies in the destination, it is not one of the installation's own files, and its name still
// holds the very file that was read: never the name just written, however it was spelt.
void RemoveSources(Footer& all, Footer& fresh, const Target& target) {
  for (Footer* footer : {&all, &fresh}) {
    if (footer == target.Replaces || (footer->Inside() && SameDosName(footer->Name, target.Name))) {
      footer->End = Footer::Fate::Joined;
      continue;
    }
    if (!footer->Whole) {
      footer->End = Footer::Fate::NotWhole;
      continue;
    }
    if (!footer->Inside() || OwnName(footer->Name)) continue;
    const DosError deleted = DosDeleteBelow(HeldTargetDir, footer->Name, &footer->Id);
    if (!Failed(deleted)) {
      footer->End = Footer::Fate::Joined;
    } else if (deleted != DosError::LinkRefused && deleted != DosError::NotRegularFile &&
               deleted != DosError::FileNotFound) {
      footer->End = Footer::Fate::DeleteFailed;
    }
  }
}

// Which sources are denied, for the report: "FOOTALL", "FOOTNEW" or "both".
std::string Denied(bool allDenied, bool newDenied) {
  if (allDenied && newDenied) return "both access denied!";
  return std::string(allDenied ? "FOOTALL" : "FOOTNEW") + " access denied!";
}

// ", X kept" for the sources that stay: by the rules, or because not all of them is joined
// (which the operator must know), or because deleting failed.
void ReportWhatStays(const Footer& all, const Footer& fresh) {
  struct Phrase {
    Footer::Fate Fate;
    const char* Before;
    const char* After;
  };
  static constexpr Phrase Phrases[] = {{Footer::Fate::Stays, ", ", " kept"},
                                       {Footer::Fate::NotWhole, ", ", " kept, not all joined"},
                                       {Footer::Fate::DeleteFailed, ", delete error! ", " stays"}};
  for (const Phrase& phrase : Phrases) {
    const bool allStays = all.End == phrase.Fate;
    const bool newStays = fresh.End == phrase.Fate;
    if (!allStays && !newStays) continue;
    std::string text = phrase.Before;
    if (allStays && newStays) {
      // Two names would run past the report line.
      text += phrase.Fate == Footer::Fate::DeleteFailed ? "both stay"
                                                        : "both" + std::string(phrase.After);
    } else {
      text += allStays ? all.Value : fresh.Value;
      text += phrase.After;
    }
    PacedWrite(text, HighlightAttr);
  }
}

}  // namespace

void ScanFooterKeys(UpgradeContext& context) {
  for (Text255& line : context.OldLines) {
    std::string head = UpperCased(line.View().substr(0, KeywordSpan));
    const std::string word = CutFirstWord(head);
    const bool isAll = word == "FOOTALL";
    if (!isAll && word != "FOOTNEW") continue;
    const Text255 value = LineValue(line.View(), word.size());
    if (isAll) {
      context.FootAllValue = value;
      line = FootReplacementLine;
    } else {
      context.FootNewValue = value;
    }
  }
}

void MergeFooters(UpgradeContext& context) {
  if (context.FootAllValue.empty() || context.FootNewValue.empty()) return;
  Footer all;
  Footer fresh;
  FindFooters(context, all, fresh);

  PacedWrite("Copying ", ReportAttr);
  PacedWrite("FOOTALL", HighlightAttr);
  PacedWrite("+", ReportAttr);
  PacedWrite("FOOTNEW", HighlightAttr);
  PacedWrite(" into ", ReportAttr);
  PacedWrite("FOOT", HighlightAttr);
  PacedWrite(" - ", ReportAttr);

  // Read and write access, as appending would need: a read-only FOOTALL file stays as it is.
  // Both are opened only as regular files, and what each name is gets learnt before it is
  // opened: a FIFO would hold the run, a device act or feed it without end.
  DosHandle allFile = NoHandle;
  if (Failed(OpenFooter(all, DosAccess::ReadWrite, allFile))) {
    PacedWrite("append error", HighlightAttr);
    PacedNewLine();
    return;
  }
  TextFile newFile;
  DosHandle newHandle = NoHandle;
  if (Failed(OpenFooter(fresh, DosAccess::Read, newHandle))) {
    DosClose(allFile);
    PacedWrite("read error", HighlightAttr);
    PacedNewLine();
    return;
  }
  TextAttach(newFile, newHandle);
  const auto closeBoth = [&] {
    DosClose(allFile);  // both sources were only read: a failed close loses nothing
    TextClose(newFile);
  };

  // Joining a file with itself would read and delete the very text it appends to, under
  // whatever two names it was reached.
  DosOwner allOwner;
  DosOwner newOwner;
  if (Failed(DosIdentify(allFile, all.Id, allOwner)) ||
      Failed(DosIdentify(newHandle, fresh.Id, newOwner))) {
    closeBoth();
    ReportLeftAsIs("read error!");
    return;
  }
  if (all.Id == fresh.Id) {
    closeBoth();
    ReportLeftAsIs("same file!");
    return;
  }
  // The join shows nobody a text the control file's owner could not have read: whoever runs
  // the installer, a footer value reveals nothing that is not theirs to read.
  const bool allDenied = !DosOwnerMayRead(allFile, context.ControlOwner);
  const bool newDenied = !DosOwnerMayRead(newHandle, context.ControlOwner);
  if (allDenied || newDenied) {
    closeBoth();
    ReportLeftAsIs(Denied(allDenied, newDenied));
    return;
  }

  const Target target = ChooseTarget(all, fresh);
  ScratchFile joined;
  DosError made = DosError::FileExists;
  if (!target.Name.empty()) made = DosCreateScratch(HeldTargetDir, target.Name, joined);
  if (Failed(made)) {
    closeBoth();
    ReportLeftAsIs(target.Name.empty() ? target.Refusal : std::string("create error!"));
    return;
  }
  // Nor does it show anyone else what its sources did not show them, its owner included.
  const bool allShown = DosNarrowScratchAccess(joined, allFile);
  const bool newShown = DosNarrowScratchAccess(joined, newHandle);
  if (!allShown || !newShown) {
    closeBoth();
    DosDropScratch(joined);
    ReportLeftAsIs(Denied(!allShown, !newShown));
    return;
  }

  // From the scratch's creation to its commit nothing goes to the console, so no abort can
  // leave it behind.
  TextFile out;
  TextAttach(out, joined.Handle);
  const Join outcome = BuildJoinedText(allFile, newFile, out, all, fresh);
  if (outcome != Join::Done) {
    closeBoth();
    DosDropScratch(joined);
    ReportLeftAsIs(outcome == Join::ReadFailed ? "read error!" : "write error!");
    return;
  }
  // A footer whose text is not all in the join keeps its name.
  if (target.Replaces != nullptr && !target.Replaces->Whole) {
    closeBoth();
    DosDropScratch(joined);
    ReportLeftAsIs("not all read!");
    return;
  }
  if (Failed(DosCommitScratch(joined))) {
    closeBoth();
    ReportLeftAsIs("write error!");  // closing or renaming: the old files stay
    return;
  }

  // The sources stay open until they are deleted, so that no other file can take the number
  // that tells them apart.
  RemoveSources(all, fresh, target);
  closeBoth();
  if (target.Refusal.empty()) {
    PacedWrite("Ok", ReportAttr);
  } else {
    PacedWrite(target.Refusal + " joined into ", HighlightAttr);
    PacedWrite(all.Value, HighlightAttr);
  }
  ReportWhatStays(all, fresh);
  PacedNewLine();
}
