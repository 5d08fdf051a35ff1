#pragma once
// Start-up, the abort question and the one normal way out of a run.
#include "common/bounded_text.h"
#include "common/shared_types.h"
#include "platform/dos/heap.h"
#include "platform/pc/video_memory.h"

extern Text35 SysOpName;  // "SysOp" unless the setup file names the operator
extern Text79 StartDir;   // the current directory at start, restored at the end
extern VideoBuffer* ScreenPtr;
extern HeapBlock SavedScreen;  // the whole screen at start-up, 4000 bytes
extern WindowState StartWindowState;

void StartUp();
[[noreturn]] void WriteSizeInclude();
// Asks whether to abort when KeyCode is 27; ends the run on Abort, else sets KeyCode to 0.
void ConfirmAbort();
[[noreturn]] void Shutdown();
