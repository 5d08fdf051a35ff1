#pragma once
// Writing package files from the packet into the destination directory.
#include <string_view>

#include "common/bounded_text.h"

// A one-shot destination relative to TargetDir ("EXAMPLE\QX-ZEV.CTL"); the next WriteFromPacket
// uses it instead of the packet name and empties it, whatever happens.
extern Text79 DestOverride;

// Writes one packet file into TargetDir and reports it on one line.
void WriteFromPacket(std::string_view name);
// Makes TargetDir\EXAMPLE when it is missing and writes the example set into it.
void InstallExamples();
