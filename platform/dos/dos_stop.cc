/*
 * One flag shared by both functions lets a read skip the stop question once after a write.
 */
#include "platform/dos/dos_stop.h"

#include "platform/pc/host_hooks.h"

namespace {

bool WroteSinceRead = false;

}  // namespace

bool StopWaitsBeforeRead() {
  const bool ask = !WroteSinceRead;
  WroteSinceRead = false;
  return ask && Host.StopPending();
}

bool StopWaitsBeforeWrite() {
  WroteSinceRead = true;
  return Host.StopPending();
}
