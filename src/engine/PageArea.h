// The engine's large work areas: zeroed, page-aligned read/write memory that is
// reserved and committed at once and returned whole.
#pragma once

#include <cstddef>
#include <cstdint>

// nullptr when the memory cannot be had.
uint8_t* AllocatePageArea(size_t size);
void FreePageArea(uint8_t* area, size_t size);

// For tests of the out-of-memory path: the next `count` allocations fail.
void FailNextPageAreaAllocations(int count);
