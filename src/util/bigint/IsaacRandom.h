// The ISAAC random-number generator (256-word state). Words are handed out in the
// generator's own order: each block of 256 results is read from its last entry down,
// and a new block is produced when one is used up.
#pragma once

#include <array>
#include <cstdint>
#include <span>

class CIsaacRandom {
 public:
  static constexpr uint32_t kStateWords = 256;

  // Seeded from the operating system's entropy source.
  CIsaacRandom();
  // Seeded with up to 256 words (missing words are 0); the same seed gives the same
  // stream.
  explicit CIsaacRandom(std::span<const uint32_t> seed);

  uint32_t NextWord();

 private:
  void Seed(std::span<const uint32_t> seed);
  void Generate();

  std::array<uint32_t, kStateWords> results_{};
  std::array<uint32_t, kStateWords> memory_{};
  uint32_t a_ = 0;
  uint32_t b_ = 0;
  uint32_t c_ = 0;
  uint32_t remaining_ = 0;
};
