#pragma once
// The upgrade of the operator's control file: the old ZEV.CTL is merged, line by line, into the
// new release's example EXAMPLE\QX-ZEV.CTL, and the result takes the old file's place.
#include <string_view>

#include "common/bounded_text.h"
#include "platform/dos/dos_credentials.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_scratch.h"
#include "platform/dos/text_file.h"
#include "upgrade/old_lines.h"

// The state of one run of UpgradeControlFile, shared with the footer merge.
struct UpgradeContext {
  OldLineList OldLines;  // the old file's setting lines, in file order
  Text255 FootAllValue;  // whole, as the old line gives it
  Text255 FootNewValue;
  // Whom the work on the operator's files is for: the old control file's owner (see
  // dos_credentials.h). Every read, creation, replacement and deletion of the old control file,
  // the footers, FOOT.ZEV, ZEV.CTL and ZEVOLD.$$$ is done with their rights.
  DosUser User;
  DosHandle OldFile = NoHandle;           // the old control file as it was read, open to the end
  TextFile NewFile;                       // where MergeControlLine writes
  DosError WriteResult = DosError::None;  // the first failed write; later writes are skipped
};

// Every character up to the first blank (20h), each ORed with 20h, so that letter case does
// not count. Only the blank ends a keyword: a tab is part of it.
Text255 LineKeyword(std::string_view line);
// Whether line's keyword is keyword (a LineKeyword result), without making it.
bool HasKeyword(std::string_view line, const Text255& keyword);

// Writes the new control file's lines for one example line.
void MergeControlLine(UpgradeContext& context, std::string_view line);

// The whole upgrade of TargetDir\ZEV.CTL, footer join included, with its report lines.
void UpgradeControlFile();

// Where the old control file stays, in TargetDir, when the merge could not read all of it.
inline constexpr std::string_view OldControlScratch = "ZEVOLD.$$$";
