#pragma once
// Choosing and preparing the destination directory.
#include <string_view>

#include "common/bounded_text.h"
#include "platform/dos/dos_scratch.h"

extern Text79 TargetDir;
extern bool UpgradeFlag;
// The destination PrepareTarget accepted, held from then on: every file of the run is made,
// read, renamed and deleted below it, so whatever is put at the name TargetDir meanwhile (a
// link elsewhere, another directory) changes nothing the run does. TargetDir stays the name
// the report shows.
extern DosDir HeldTargetDir;

// Holds TargetDir as HeldTargetDir, letting go of any held before; madeHere refuses a link at
// its end (see DosHoldDir). Tests that set TargetDir themselves call it too.
DosError HoldTargetDir(bool madeHere = false);

void DetectTarget();
Text79 CheckEnvPath(std::string_view name);
void ReadFdSysOp(std::string_view fdPath);
bool PrepareTarget(Text79& dir);
