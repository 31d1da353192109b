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

 private:
  void Release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// For tests of the out-of-memory path: the next `count` areas cannot be had.
void FailNextPageAreaAllocations(int count);
