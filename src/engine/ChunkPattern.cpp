#include "engine/ChunkPattern.h"

#include <cstring>

namespace datapath {

namespace {

// A block is made, compared and cleared while it is still in the first-level cache.
constexpr size_t kBlock = 4096;
static_assert(kBlock % 256 == 0, "a block starts the counting bytes at 0");

// Two 64-bit lanes: the compiler steps two generators with each instruction.
using Lanes = uint64_t __attribute__((vector_size(16)));

constexpr size_t kStep = 64;  // bytes a step lays: eight generators of eight bytes

// The random bytes, made in order from the first on.
class RandomBytes {
 public:
  explicit RandomBytes(uint64_t seed) {
    uint64_t words[8];
    for (uint64_t i = 0; i < 8; ++i) {
      uint64_t z = seed + (i + 1) * 0x9E3779B97F4A7C15ull;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      z ^= z >> 31;
      words[i] = z != 0 ? z : 1;
    }
    std::memcpy(lanes_, words, sizeof words);
  }

  // The next `size` bytes. A step cut short leaves the rest of its bytes unused.
  void Next(uint8_t* out, size_t size) {
    // The state in locals, so that it stays in registers through the loop.
    Lanes a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
    for (; size >= kStep; size -= kStep, out += kStep) {
      Step(a, b, c, d);
      const Lanes made[4] = {a, b, c, d};
      std::memcpy(out, made, kStep);
    }
    if (size > 0) {
      Step(a, b, c, d);
      const Lanes last[4] = {a, b, c, d};
      std::memcpy(out, last, size);
    }
    Keep(a, b, c, d);
  }

  // True when the next `size` bytes equal `in`: compared as they are made.
  bool Same(const uint8_t* in, size_t size) {
    Lanes a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
    Lanes differ = {0, 0};
    for (; size >= kStep; size -= kStep, in += kStep) {
      Step(a, b, c, d);
      Lanes r[4];
      std::memcpy(r, in, kStep);
      differ |= (r[0] ^ a) | (r[1] ^ b) | (r[2] ^ c) | (r[3] ^ d);
    }
    bool same = (differ[0] | differ[1]) == 0;
    if (size > 0) {
      Step(a, b, c, d);
      const Lanes last[4] = {a, b, c, d};
      same = same && std::memcmp(in, last, size) == 0;
    }
    Keep(a, b, c, d);
    return same;
  }

 private:
  static void Mix(Lanes& x) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
  }
  static void Step(Lanes& a, Lanes& b, Lanes& c, Lanes& d) {
    Mix(a);
    Mix(b);
    Mix(c);
    Mix(d);
  }
  void Keep(Lanes a, Lanes b, Lanes c, Lanes d) {
    lanes_[0] = a;
    lanes_[1] = b;
    lanes_[2] = c;
    lanes_[3] = d;
  }

  Lanes lanes_[4];
};

}  // namespace

ChunkPattern ChunkPattern::Random(uint64_t seed) { return ChunkPattern(Kind::Random, seed, 0, nullptr); }
ChunkPattern ChunkPattern::Counting() { return ChunkPattern(Kind::Counting, 0, 0, nullptr); }
ChunkPattern ChunkPattern::Filled(uint8_t value) { return ChunkPattern(Kind::Filled, 0, value, nullptr); }
ChunkPattern ChunkPattern::Held(const uint8_t* bytes) { return ChunkPattern(Kind::Held, 0, 0, bytes); }

void ChunkPattern::Lay(uint8_t* out, size_t size) const {
  if (size == 0) return;  // `out` may then be no buffer at all
  switch (kind_) {
    case Kind::Random: RandomBytes(seed_).Next(out, size); break;
    case Kind::Counting:
      for (size_t k = 0; k < size; ++k) out[k] = static_cast<uint8_t>(k);
      break;
    case Kind::Filled: std::memset(out, value_, size); break;
    case Kind::Held:
      if (out != held_) std::memmove(out, held_, size);
      break;
  }
}

bool ChunkPattern::CompareAndClear(uint8_t* readBack, size_t bytes) const {
  RandomBytes random(seed_);
  alignas(64) uint8_t made[kBlock];
  for (size_t at = 0; at < bytes; at += kBlock) {
    const size_t n = bytes - at < kBlock ? bytes - at : kBlock;
    bool same = false;
    if (kind_ == Kind::Random) {
      same = random.Same(readBack + at, n);
    } else if (kind_ == Kind::Held) {
      same = std::memcmp(readBack + at, held_ + at, n) == 0;
    } else {
      // The counting bytes start each block at 0 again, as every block starts a
      // multiple of 256 bytes on; one byte throughout is the same in every block.
      Lay(made, n);
      same = std::memcmp(readBack + at, made, n) == 0;
    }
    if (!same) {
      // The blocks cleared so far matched the pattern: they are put back as read.
      Lay(readBack, at);
      return false;
    }
    std::memset(readBack + at, 0, n);
  }
  return true;
}

}  // namespace datapath
