// The engine's large work areas: zeroed, page-aligned read/write memory that is
// reserved and committed at once, owned by a PageArea and returned whole when it
// goes. An area that could not be had is empty (no data).
#pragma once

#include <cstddef>
#include <cstdint>

class PageArea {
 public:
  PageArea() = default;
  explicit PageArea(size_t size);
  ~PageArea();
  PageArea(PageArea&& other) noexcept;
  PageArea& operator=(PageArea&& other) noexcept;
  PageArea(const PageArea&) = delete;
  PageArea& operator=(const PageArea&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return data_ ? size_ : 0; }
  explicit operator bool() const { return data_ != nullptr; }

  // Gives the area's pages back to the system: it reads as all zero again and
  // holds no memory until it is written.
  void Discard();

 private:
  void Release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Gives back the pages of two areas when it goes: for a step whose buffers are
// dead once it ends, however it ends.
class DiscardWhenDone {
 public:
  DiscardWhenDone(PageArea& first, PageArea& second) : first_(first), second_(second) {}
  ~DiscardWhenDone() {
    first_.Discard();
    second_.Discard();
  }
  DiscardWhenDone(const DiscardWhenDone&) = delete;
  DiscardWhenDone& operator=(const DiscardWhenDone&) = delete;

 private:
  PageArea& first_;
  PageArea& second_;
};

// For tests of the out-of-memory path: the next `count` areas cannot be had.
void FailNextPageAreaAllocations(int count);
