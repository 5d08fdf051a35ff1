#pragma once
// Older releases kept two footer files, named by FOOTALL and FOOTNEW; this one keeps a single
// FOOT.ZEV in which a "*NEW..." line divides the two texts. The upgrade joins an old pair.
#include <string_view>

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

// Joins the two footer files into FOOT.ZEV when both values were found, with one report line.
// Footers that lie outside the destination directory (or in a directory below it) are joined
// and kept: only a footer directly in the destination is ever deleted.
void MergeFooters(UpgradeContext& context);
