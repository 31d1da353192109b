/*
 * Turns numbers, text and byte blocks into tagged fields and back. Writers append to a growing
 * byte vector through PutLe; on the way in, SplitFields cuts a buffer into Field views, whose
 * typed getters or a ValueReader then decode the values. Those views point into the caller's
 * buffer and own nothing, so the buffer has to outlive them.
 */
#include "sim/LineStateFields.h"

#include <cstring>

#include "sim/ChunkBytes.h"

namespace sim::linestate {
namespace {

void PutLe(std::vector<uint8_t>& out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Walks from the highest byte down: the bytes 34 12 give 0x12 first, then 0x1234.
uint64_t GetLe(const uint8_t* p, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

}  // namespace

void FieldWriter::Head(uint16_t tag, uint32_t length) {
  PutLe(bytes_, tag, 2);
  PutLe(bytes_, length, 4);
}

void FieldWriter::U8(uint16_t tag, uint8_t value) {
  Head(tag, 1);
  PutLe(bytes_, value, 1);
}

void FieldWriter::U16(uint16_t tag, uint16_t value) {
  Head(tag, 2);
  PutLe(bytes_, value, 2);
}

void FieldWriter::U32(uint16_t tag, uint32_t value) {
  Head(tag, 4);
  PutLe(bytes_, value, 4);
}

void FieldWriter::U64(uint16_t tag, uint64_t value) {
  Head(tag, 8);
  PutLe(bytes_, value, 8);
}

void FieldWriter::Text(uint16_t tag, const std::string& text) {
  Head(tag, static_cast<uint32_t>(text.size()));
  bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void FieldWriter::Raw(uint16_t tag, const std::vector<uint8_t>& value) {
  Head(tag, static_cast<uint32_t>(value.size()));
  bytes_.insert(bytes_.end(), value.begin(), value.end());
}

// The hash only narrows the search; the full comparison decides, so different blocks with one hash
// still get their own numbers. A number is a position in blobs_, which only grows, so it stays
// valid.
uint32_t BlobTable::Add(const std::vector<uint8_t>& bytes) {
  const uint64_t hash = HashBytes(bytes.data(), bytes.size());
  auto range = byHash_.equal_range(hash);
  for (auto it = range.first; it != range.second; ++it) {
    if (blobs_[it->second] == bytes) return it->second;
  }
  const auto number = static_cast<uint32_t>(blobs_.size());
  blobs_.push_back(bytes);
  byHash_.emplace(hash, number);
  return number;
}

bool Field::U8(uint8_t& value) const {
  if (size != 1) return false;
  value = data[0];
  return true;
}

bool Field::U16(uint16_t& value) const {
  if (size != 2) return false;
  value = static_cast<uint16_t>(GetLe(data, 2));
  return true;
}

bool Field::U32(uint32_t& value) const {
  if (size != 4) return false;
  value = static_cast<uint32_t>(GetLe(data, 4));
  return true;
}

bool Field::U64(uint64_t& value) const {
  if (size != 8) return false;
  value = GetLe(data, 8);
  return true;
}

// Appends to `fields`; on failure the fields split before the bad one stay in the list.
bool SplitFields(const uint8_t* data, size_t size, std::vector<Field>& fields, std::string& error) {
  // Counted first, so the list is made once at its size (no growth by copies).
  size_t count = 0;
  // Stops at the first field that does not fit, so `at` never passes `size` and the subtraction
  // cannot wrap. The loop below reports the error.
  for (size_t at = 0; size - at >= 6 && GetLe(data + at + 2, 4) <= size - at - 6; at += 6 + GetLe(data + at + 2, 4))
    ++count;
  fields.reserve(fields.size() + count);
  size_t at = 0;
  while (at < size) {
    if (size - at < 6) {
      error = "a field head at byte " + std::to_string(at) + " is cut off";
      return false;
    }
    Field field;
    field.tag = static_cast<uint16_t>(GetLe(data + at, 2));
    const uint64_t length = GetLe(data + at + 2, 4);
    // Compared with what is left after the head: with 20 bytes and a head at 10, a length of 4
    // fits and 5 is refused.
    if (length > size - at - 6) {
      error = "field " + std::to_string(field.tag) + " at byte " + std::to_string(at) + " runs past the end";
      return false;
    }
    field.data = data + at + 6;
    field.size = static_cast<uint32_t>(length);
    fields.push_back(field);
    at += 6 + static_cast<size_t>(length);
  }
  return true;
}

// A value that is too short moves nothing, so the reader stays where it was after a failed read.
bool ValueReader::Take(size_t n, uint64_t& value) {
  if (left_ < n) return false;
  value = GetLe(p_, static_cast<int>(n));
  p_ += n;
  left_ -= n;
  return true;
}

bool ValueReader::U8(uint8_t& value) {
  uint64_t v = 0;
  if (!Take(1, v)) return false;
  value = static_cast<uint8_t>(v);
  return true;
}

bool ValueReader::U16(uint16_t& value) {
  uint64_t v = 0;
  if (!Take(2, v)) return false;
  value = static_cast<uint16_t>(v);
  return true;
}

bool ValueReader::U32(uint32_t& value) {
  uint64_t v = 0;
  if (!Take(4, v)) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

bool ValueReader::U64(uint64_t& value) { return Take(8, value); }

ValueWriter& ValueWriter::Put(uint64_t value, int width) {
  PutLe(bytes_, value, width);
  return *this;
}

}  // namespace sim::linestate
