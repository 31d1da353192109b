/*
 * Owns an anonymous private mapping from construction to destruction, with moves handing it over
 * and leaving the source empty. A failed mapping shows as null data_, not as an exception.
 */
#include "engine/PageArea.h"

#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <utility>

namespace {
std::atomic<int> g_failNext{0};
}

PageArea::PageArea(size_t size) : size_(size) {
  int pending = g_failNext.load();
  // A failed exchange reloads pending, so concurrent constructors each use up one count and it
  // never drops below zero.
  while (pending > 0) {
    if (g_failNext.compare_exchange_weak(pending, pending - 1)) return;
  }
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p != MAP_FAILED) data_ = static_cast<uint8_t*>(p);
}

PageArea::~PageArea() { Release(); }

PageArea::PageArea(PageArea&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageArea& PageArea::operator=(PageArea&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void PageArea::Discard() {
  if (!data_) return;
  // Dropped private anonymous pages read as zero when next touched; the memset fallback keeps that
  // promise but not the memory saving.
  if (madvise(data_, size_, MADV_DONTNEED) != 0) std::memset(data_, 0, size_);
}

void PageArea::Release() {
  if (data_) munmap(data_, size_);
  data_ = nullptr;
}

void FailNextPageAreaAllocations(int count) { g_failNext.store(count); }
