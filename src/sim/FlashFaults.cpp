/*
 * Picks the flash blocks that turn bad and the programs that fail, and records each new bad block
 * in the drive state. Marking goes through MarkGrown, which asks IsGood first, so a block's first
 * cause stays and the counters take it once. Erase draws are seeded by plan seed, erase number and
 * CE; program draws by plan seed, a salt and the running count in features.programsDrawn.
 * GrowBadBlocks reads features.erases, so that count must already include the current erase.
 */
#include "sim/FlashFaults.h"

#include <algorithm>
#include <cmath>

#include "sim/BadBlockPlan.h"
#include "sim/BbtRegion.h"
#include "sim/DriveState.h"
#include "sim/MixHash.h"

namespace sim {
namespace {

// A uniform number in (0, 1] from a counter-based generator.
class Draw {
 public:
  explicit Draw(uint64_t seed) : state_(seed) {}
  double Next() {
    state_ = Mix(state_);
    // The shift leaves 53 bits, the precision of a double, and the + 1 keeps 0 out, since
    // DrawFailures takes the logarithm of the result.
    return (static_cast<double>(state_ >> 11) + 1.0) * 0x1.0p-53;
  }

 private:
  uint64_t state_;
};

bool IsGood(const DriveState& s, int ce, uint32_t block) {
  if (s.factoryBadBlocks.Contains(s.geometry, ce, block)) return false;
  const auto mark = s.bbt.marks.find(BadBlockKey(static_cast<uint64_t>(ce), block));
  // Only the high four bits make a block bad here; a mark with nothing but low bits still counts
  // as good.
  if (mark != s.bbt.marks.end() && (mark->second & 0xF0) != 0) return false;
  if (s.bbt.built) {
    const long long at = BbtMarkIndex(s, ce, block);
    if (at >= 0 && static_cast<size_t>(at) < s.bbt.area.size() && s.bbt.area[static_cast<size_t>(at)] != 0) {
      return false;
    }
  }
  return true;
}

// Marks a good block grown bad, in the table's marks and, when the table is
// built, in the table itself. True when it was good.
bool MarkGrown(DriveState& s, int ce, uint32_t block, uint8_t bits) {
  if (!IsGood(s, ce, block)) return false;
  s.bbt.marks[BadBlockKey(static_cast<uint64_t>(ce), block)] |= bits;
  if (s.bbt.built) {
    const long long at = BbtMarkIndex(s, ce, block);
    const size_t tableBytes = static_cast<size_t>(s.bbt.recordSector) * kBbtSector;
    if (at >= 0 && static_cast<size_t>(at) < tableBytes) s.bbt.area[static_cast<size_t>(at)] |= bits;
  }
  return true;
}

// Every block of every present CE fails with `ppm` per million; returns the
// blocks marked.
uint32_t DrawFailures(DriveState& s, uint32_t ppm, uint64_t seed, uint8_t bits) {
  if (ppm == 0) return 0;
  const FlashGeometry& g = s.geometry;
  const uint64_t present = g.PresentBitmap();
  const uint64_t blocks = g.BlocksPerCe();
  const double p = ppm >= 1'000'000 ? 1.0 : ppm / 1e6;
  const double logMiss = std::log1p(-p);
  uint32_t marked = 0;
  for (int ce = 0; ce < 64; ++ce) {
    if (((present >> ce) & 1) == 0) continue;
    // Each CE has its own stream, so fitting or removing one CE leaves the draws of the others as
    // they were.
    Draw draw(Mix(seed ^ static_cast<uint64_t>(ce) * 0xD1B54A32D192ED03ull));
    for (uint64_t block = 0; block < blocks; ++block) {
      if (p < 1.0) {
        // The number of good blocks before the next failure. At 1000 ppm a draw of 0.5 gives
        // -0.6931 / -0.0010005 = 692.8, so 692 blocks are passed over and the next one fails.
        const double gap = std::floor(std::log(draw.Next()) / logMiss);
        // Compared as doubles before the cast: at a tiny rate the gap can be far larger than the
        // CE.
        if (gap >= static_cast<double>(blocks - block)) break;
        block += static_cast<uint64_t>(gap);
      }
      if (MarkGrown(s, ce, static_cast<uint32_t>(block), bits)) ++marked;
    }
  }
  return marked;
}

// One draw of the drive's programs: true when `pages` pages programmed with a
// chance of `ppm` per million each see a failure.
bool ProgramDrawFails(DriveState& s, uint32_t ppm, uint64_t pages, uint64_t salt) {
  if (ppm == 0 || pages == 0) return false;
  DriveFeatures& f = s.features;
  const uint64_t program = ++f.programsDrawn;
  const double p = ppm >= 1'000'000 ? 1.0 : ppm / 1e6;
  // The chance that at least one page fails, 1 - (1 - p)^pages: 256 pages at 1000 ppm give about
  // 0.226. log1p and expm1 keep the precision that a small p would lose in plain subtraction.
  const double failChance = p >= 1.0 ? 1.0 : -std::expm1(static_cast<double>(pages) * std::log1p(-p));
  Draw draw(Mix(f.erase.faults.seed ^ salt ^ Mix(program)));
  return draw.Next() <= failChance;
}

}  // namespace

bool FirmwareProgramFails(DriveState& state, uint64_t pages) {
  return ProgramDrawFails(state, state.features.erase.faults.firmwareProgramFailPpm, pages, 0x2545F4914F6CDD1Dull);
}

bool UserWriteFails(DriveState& state, uint64_t lba, uint32_t sectors) {
  const FlashGeometry& g = state.geometry;
  const uint64_t sectorsPerPage = std::max<uint64_t>(g.SectorsPerPage(), 1);
  const uint64_t pages = (sectors + sectorsPerPage - 1) / sectorsPerPage;
  if (!ProgramDrawFails(state, state.features.erase.faults.writeFailPpm, pages, 0x9FB21C651E98DF25ull)) return false;
  const uint64_t present = g.PresentBitmap();
  const int count = g.PresentCount();
  const uint64_t blocksPerCe = g.BlocksPerCe();
  if (count <= 0 || blocksPerCe == 0) return true;
  // With 32 sectors a page and 256 pages a block, LBA 81920 gives n = 10; on 4 present CEs that is
  // the third present CE (10 mod 4 = 2), block 2.
  const uint64_t n = lba / (sectorsPerPage * std::max<uint32_t>(g.pagesPerBlock, 1));
  int nth = static_cast<int>(n % static_cast<uint64_t>(count));
  int ce = 0;
  for (; ce < 64; ++ce) {
    if (((present >> ce) & 1) != 0 && nth-- == 0) break;
  }
  const auto block = static_cast<uint32_t>((n / static_cast<uint64_t>(count)) % blocksPerCe);
  // The write fails even when its block was bad already; only a newly marked block is counted.
  if (MarkGrown(state, ce, block, kGrownProgramFail)) ++state.features.grownProgramFails;
  return true;
}

std::optional<FailingDie> FirstFailingDie(const DriveState& state) {
  const uint64_t present = state.geometry.PresentBitmap();
  for (uint64_t key : state.features.erase.faults.failingDies) {
    const int ce = static_cast<int>(key >> 32);
    const auto die = static_cast<uint32_t>(key);
    // Entries for an absent CE or a die the geometry lacks are passed over, so one plan can serve
    // drives of different shapes.
    if (ce < 64 && ((present >> ce) & 1) != 0 && die < state.geometry.diesPerCe) return FailingDie{ce, die};
  }
  return std::nullopt;
}

void GrowBadBlocks(DriveState& state, bool tableBuild) {
  DriveFeatures& f = state.features;
  const FlashFaultPlan& plan = f.erase.faults;
  const uint64_t erase = static_cast<uint64_t>(f.erases);
  if (erase == 1) {
    for (const auto& [key, cause] : plan.eraseFailBlocks) {
      (void)cause;
      if (MarkGrown(state, static_cast<int>(key >> 32), static_cast<uint32_t>(key), kGrownEraseFail)) {
        ++f.grownEraseFails;
      }
    }
  }
  f.grownEraseFails += DrawFailures(state, plan.eraseFailPpm, Mix(plan.seed ^ Mix(erase)), kGrownEraseFail);
  if (tableBuild) {
    // The extra constant separates these draws from the erase draws above. With the same seed and
    // equal rates they would pick the same blocks, all bad by then, and no program failure would
    // be counted.
    const uint64_t programSeed = Mix(plan.seed ^ Mix(erase) ^ 0x5851F42D4C957F2Dull);
    f.grownProgramFails += DrawFailures(state, plan.programFailPpm, programSeed, kGrownProgramFail);
  }
}

}  // namespace sim
