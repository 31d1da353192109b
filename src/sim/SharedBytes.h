// Bytes that copies share: a firmware block a drive received, programmed and keeps
// is one buffer however many of its tables, and however many drives of the process
// (those restored from one saved line, those sent the same firmware) hold it
// (BytePool.h). The bytes never change in place; an assignment puts another buffer
// in their place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/BytePool.h"

namespace sim {

class SharedBytes {
 public:
  SharedBytes() = default;
  // Not explicit: the bytes stand where a vector of them would.
  SharedBytes(std::vector<uint8_t> bytes) : bytes_(PoolBytes(std::move(bytes))) {}

  template <class Iterator>
  void assign(Iterator first, Iterator last) {
    *this = SharedBytes(std::vector<uint8_t>(first, last));
  }
  void assign(size_t count, uint8_t value) { *this = SharedBytes(std::vector<uint8_t>(count, value)); }

  const std::vector<uint8_t>& Bytes() const { return bytes_ ? *bytes_ : Empty(); }
  size_t size() const { return Bytes().size(); }
  bool empty() const { return Bytes().empty(); }
  const uint8_t* data() const { return Bytes().data(); }
  std::vector<uint8_t>::const_iterator begin() const { return Bytes().begin(); }
  std::vector<uint8_t>::const_iterator end() const { return Bytes().end(); }
  // Whether `other` holds this very buffer (not only equal bytes).
  bool SharesWith(const SharedBytes& other) const { return bytes_ != nullptr && bytes_ == other.bytes_; }

  friend bool operator==(const SharedBytes& a, const SharedBytes& b) { return a.Bytes() == b.Bytes(); }
  friend bool operator==(const SharedBytes& a, const std::vector<uint8_t>& b) { return a.Bytes() == b; }

 private:
  static const std::vector<uint8_t>& Empty() {
    static const std::vector<uint8_t> empty;
    return empty;
  }
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

}  // namespace sim
