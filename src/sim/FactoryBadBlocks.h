// A drive's factory bad blocks: blocks named one by one, and blocks marked by a
// seeded draw. The drawn marks are never stored: whether a block is marked is a
// function of the seed, the CE position and the block, so a large geometry with a
// high rate costs no memory, and the same seed marks the same blocks every time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

#include "sim/FlashGeometry.h"

namespace sim {

class FactoryBadBlocks {
 public:
  // Named marks: (ce << 32) | block.
  void Add(int ce, uint32_t block) {
    listed_.insert((static_cast<uint64_t>(ce) << 32) | block);
    counted_.reset();
  }
  // Each block of a present CE position is marked with probability perMille / 1000,
  // drawn from `seed` (0 per mille: no drawn marks).
  void SetDraw(uint64_t seed, double perMille);
  void Clear();

  bool Empty() const { return listed_.empty() && perMillion_ == 0; }
  bool Contains(const FlashGeometry& geometry, int ce, uint32_t block) const;
  // Every mark once, CE position by CE position.
  void ForEach(const FlashGeometry& geometry, const std::function<void(int ce, uint32_t block)>& visit) const;
  // The number of marks (counted once per geometry, then remembered).
  uint64_t Count(const FlashGeometry& geometry) const;

  bool operator==(const FactoryBadBlocks& other) const {
    return listed_ == other.listed_ && seed_ == other.seed_ && perMillion_ == other.perMillion_;
  }

 private:
  bool Drawn(int ce, uint32_t block) const;

  std::set<uint64_t> listed_;
  uint64_t seed_ = 0;
  uint32_t perMillion_ = 0;
  struct Counted {
    uint64_t present = 0;
    uint32_t blocks = 0;
    uint64_t count = 0;
  };
  mutable std::optional<Counted> counted_;  // the drive's state is used under its slot's lock
};

}  // namespace sim
