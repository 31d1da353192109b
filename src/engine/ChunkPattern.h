// The pattern a data-path test writes to each chunk, and the check of what a read
// brings back. A pattern the test can make again (the random bytes of a seed, the
// counting bytes, one byte throughout) is made again for each compare, 4 KiB at a
// time, so the test keeps no copy of it while it reads back; a pattern read from
// the engineer's file is held by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

namespace datapath {

class ChunkPattern {
 public:
  // Random bytes: eight xorshift64 generators (shifts 13, 7, 17) started from the
  // first eight words of splitmix64 seeded with `seed` (a zero word taken as 1),
  // stepped together; each step lays the eight words, generator 0 first, low byte
  // first.
  static ChunkPattern Random(uint64_t seed);
  // Byte k of the chunk is k modulo 256.
  static ChunkPattern Counting();
  // `value` throughout.
  static ChunkPattern Filled(uint8_t value);
  // The bytes at `bytes`, which the caller keeps for as long as the pattern is used.
  static ChunkPattern Held(const uint8_t* bytes);

  // False for a held pattern: its bytes cannot be made again.
  bool Remade() const { return kind_ != Kind::Held; }

  // The first `size` bytes of the pattern into `out`.
  void Lay(uint8_t* out, size_t size) const;

  // True when `readBack` holds the first `bytes` bytes of the pattern; `readBack` is
  // then all zero. False when they differ; `readBack` then holds what it held
  // before, for the dumps of the failure.
  bool CompareAndClear(uint8_t* readBack, size_t bytes) const;

 private:
  enum class Kind { Random, Counting, Filled, Held };
  ChunkPattern(Kind kind, uint64_t seed, uint8_t value, const uint8_t* held)
      : kind_(kind), seed_(seed), value_(value), held_(held) {}

  Kind kind_;
  uint64_t seed_;
  uint8_t value_;
  const uint8_t* held_;
};

}  // namespace datapath
