#pragma once
// Choosing and preparing the destination directory.
#include <string_view>

#include "common/bounded_text.h"

extern Text79 TargetDir;
extern bool UpgradeFlag;

void DetectTarget();
Text79 CheckEnvPath(std::string_view name);
void ReadFdSysOp(std::string_view fdPath);
bool PrepareTarget(Text79& dir);
