// The field form of a saved simulated line (LineState.h): a sequence of fields,
// each a 16-bit tag, a 32-bit length and that many value bytes, little-endian.
// A group's value is itself a sequence of fields. Byte blocks are kept once in the
// line's blob table and named by their number, so a firmware image that 32 drives
// hold takes its bytes once.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace sim::linestate {

class FieldWriter {
 public:
  void U8(uint16_t tag, uint8_t value);
  void U16(uint16_t tag, uint16_t value);
  void U32(uint16_t tag, uint32_t value);
  void U64(uint16_t tag, uint64_t value);
  void Text(uint16_t tag, const std::string& text);
  void Raw(uint16_t tag, const std::vector<uint8_t>& value);
  void Group(uint16_t tag, const FieldWriter& inner) { Raw(tag, inner.bytes_); }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void Head(uint16_t tag, uint32_t length);
  std::vector<uint8_t> bytes_;
};

// Byte blocks by number, each distinct block once.
class BlobTable {
 public:
  uint32_t Add(const std::vector<uint8_t>& bytes);
  const std::vector<std::vector<uint8_t>>& Blobs() const { return blobs_; }

 private:
  std::vector<std::vector<uint8_t>> blobs_;
  std::unordered_multimap<uint64_t, uint32_t> byHash_;
};

struct Field {
  uint16_t tag = 0;
  const uint8_t* data = nullptr;
  uint32_t size = 0;

  // The value as a number of exactly its width; false for any other length.
  bool U8(uint8_t& value) const;
  bool U16(uint16_t& value) const;
  bool U32(uint32_t& value) const;
  bool U64(uint64_t& value) const;
  std::string Text() const { return std::string(reinterpret_cast<const char*>(data), size); }
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(data, data + size); }
};

// Splits a field sequence; false with a message when a field runs past the end.
bool SplitFields(const uint8_t* data, size_t size, std::vector<Field>& fields, std::string& error);

// Little-endian numbers at the front of a value (the parts of a compound field).
class ValueReader {
 public:
  explicit ValueReader(const Field& field) : p_(field.data), left_(field.size) {}
  bool U8(uint8_t& value);
  bool U16(uint16_t& value);
  bool U32(uint32_t& value);
  bool U64(uint64_t& value);
  bool AtEnd() const { return left_ == 0; }

 private:
  bool Take(size_t n, uint64_t& value);
  const uint8_t* p_;
  size_t left_;
};

// A compound value of little-endian numbers.
class ValueWriter {
 public:
  ValueWriter& U8(uint8_t value) { return Put(value, 1); }
  ValueWriter& U16(uint16_t value) { return Put(value, 2); }
  ValueWriter& U32(uint32_t value) { return Put(value, 4); }
  ValueWriter& U64(uint64_t value) { return Put(value, 8); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  ValueWriter& Put(uint64_t value, int width);
  std::vector<uint8_t> bytes_;
};

}  // namespace sim::linestate
