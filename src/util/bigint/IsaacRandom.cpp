/*
 * Expands a seed into a 256-word state and serves 32-bit words from it a block at a time. Both
 * constructors go through Seed, which fills memory_ and runs Generate once, so results_ holds a
 * full block before the first NextWord. From then on NextWord runs Generate whenever remaining_
 * reaches 0.
 */
#include "util/bigint/IsaacRandom.h"

#include <algorithm>
#include <random>

namespace {

constexpr uint32_t kGoldenRatio = 0x9e3779b9u;

void Mix(std::array<uint32_t, 8>& s) {
  auto& [a, b, c, d, e, f, g, h] = s;
  a ^= b << 11;
  d += a;
  b += c;
  b ^= c >> 2;
  e += b;
  c += d;
  c ^= d << 8;
  f += c;
  d += e;
  d ^= e >> 16;
  g += d;
  e += f;
  e ^= f << 10;
  h += e;
  f += g;
  f ^= g >> 4;
  a += f;
  g += h;
  g ^= h << 8;
  b += g;
  h += a;
  h ^= a >> 9;
  c += h;
  a += b;
}

}  // namespace

CIsaacRandom::CIsaacRandom() {
  std::random_device entropy;
  std::array<uint32_t, kStateWords> seed{};
  for (uint32_t& word : seed) word = entropy();
  Seed(seed);
}

CIsaacRandom::CIsaacRandom(std::span<const uint32_t> seed) { Seed(seed); }

void CIsaacRandom::Seed(std::span<const uint32_t> seed) {
  results_.fill(0);
  // Seed words past kStateWords are ignored, and a short or empty seed leaves the zeros from the
  // fill.
  std::copy_n(seed.begin(), std::min<size_t>(seed.size(), kStateWords), results_.begin());
  a_ = b_ = c_ = 0;
  std::array<uint32_t, 8> s;
  s.fill(kGoldenRatio);
  for (int i = 0; i < 4; ++i) Mix(s);
  // Two passes spread every seed word over the whole state.
  for (const auto* source : {&results_, &memory_}) {
    // The second pass reads memory_ while rewriting it, so each group of eight is added to s
    // before the copy overwrites it.
    for (uint32_t i = 0; i < kStateWords; i += 8) {
      for (uint32_t j = 0; j < 8; ++j) s[j] += (*source)[i + j];
      Mix(s);
      std::copy(s.begin(), s.end(), memory_.begin() + i);
    }
  }
  Generate();
  remaining_ = kStateWords;
}

void CIsaacRandom::Generate() {
  ++c_;
  b_ += c_;
  for (uint32_t i = 0; i < kStateWords; ++i) {
    const uint32_t x = memory_[i];
    switch (i % 4) {
      case 0: a_ ^= a_ << 13; break;
      case 1: a_ ^= a_ >> 6; break;
      case 2: a_ ^= a_ << 2; break;
      default: a_ ^= a_ >> 16; break;
    }
    a_ += memory_[(i + 128) % kStateWords];
    const uint32_t y = memory_[(x >> 2) % kStateWords] + a_ + b_;
    // Stored before the next lookup, whose index taken from y may be i itself.
    memory_[i] = y;
    b_ = memory_[(y >> 10) % kStateWords] + x;
    results_[i] = b_;
  }
}

uint32_t CIsaacRandom::NextWord() {
  if (remaining_ == 0) {
    Generate();
    remaining_ = kStateWords;
  }
  return results_[--remaining_];
}
