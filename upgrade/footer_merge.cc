// The old FOOTALL/FOOTNEW pair becomes one FOOT.ZEV. The joined text is built under a scratch
// name first, so that after any failure either the old pair or a complete FOOT.ZEV is there.
#include "upgrade/footer_merge.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text_ops.h"
#include "console/paced_output.h"
#include "installer/target_dir.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_path.h"
#include "upgrade/upgrade_steps.h"

namespace {

constexpr std::size_t KeywordSpan = 20;  // a footer keyword must lie wholly within these
constexpr std::uint32_t MarkLookBack = 128;
constexpr std::uint32_t CopyBlock = 4096;
constexpr std::uint8_t EndMark = 0x1A;
constexpr std::string_view JoinedName = "FOOT.ZEV";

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

// Where a value names its own directory: a backslash, or a drive in front.
constexpr std::string_view DirectoryMarks = "\\:";

bool HoldsDirectory(std::string_view value) {
  return value.find_first_of(DirectoryMarks) != std::string_view::npos;
}

struct FooterPaths {
  std::string All;      // the FOOTALL file
  std::string New;      // the FOOTNEW file
  std::string Joined;   // FOOT.ZEV
  std::string Scratch;  // where the joined text is built
};

FooterPaths FooterPathsOf(const UpgradeContext& context) {
  const std::string_view all = context.FootAllValue.View();
  const std::string_view fresh = context.FootNewValue.View();
  std::string dir;  // never cut: TargetDir of 79 characters and a backslash is 80
  const std::size_t last = all.find_last_of(DirectoryMarks);
  if (last != std::string_view::npos) {
    dir = all.substr(0, last + 1);
  } else {
    dir = TargetDir + "\\";
  }
  FooterPaths paths;
  paths.All = HoldsDirectory(all) ? std::string(all) : dir + std::string(all);
  paths.New = HoldsDirectory(fresh) ? std::string(fresh) : dir + std::string(fresh);
  paths.Joined = dir + std::string(JoinedName);
  paths.Scratch = dir + std::string(FooterScratch);
  return paths;
}

enum class Join { Done, ReadFailed, WriteFailed };

// The FOOTALL text as it stands, but ending at an end-of-file mark among its last 128 bytes,
// which is where appending to it would have started.
Join CopyAllText(DosHandle all, TextFile& joined) {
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

  if (Failed(DosSeek(all, 0))) return Join::ReadFailed;
  std::array<char, CopyBlock> block{};
  for (std::uint32_t copied = 0; copied < end;) {
    const std::uint32_t want = std::min(CopyBlock, end - copied);
    if (Failed(DosRead(all, block.data(), want, got)) || got != want) return Join::ReadFailed;
    if (Failed(TextWrite(joined, std::string_view(block.data(), want)))) return Join::WriteFailed;
    copied += want;
  }
  return Join::Done;
}

Join CopyNewLines(TextFile& footNew, TextFile& joined) {
  for (;;) {
    if (TextEof(footNew)) return ReadFailedAtEnd(footNew) ? Join::ReadFailed : Join::Done;
    Text255 line;
    if (Failed(TextReadLine(footNew, line))) return Join::ReadFailed;
    if (Failed(TextWriteLine(joined, line))) return Join::WriteFailed;
  }
}

Join BuildJoinedText(DosHandle all, TextFile& footNew, TextFile& joined) {
  Join outcome = CopyAllText(all, joined);
  if (outcome == Join::Done && Failed(TextWriteLine(joined, FooterSeparator))) {
    outcome = Join::WriteFailed;
  }
  if (outcome == Join::Done) outcome = CopyNewLines(footNew, joined);
  return outcome;
}

// The sources whose text is now in the joined file and that would not go away.
void ReportLeftovers(const std::vector<std::string_view>& names) {
  if (names.empty()) return;
  std::string text = ", delete error! ";
  // Two names would run past the report line.
  text += names.size() == 1 ? std::string(names[0]) + " stays" : std::string("both stay");
  PacedWrite(text, HighlightAttr);
}

// The joined text is complete under the scratch name; it takes FOOT.ZEV's name, or the
// FOOTALL file's when FOOT.ZEV is already there, and only then do the sources go.
void PutJoinedInPlace(const UpgradeContext& context, const FooterPaths& paths) {
  std::vector<std::string_view> stays;
  const DosError renamed = DosRename(paths.Scratch, paths.Joined);
  if (!Failed(renamed)) {
    if (Failed(DosDelete(paths.All))) stays.push_back(context.FootAllValue.View());
    if (Failed(DosDelete(paths.New))) stays.push_back(context.FootNewValue.View());
    PacedWrite("Ok", ReportAttr);
    ReportLeftovers(stays);
    PacedNewLine();
    return;
  }

  // The old all-files text is in the scratch file too, so the FOOTALL file may make way.
  if (Failed(DosDelete(paths.All))) {
    DosDelete(paths.Scratch);
    ReportLeftAsIs("delete error!");
    return;
  }
  // A FOOTALL file that was FOOT.ZEV itself gives the joined text that name as it is spelt.
  const bool allIsJoined = SamePath(paths.All, paths.Joined);
  if (Failed(DosRename(paths.Scratch, allIsJoined ? paths.Joined : paths.All))) {
    PacedWrite("rename error! joined text is in ", HighlightAttr);
    PacedWrite(FooterScratch, HighlightAttr);
    PacedNewLine();
    return;
  }
  const bool newGone = !Failed(DosDelete(paths.New));
  if (!newGone) stays.push_back(context.FootNewValue.View());
  // A FOOTNEW file that was itself FOOT.ZEV has made room for the joined text.
  const bool joinedThere = allIsJoined || (newGone && SamePath(paths.New, paths.Joined) &&
                                           !Failed(DosRename(paths.All, paths.Joined)));
  if (joinedThere) {
    PacedWrite("Ok", ReportAttr);
  } else {
    PacedWrite(renamed == DosError::FileExists ? "FOOT.ZEV exists! joined into "
                                               : "rename error! joined into ",
               HighlightAttr);
    PacedWrite(context.FootAllValue.View(), HighlightAttr);
  }
  ReportLeftovers(stays);
  PacedNewLine();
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
  const FooterPaths paths = FooterPathsOf(context);

  PacedWrite("Copying ", ReportAttr);
  PacedWrite("FOOTALL", HighlightAttr);
  PacedWrite("+", ReportAttr);
  PacedWrite("FOOTNEW", HighlightAttr);
  PacedWrite(" into ", ReportAttr);
  PacedWrite("FOOT", HighlightAttr);
  PacedWrite(" - ", ReportAttr);

  // Joining a file with itself would read and delete the very text it appends to.
  if (SamePath(paths.All, paths.New)) {
    ReportLeftAsIs("same file!");
    return;
  }

  // Read and write access, as appending would need: a read-only FOOTALL file stays as it is.
  DosHandle all = NoHandle;
  if (Failed(DosOpen(paths.All, DosAccess::ReadWrite, all))) {
    PacedWrite("append error", HighlightAttr);
    PacedNewLine();
    return;
  }
  TextFile footNew;
  if (Failed(TextOpenRead(footNew, paths.New))) {
    DosClose(all);
    PacedWrite("read error", HighlightAttr);
    PacedNewLine();
    return;
  }
  TextFile joined;
  const bool scratchApart = !SamePath(paths.Scratch, paths.All) &&
                            !SamePath(paths.Scratch, paths.New) &&
                            !SamePath(paths.Scratch, paths.Joined);
  if (!scratchApart || Failed(TextCreate(joined, paths.Scratch))) {
    DosClose(all);
    TextClose(footNew);
    ReportLeftAsIs("create error!");
    return;
  }

  Join outcome = BuildJoinedText(all, footNew, joined);
  DosClose(all);  // both sources were only read: a failed close loses nothing
  TextClose(footNew);
  if (Failed(TextClose(joined)) && outcome == Join::Done) outcome = Join::WriteFailed;
  if (outcome != Join::Done) {
    DosDelete(paths.Scratch);
    ReportLeftAsIs(outcome == Join::ReadFailed ? "read error!" : "write error!");
    return;
  }
  PutJoinedInPlace(context, paths);
}
