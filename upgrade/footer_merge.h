#pragma once
// Older releases kept two footer files, named by FOOTALL and FOOTNEW; this one keeps a single
// FOOT.ZEV in which a "*NEW..." line divides the two texts. The upgrade joins an old pair.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_scratch.h"
#include "platform/dos/text_file.h"
#include "transaction/board_change.h"
#include "upgrade/control_merge.h"

// "*NEW" and 74 asterisks.
inline constexpr std::string_view FooterSeparator =
    "*NEW**************************************************************************";
inline constexpr std::string_view FootReplacementLine = "FOOT        FOOT.ZEV";
// The joined footer, always in the destination directory, which the new control file names.
inline constexpr std::string_view FooterName = "FOOT.ZEV";

// Takes the FOOTALL and FOOTNEW values out of OldLines (later lines win) and turns every
// FOOTALL line into the FOOT line of this release. Writes nothing on the console.
void ScanFooterKeys(UpgradeContext& context);

// One footer file as the join sees it.
struct FooterSource {
  std::string Path;        // a DOS path, when it is looked up by name; else it is Name below
  std::string_view Value;  // the value, for the report
  std::string Name;        // its name in the held destination; empty when it lies elsewhere
  DosFileId Id;            // the file that was opened, whatever name led to it
  bool Whole = false;      // every byte of it is in the joined text, where a reader finds it
  enum class Fate : std::uint8_t { Stays, Joined, NotWhole, DeleteFailed } End = Fate::Stays;
  int Removal = -1;  // its place among the change's removals, when it is to go
  bool Inside() const { return !Name.empty(); }
};

// What the join did, told on its report line once the control file that names its result is
// in place.
struct FooterJoin {
  bool Attempted = false;  // both values found: the join has a report line
  bool Finished = false;   // the joined text is whole: sealed under a scratch name, or there
  bool Retry = false;      // it did not finish for a reason another run may not meet
  std::string Outcome;     // the failure, as the report line ends, when it did not finish
  FooterSource All;
  FooterSource New;
  std::string TargetName;            // where the joined text went, in the destination
  FooterSource* Replaced = nullptr;  // the footer whose name it took, if any
  ScratchFile Joined;                // the joined text, sealed, until a change takes it
  std::string Refusal;               // why FOOT.ZEV is not used, for the report
  DosHandle AllFile = NoHandle;      // the sources, open until SettleFooterJoin
  TextFile NewFile;
};

// Joins the two footer files when both values were found, nothing on the console: the joined
// text is made whole and sealed under a scratch name beside its final name (FOOT.ZEV, or the
// FOOTALL file's name when FOOT.ZEV is someone else's). Footers that lie outside the
// destination directory (or in a directory below it) are joined and kept: only a footer
// directly in the destination is ever deleted, and only by the change, once the new control
// file has its name too. SettleFooterJoin must follow and closes the sources. join must not be
// copied while it is used (Replaced points into it).
void JoinFooters(const UpgradeContext& context, FooterJoin& join);
// When the joined text is to go under another name than FOOT.ZEV (FOOT.ZEV being someone
// else's), the FOOT lines of OldLines name that file, so that the new control file reads it.
// It only looks: what JoinFooters then does is decided there.
void NameJoinedFooter(UpgradeContext& context);
// Hands the joined text and the sources to remove to the change.
void StageFooterJoin(FooterJoin& join, BoardChange& change);
// Once the change is over (done: every file has its name), the fates of the sources for the
// report; closes them.
void SettleFooterJoin(FooterJoin& join, const BoardChange& change, bool done);
// The "Copying" line; nothing when there was nothing to join.
void ReportFooterJoin(const FooterJoin& join);

// All three, for a control file already in place.
void MergeFooters(UpgradeContext& context);
