#include "platform/host/headless.h"

#include "platform/dos/break_flag.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/heap.h"
#include "platform/pc/host_hooks.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/keyboard_buffer.h"
#include "platform/pc/timer_tick.h"
#include "platform/pc/video_memory.h"

HeadlessState Headless;

namespace {

void Pause(unsigned ms) {
  Headless.ClockMs += ms;
  Headless.Pauses.push_back(ms);
  if (Headless.OnPause) Headless.OnPause(ms);
}

void WaitForKey() {
  if (Headless.OnKeyWait) Headless.OnKeyWait();
  if (KeyboardEmpty()) throw HeadlessStall();
}

void CaptureStandardOutput(const char* text) {
  Headless.StandardOutput += text;
}

}  // namespace

HostHooks HeadlessHostHooks() {
  HostHooks hooks = BareHostHooks();
  hooks.Pause = Pause;
  hooks.WaitForKey = WaitForKey;
  hooks.WriteStandardOutput = CaptureStandardOutput;
  return hooks;
}

void ResetHeadlessMachine() {
  Host = HeadlessHostHooks();
  DosBreak = BreakFlag{};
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
  // No power cut ends a headless run, and flushing would cost most of its time: the flushes are
  // counted and announced only, unless a test or benchmark asks for them.
  FileChanges.NoFlush = true;
}
