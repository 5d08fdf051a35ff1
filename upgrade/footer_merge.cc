// The old FOOTALL/FOOTNEW pair becomes one FOOT.ZEV in the destination. The joined text is
// built under a scratch name and takes its name only when whole, so after any failure either
// the old pair or a complete join is there. Only files directly in the destination are ever
// deleted or replaced, never one of the installation's own, never a link or anything but a
// regular file, and never a source of which some bytes did not go into the join.
#include "upgrade/footer_merge.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/text_ops.h"
#include "console/paced_output.h"
#include "installer/target_dir.h"
#include "packet/packet_directory.h"
#include "platform/dos/dos_credentials.h"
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

constexpr std::string_view FootAllWord = "FOOTALL";
constexpr std::string_view FootNewWord = "FOOTNEW";

// The footer keyword a line begins with, wholly within its first 20 characters and letter case
// aside; empty for any other line.
std::string FooterWord(std::string_view line) {
  std::string head = UpperCased(line.substr(0, std::min(line.size(), KeywordSpan)));
  std::string word = CutFirstWord(head);
  if (word != FootAllWord && word != FootNewWord) word.clear();
  return word;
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

using Footer = FooterSource;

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
// other than the mark itself, or when a mark before it hides the rest from a DOS reader; hides
// then tells that all that follows it in the join is hidden too.
Join CopyAllText(DosHandle all, TextFile& joined, bool& whole, bool& hides) {
  whole = false;
  hides = false;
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
  hides = markInside;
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
  bool hidden = false;
  Join outcome = CopyAllText(all, joined, allFooter.Whole, hidden);
  if (outcome == Join::Done && Failed(TextWriteLine(joined, FooterSeparator))) {
    outcome = Join::WriteFailed;
  }
  if (outcome == Join::Done) outcome = CopyNewLines(footNew, joined, newFooter.Whole);
  // Behind an early mark of FOOTALL's no reader finds the FOOTNEW text: it is not joined.
  if (hidden) newFooter.Whole = false;
  return outcome;
}

// Where the joined text goes: FOOT.ZEV when that name is free or is one of the footers; else,
// as a DOS rename would leave it, under the FOOTALL file's name when that file may be replaced.
// earlier: a regular FOOT.ZEV that is none of the footers, which may be this join as an earlier
// run that was stopped left it.
void ChooseTarget(FooterJoin& join, bool& earlier) {
  const EntryKind foot = DosEntryKind(HeldTargetDir, FooterName);
  Footer* named = nullptr;
  for (Footer* footer : {&join.All, &join.New}) {
    if (footer->Inside() && SameDosName(footer->Name, FooterName)) named = footer;
  }
  earlier = foot == EntryKind::File && named == nullptr;
  if (foot == EntryKind::Missing || (foot == EntryKind::File && named != nullptr)) {
    join.TargetName = FooterName;
    join.Replaced = named;
    return;
  }
  join.Refusal = foot == EntryKind::Link ? "FOOT.ZEV a link!" : "FOOT.ZEV exists!";
  if (join.All.Inside() && !OwnName(join.All.Name) &&
      DosEntryKind(HeldTargetDir, join.All.Name) == EntryKind::File) {
    join.TargetName = join.All.Name;
    join.Replaced = &join.All;
  }
}

// Whether the destination's file name holds exactly the bytes of the open scratch.
bool SameBytesAs(DosHandle scratch, std::string_view name) {
  DosHandle other = NoHandle;
  if (Failed(DosOpenBelow(HeldTargetDir, name, DosAccess::Read, other))) return false;
  std::uint32_t size = 0;
  std::uint32_t otherSize = 0;
  bool same = !Failed(DosFileSize(scratch, size)) && !Failed(DosFileSize(other, otherSize)) &&
              size == otherSize;
  std::array<char, CopyBlock> mine{};
  std::array<char, CopyBlock> theirs{};
  for (std::uint32_t at = 0; same && at < size; at += CopyBlock) {
    const std::uint32_t want = std::min(CopyBlock, size - at);
    std::uint32_t got = 0;
    std::uint32_t gotOther = 0;
    same = !Failed(DosReadAt(scratch, at, mine.data(), want, got)) &&
           !Failed(DosReadAt(other, at, theirs.data(), want, gotOther)) && got == want &&
           gotOther == want && std::memcmp(mine.data(), theirs.data(), want) == 0;
  }
  DosClose(other);
  return same;
}

// The sources go once the joined text is in place, each only when all of it is in there, it
// lies in the destination, it is not one of the installation's own files, and its name still
// holds the very file that was read: never the name just written, however it was spelt.
// Each footer to remove is handed to the change; the rest get their fates here.
void ChooseRemovals(FooterJoin& join, BoardChange& change) {
  for (Footer* footer : {&join.All, &join.New}) {
    footer->Removal = -1;
    if (footer == join.Replaced ||
        (footer->Inside() && SameDosName(footer->Name, join.TargetName))) {
      footer->End = Footer::Fate::Joined;
      continue;
    }
    if (!footer->Whole) {
      footer->End = Footer::Fate::NotWhole;
      continue;
    }
    if (!footer->Inside() || OwnName(footer->Name)) continue;
    footer->Removal = static_cast<int>(change.Removals.size());
    change.Removals.push_back({footer->Name, footer->Id});
  }
}

// Whether a failure may pass another time: an input or output error, a full disk, a stop, a
// right the user lacks. The old control file then stays, and the next run joins again.
bool MayPass(DosError error) {
  switch (error) {
    case DosError::AccessDenied:  // the operator may give the rights, then run again
    case DosError::ReadFault:
    case DosError::WriteFault:
    case DosError::DiskFull:
    case DosError::GeneralFailure:
    case DosError::StopRequested:
    case DosError::NotEnoughMemory:
    case DosError::TooManyOpenFiles:
      return true;
    default:
      return false;
  }
}

// Closes the sources, which stay open until they are deleted, so that no other file can take
// the number that tells them apart.
void CloseSources(FooterJoin& join) {
  if (join.AllFile != NoHandle) DosClose(join.AllFile);  // only read: a failed close loses nothing
  join.AllFile = NoHandle;
  if (join.NewFile.Handle != NoHandle) TextClose(join.NewFile);
  join.NewFile.Handle = NoHandle;
}

// The kernel refused the user the file (not DOS: a directory, or a read-only file for writing).
bool KernelRefused(DosError opened) {
  return opened == DosError::AccessDenied && (errno == EACCES || errno == EPERM);
}

// The DOS read-only attribute: the owner's write bit.
bool ReadOnly(DosHandle file) {
  struct stat st {};
  return fstat(file, &st) != 0 || (st.st_mode & S_IWUSR) == 0;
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
  for (const std::string_view line : context.OldLines) {
    const std::string word = FooterWord(line);
    if (word.empty()) continue;
    (word == FootAllWord ? context.FootAllValue : context.FootNewValue) =
        LineValue(line, word.size());
  }
  ReplaceOldLines(
      context.OldLines, [](std::string_view line) { return FooterWord(line) == FootAllWord; },
      FootReplacementLine);
}

void JoinFooters(const UpgradeContext& context, FooterJoin& join) {
  if (context.FootAllValue.empty() || context.FootNewValue.empty()) return;
  join.Attempted = true;
  Footer& all = join.All;
  Footer& fresh = join.New;
  FindFooters(context, all, fresh);

  // Both are only read, with the rights of the user the work is for: the kernel decides what
  // they may read, by permission bits, access lists, /proc's rules and every directory on the
  // way. Both are opened only as regular files, and what each name is gets learnt before it
  // is opened: a FIFO would hold the run, a device act or feed it without end.
  const DosError allOpened = OpenFooter(all, DosAccess::Read, join.AllFile);
  const bool allDenied = KernelRefused(allOpened);
  if (Failed(allOpened)) join.AllFile = NoHandle;
  if (Failed(allOpened) && !allDenied) {
    join.Outcome = "append error";
    join.Retry = MayPass(allOpened);
    return;
  }
  // A read-only FOOTALL file stays as it is: DOS would not have appended to it.
  if (!allDenied && ReadOnly(join.AllFile)) {
    CloseSources(join);
    join.Outcome = "append error";
    return;
  }
  DosHandle newHandle = NoHandle;
  const DosError newOpened = OpenFooter(fresh, DosAccess::Read, newHandle);
  const bool newDenied = KernelRefused(newOpened);
  if (allDenied || newDenied) {
    if (!Failed(newOpened)) DosClose(newHandle);
    CloseSources(join);
    join.Outcome = Denied(allDenied, newDenied) + " leaving all as is.";
    join.Retry = true;
    return;
  }
  if (Failed(newOpened)) {
    CloseSources(join);
    join.Outcome = "read error";
    join.Retry = MayPass(newOpened);
    return;
  }
  TextAttach(join.NewFile, newHandle);
  const auto fail = [&](const std::string& outcome, bool mayPass = false) {
    CloseSources(join);
    join.Outcome = outcome;
    join.Retry = mayPass;
  };

  // Joining a file with itself would read and delete the very text it appends to, under
  // whatever two names it was reached.
  DosOwner allOwner;
  DosOwner newOwner;
  if (Failed(DosIdentify(join.AllFile, all.Id, allOwner)) ||
      Failed(DosIdentify(newHandle, fresh.Id, newOwner))) {
    return fail("read error! leaving all as is.", true);
  }
  if (all.Id == fresh.Id) return fail("same file! leaving all as is.");

  bool earlier = false;
  ChooseTarget(join, earlier);
  // With FOOT.ZEV in the way the text is still made under its name, to be compared with it.
  const std::string scratchFor =
      join.TargetName.empty() && earlier ? std::string(FooterName) : join.TargetName;
  // The joined text is born as the user's, the FOOTALL file's group, and shows no one more than
  // each of its sources did.
  ScratchFile joined;
  ScratchLike like;
  like.TextFrom[0] = join.AllFile;
  like.TextFrom[1] = newHandle;
  DosError made = DosError::FileExists;
  if (!scratchFor.empty()) made = DosCreateScratch(HeldTargetDir, scratchFor, joined, like);
  if (Failed(made)) {
    return fail(join.TargetName.empty() ? join.Refusal + " leaving all as is."
                                        : std::string("create error! leaving all as is."),
                !join.TargetName.empty() && MayPass(made));
  }

  // From the scratch's creation to its commit nothing goes to the console, so no abort can
  // leave it behind.
  TextFile out;
  TextAttach(out, joined.Handle);
  const Join outcome = BuildJoinedText(join.AllFile, join.NewFile, out, all, fresh);
  if (outcome != Join::Done) {
    DosDropScratch(joined);
    return fail(outcome == Join::ReadFailed ? "read error! leaving all as is."
                                            : "write error! leaving all as is.",
                true);
  }
  // A stopped run may have put this very join in place already and left the old control file.
  if (earlier && SameBytesAs(joined.Handle, FooterName)) {
    DosDropScratch(joined);
    join.TargetName = FooterName;
    join.Replaced = nullptr;
    join.Refusal.clear();
    join.Finished = true;
    return;
  }
  if (join.TargetName.empty()) {
    DosDropScratch(joined);
    return fail(join.Refusal + " leaving all as is.");
  }
  // A footer whose text is not all in the join keeps its name.
  if (join.Replaced != nullptr && !join.Replaced->Whole) {
    DosDropScratch(joined);
    return fail("not all read! leaving all as is.");
  }
  // Whole on the disk; it takes its name with the rest of the change.
  if (Failed(DosSealScratch(joined))) return fail("write error! leaving all as is.", true);
  join.Joined = joined;
  join.Finished = true;
}

void NameJoinedFooter(UpgradeContext& context) {
  if (context.FootAllValue.empty() || context.FootNewValue.empty()) return;
  FooterJoin plan;
  FindFooters(context, plan.All, plan.New);
  bool earlier = false;
  ChooseTarget(plan, earlier);
  if (plan.TargetName.empty() || SameDosName(plan.TargetName, FooterName)) return;
  const std::string line = "FOOT        " + plan.TargetName;
  ReplaceOldLines(
      context.OldLines, [](std::string_view old) { return old == FootReplacementLine; }, line);
}

void StageFooterJoin(FooterJoin& join, BoardChange& change) {
  if (!join.Finished) return;
  if (join.Joined.Directory >= 0) {
    change.Staged.push_back(join.Joined);
    join.Joined = ScratchFile{};  // the change owns it now
  }
  ChooseRemovals(join, change);
}

void SettleFooterJoin(FooterJoin& join, const BoardChange& change, bool done) {
  if (join.Joined.Directory >= 0) DosDropScratch(join.Joined);  // never handed to a change
  for (Footer* footer : {&join.All, &join.New}) {
    if (!done || footer->Removal < 0) continue;
    const DosError removed = change.Removals[static_cast<std::size_t>(footer->Removal)].Result;
    if (!Failed(removed)) {
      footer->End = Footer::Fate::Joined;
    } else if (removed != DosError::LinkRefused && removed != DosError::NotRegularFile &&
               removed != DosError::FileNotFound) {
      footer->End = Footer::Fate::DeleteFailed;
    }
  }
  CloseSources(join);
}

void ReportFooterJoin(const FooterJoin& join) {
  if (!join.Attempted) return;
  PacedWrite("Copying ", ReportAttr);
  PacedWrite("FOOTALL", HighlightAttr);
  PacedWrite("+", ReportAttr);
  PacedWrite("FOOTNEW", HighlightAttr);
  PacedWrite(" into ", ReportAttr);
  PacedWrite("FOOT", HighlightAttr);
  PacedWrite(" - ", ReportAttr);
  if (!join.Finished) {
    PacedWrite(join.Outcome, HighlightAttr);
    PacedNewLine();
    return;
  }
  if (join.Refusal.empty()) {
    PacedWrite("Ok", ReportAttr);
  } else {
    PacedWrite(join.Refusal + " joined into ", HighlightAttr);
    PacedWrite(join.All.Value, HighlightAttr);
  }
  ReportWhatStays(join.All, join.New);
  PacedNewLine();
}

void MergeFooters(UpgradeContext& context) {
  FooterJoin join;
  {
    const DosActingAs acting(context.User);
    if (Failed(acting.Result)) {
      join.Attempted = !context.FootAllValue.empty() && !context.FootNewValue.empty();
      join.Outcome = "append error";
    } else {
      JoinFooters(context, join);
      BoardChange change;
      StageFooterJoin(join, change);
      std::string older;
      const bool done = !join.Finished || CommitBoardChange(change, older) == ChangeEnd::Done;
      if (!done) {
        join.Finished = false;
        join.Outcome = "write error! leaving all as is.";
      }
      SettleFooterJoin(join, change, done && join.Finished);
    }
  }
  ReportFooterJoin(join);
}
