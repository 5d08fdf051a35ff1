/*
 * Hands out zero-filled blocks and stops the program when one cannot be had, really or by a test's
 * countdown.
 */
#include "platform/dos/heap.h"

#include <new>

#include "platform/dos/program_exit.h"

namespace {
int AllowedRequests = -1;
}  // namespace

void PlanHeapFailure(int allowed) {
  AllowedRequests = allowed;
}

HeapBlock GetMem(std::size_t bytes) {
  // Taken here so that the stop reports GetMem's caller.
  const void* place = __builtin_return_address(0);
  if (AllowedRequests == 0) StopOutOfMemory(place);
  if (AllowedRequests > 0) --AllowedRequests;
  HeapBlock block(new (std::nothrow) std::uint8_t[bytes]());
  if (!block) StopOutOfMemory(place);
  return block;
}
