#pragma once
// The upgrade of the operator's control file: the old ZEV.CTL is merged, line by line, into the
// new release's example EXAMPLE\QX-ZEV.CTL, and the result takes the old file's place.
#include <string_view>
#include <vector>

#include "common/bounded_text.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_scratch.h"
#include "platform/dos/text_file.h"

// The state of one run of UpgradeControlFile, shared with the footer merge.
struct UpgradeContext {
  std::vector<Text255> OldLines;  // the old file's setting lines, in file order
  Text255 FootAllValue;           // whole, as the old line gives it
  Text255 FootNewValue;
  DosOwner ControlOwner;  // whose old control file it is: the footers must be theirs to read
  TextFile NewFile;       // where MergeControlLine writes
  DosError WriteResult = DosError::None;  // the first failed write; later writes are skipped
};

// Every character up to the first blank (20h), each ORed with 20h, so that letter case does
// not count. Only the blank ends a keyword: a tab is part of it.
Text255 LineKeyword(std::string_view line);

// Writes the new control file's lines for one example line.
void MergeControlLine(UpgradeContext& context, std::string_view line);

// The whole upgrade of TargetDir\ZEV.CTL, footer join included, with its report lines.
void UpgradeControlFile();

// Where the old control file stays, in TargetDir, when the merge could not read all of it.
inline constexpr std::string_view OldControlScratch = "ZEVOLD.$$$";
