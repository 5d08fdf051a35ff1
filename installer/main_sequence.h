#pragma once
// The installer's main sequence, from start-up to the return to DOS.
#include "platform/dos/dos_files.h"

// The installer's own file, open from the packet step to the end of the run.
extern DosHandle InstallerFile;

void AnnouncePacketCheck();
void RunInstaller();
