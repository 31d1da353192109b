#include "engine/PageArea.h"

#include <sys/mman.h>

#include <atomic>

namespace {
std::atomic<int> g_failNext{0};
}

uint8_t* AllocatePageArea(size_t size) {
  int pending = g_failNext.load();
  while (pending > 0) {
    if (g_failNext.compare_exchange_weak(pending, pending - 1)) return nullptr;
  }
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  return static_cast<uint8_t*>(p);
}

void FreePageArea(uint8_t* area, size_t size) {
  if (area) munmap(area, size);
}

void FailNextPageAreaAllocations(int count) { g_failNext.store(count); }
