#pragma once
// Writing package files from the packet into the destination directory.
#include <string_view>

#include "common/bounded_text.h"
#include "platform/dos/dos_scratch.h"

// A one-shot destination relative to TargetDir ("EXAMPLE\QX-ZEV.CTL"); the next WriteFromPacket
// uses it instead of the packet name and empties it, whatever happens.
extern Text79 DestOverride;

// Writes one packet file into TargetDir and reports it on one line; true when it is there whole.
bool WriteFromPacket(std::string_view name);
// The same, but a whole file stays under its scratch name in held, open, its line already
// "Ok", until CommitHeldFile gives it its name: a full installation's ZEV.CTL, which tells the
// next run that the installation is complete, comes last. held is empty after a failure.
bool WriteFromPacketHeld(std::string_view name, ScratchFile& held);
// Gives a held file its name; only a failure has a report line ("Writing NAME - write error").
void CommitHeldFile(ScratchFile& held);
// Drops a held file that is not to take its name: the files it stands for were not all written,
// or are not sure to be on the disk. Its line says why ("Writing NAME - " and why).
void DropHeldFile(ScratchFile& held, std::string_view why);
// Makes TargetDir\EXAMPLE when it is missing and writes the example set into it.
void InstallExamples();
// Whether the example control file, EXAMPLE\QX-ZEV.CTL, is the one InstallExamples wrote whole
// in this run: an upgrade merges into no other (an earlier release's, half a file). True until
// InstallExamples runs, for an example put there by hand.
extern bool ExampleControlWritten;
