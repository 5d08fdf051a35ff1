#pragma once
// Heap blocks. A request that cannot be met ends the program with the out-of-memory stop.
#include <cstddef>
#include <cstdint>
#include <memory>

using HeapBlock = std::unique_ptr<std::uint8_t[]>;

HeapBlock GetMem(std::size_t bytes);

// Tests make the next requests fail: after `allowed` more successful requests, the next fails.
// A negative value never fails (the default).
void PlanHeapFailure(int allowed);
