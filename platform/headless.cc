/*
 * Holds the headless machine's state and resets it together with the host, screen, keyboard, tick,
 * heap and fault settings, so that a test need not start from what an earlier one changed.
 */
#include "platform/headless.h"

#include "platform/dos_files.h"
#include "platform/heap.h"
#include "platform/host.h"
#include "platform/io_ports.h"
#include "platform/keyboard_buffer.h"
#include "platform/timer_tick.h"
#include "platform/video_memory.h"

HeadlessState Headless;

void ResetHeadlessMachine() {
  Host = HostState{};
  Headless = HeadlessState{};
  BiosVideo = BiosVideoData{};
  ClearVideo(ColourBuffer, 0x07);
  ClearVideo(MonoBuffer, 0x07);
  SetHardwareCursor(0, 0);
  ClearKeyboard();
  SetTickVector(FirstTickHandler);
  StatusPortStandIn = nullptr;
  PlanHeapFailure(-1);
  ClearFaults();
  DosHooks = DosHostHooks{};
}
