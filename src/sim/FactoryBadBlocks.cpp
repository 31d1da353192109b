/*
 * Decides which blocks count as factory bad by joining an explicit list with a hash-based draw.
 * Contains, ForEach and Count share the same draw, so they agree for a given geometry. Changing
 * the list or the draw drops the remembered count.
 */
#include "sim/FactoryBadBlocks.h"

#include <cmath>

#include "sim/MixHash.h"

namespace sim {

void FactoryBadBlocks::SetDraw(uint64_t seed, double perMille) {
  counted_.reset();
  seed_ = seed;
  // Clamped to 0-1000 and kept as parts per million: 2.5 per mille becomes 2500, and 1000 becomes
  // 1000000, which marks every block drawn.
  perMillion_ = static_cast<uint32_t>(std::llround(std::fmin(std::fmax(perMille, 0.0), 1000.0) * 1000.0));
}

void FactoryBadBlocks::Clear() {
  counted_.reset();
  listed_.clear();
  seed_ = 0;
  perMillion_ = 0;
}

bool FactoryBadBlocks::Drawn(int ce, uint32_t block) const {
  if (perMillion_ == 0) return false;
  const uint64_t draw = Mix(Mix(seed_ ^ (static_cast<uint64_t>(ce) << 32)) ^ block);
  return draw % 1'000'000u < perMillion_;
}

bool FactoryBadBlocks::Contains(const FlashGeometry& geometry, int ce, uint32_t block) const {
  // A named mark holds whatever the geometry; the draw applies only to present positions and
  // blocks within range.
  if (listed_.count((static_cast<uint64_t>(ce) << 32) | block) != 0) return true;
  return ce >= 0 && ce < 64 && ((geometry.PresentBitmap() >> ce) & 1) != 0 && block < geometry.BlocksPerCe() &&
         Drawn(ce, block);
}

void FactoryBadBlocks::ForEach(const FlashGeometry& geometry,
                               const std::function<void(int ce, uint32_t block)>& visit) const {
  const uint64_t present = perMillion_ == 0 ? 0 : geometry.PresentBitmap();
  const uint32_t blocks = geometry.BlocksPerCe();
  auto listed = listed_.begin();
  for (int ce = 0; ce < 64; ++ce) {
    const bool drawn = ((present >> ce) & 1) != 0;
    // The set is sorted with the CE position in the high half, so one iterator moves forward
    // through all positions without searching again.
    for (; listed != listed_.end() && static_cast<int>(*listed >> 32) == ce; ++listed) {
      const auto block = static_cast<uint32_t>(*listed);
      // A named block the draw also marks is visited once, in the draw's order.
      if (!drawn || block >= blocks || !Drawn(ce, block)) visit(ce, block);
    }
    if (!drawn) continue;
    for (uint32_t block = 0; block < blocks; ++block) {
      if (Drawn(ce, block)) visit(ce, block);
    }
  }
}

uint64_t FactoryBadBlocks::Count(const FlashGeometry& geometry) const {
  const uint64_t present = geometry.PresentBitmap();
  const uint32_t blocks = geometry.BlocksPerCe();
  // Present positions and blocks per CE are all that the draw takes from the geometry, so they
  // suffice as the key.
  if (counted_ && counted_->present == present && counted_->blocks == blocks) return counted_->count;
  uint64_t n = 0;
  ForEach(geometry, [&](int, uint32_t) { ++n; });
  counted_ = Counted{present, blocks, n};
  return n;
}

}  // namespace sim
