/*
 * Translates the CE numbering of the burn-in log into CE positions and gives each planned bad
 * block a real block number. Laying walks the plan in order: index to position, plane check,
 * search for a good block, then an entry in the factory list or, when asked, a burn-in mark.
 * Blocks handed out so far are kept in a set that the search consults, so no two plan entries get
 * the same block.
 */
#include "sim/BurnInBlocks.h"

#include <algorithm>
#include <set>

#include "sim/BadBlockPlan.h"
#include "sim/DriveState.h"

namespace sim {
namespace {

constexpr uint32_t kFirstRunBlock = 0x100;  // the plan's bad blocks begin here
constexpr int kCesPerChannel = 8;           // channel c serves CE positions 8c to 8c + 7

// Only the upper four bits of a mark make a block taken; a block whose mark has just low bits set
// can still be handed out.
bool Taken(const DriveState& d, const std::set<uint64_t>& used, int ce, uint32_t block) {
  const uint64_t key = BadBlockKey(static_cast<uint64_t>(ce), block);
  if (used.count(key) != 0 || d.factoryBadBlocks.Contains(d.geometry, ce, block)) return true;
  const auto mark = d.bbt.marks.find(key);
  return mark != d.bbt.marks.end() && (mark->second & 0xF0) != 0;
}

// The next good block of `plane` on CE position `ce`: from kFirstRunBlock on,
// then from the plane's first block; -1 when there is none.
long long NextGoodBlock(const DriveState& d, const std::set<uint64_t>& used, int ce, uint32_t plane) {
  const uint32_t planes = std::max<uint32_t>(d.geometry.planesPerDie, 1);
  const uint32_t end = std::min<uint32_t>(d.geometry.BlocksPerCe(), kBurnInLogBlockLimit);
  // Rounding down to a multiple of the plane count keeps block % planes equal to the plane: with 4
  // planes, plane 2 starts at 0x102; with 6 planes, plane 1 starts at 253, just below 0x100.
  const uint32_t start = kFirstRunBlock / planes * planes + plane;
  for (uint32_t block = start; block < end; block += planes)
    if (!Taken(d, used, ce, block)) return block;
  // On a CE that ends before the start block the first loop does nothing, and this one covers the
  // plane up to the CE's end.
  for (uint32_t block = plane; block < std::min(start, end); block += planes)
    if (!Taken(d, used, ce, block)) return block;
  return -1;
}

}  // namespace

int BurnInCePosition(const FlashGeometry& geometry, int ce, int channel) {
  if (ce < 0 || channel < 0) return -1;
  int nth = ce;
  const uint64_t present = geometry.PresentBitmap();
  for (int position = 0; position < 64; ++position) {
    // The count drops only at fitted positions. With 0, 1, 8 and 9 fitted, CE 2 is position 8, so
    // channel 1 gets 8 and channel 0 gets -1.
    if (((present >> position) & 1) != 0 && nth-- == 0) return position / kCesPerChannel == channel ? position : -1;
  }
  return -1;
}

int BurnInChannel(const FlashGeometry& geometry, int ce) {
  int nth = ce;
  const uint64_t present = geometry.PresentBitmap();
  for (int position = 0; position < 64 && ce >= 0; ++position) {
    if (((present >> position) & 1) != 0 && nth-- == 0) return position / kCesPerChannel;
  }
  return -1;
}

bool LayBurnInBlocks(DriveState& d, bool marked, std::string& why) {
  const FlashGeometry& g = d.geometry;
  // Each CE's log opens with its factory record: that block is factory bad.
  if (kBurnInFactoryRecordBlock < g.BlocksPerCe()) {
    // Done before the plan's blocks are placed, so that the search sees these blocks as taken.
    for (int n = 0; n < g.PresentCount(); ++n) {
      const int ce = BurnInCePosition(g, n, BurnInChannel(g, n));
      if (ce >= 0 && !d.factoryBadBlocks.Contains(g, ce, kBurnInFactoryRecordBlock))
        d.factoryBadBlocks.Add(ce, kBurnInFactoryRecordBlock);
    }
  }
  const uint32_t planes = std::max<uint32_t>(g.planesPerDie, 1);
  std::set<uint64_t> used;
  std::vector<BurnInBadBlock>& blocks = d.burnInRun.plan.badBlocks;
  for (size_t n = 0; n < blocks.size(); ++n) {
    BurnInBadBlock& b = blocks[n];
    const std::string item = std::to_string(b.ce) + "/" + std::to_string(b.channel) + "/" + std::to_string(b.plane) +
                             "/" + std::to_string(b.type);
    const int ce = BurnInCePosition(g, b.ce, b.channel);
    if (ce < 0) {
      const int channel = BurnInChannel(g, b.ce);
      why = "burnin_bad " + item + ": " +
            (channel < 0
                 ? "the flash has no CE " + std::to_string(b.ce) + " (" + std::to_string(g.PresentCount()) + " CEs)"
                 : "CE " + std::to_string(b.ce) + " is on channel " + std::to_string(channel) + ", not " +
                       std::to_string(b.channel));
      return false;
    }
    if (b.plane < 0 || static_cast<uint32_t>(b.plane) >= planes) {
      why = "burnin_bad " + item + ": plane " + std::to_string(b.plane) + " is beyond the flash's " +
            std::to_string(planes) + " planes per die";
      return false;
    }
    const long long block = NextGoodBlock(d, used, ce, static_cast<uint32_t>(b.plane));
    if (block < 0) {
      why = "burnin_bad " + item + ": plane " + std::to_string(b.plane) + " of that CE has no good block left for it";
      return false;
    }
    // Stored in the plan itself, where the log builders read it; the search limit keeps it within
    // 16 bits.
    b.block = static_cast<uint16_t>(block);
    const uint64_t key = BadBlockKey(static_cast<uint64_t>(ce), static_cast<uint32_t>(block));
    used.insert(key);
    if (b.type == 1) {
      d.factoryBadBlocks.Add(ce, static_cast<uint32_t>(block));
    } else if (marked) {
      d.bbt.marks[key] |= kBbtMarkBurnIn;
    }
  }
  return true;
}

}  // namespace sim
