/*
 * Holds the calculations and report texts of the bad-block scan. One group maps a slot to a chip
 * enable and derives the bad-block limit per plane, which the two plane tests compare with counts.
 * Another formats the counts as report lines, with a shorter form for a single plane. The last
 * parses the capacity and percent lists and picks the entry to start from. Nothing is kept between
 * calls; only the fail list is changed in place, through its reference.
 */
#include "engine/rules/ScanBadRules.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>

#include "engine/FormatText.h"

namespace scanbad {

int PhysicalCeOfSlot(int slot, bool ceSlotFlag, uint64_t presentMask, uint16_t ceMap) {
  if (slot < 0 || slot >= kSlots) return -1;
  // A nonzero map covers 16 slots only, so higher slots are refused before the shift.
  if (ceMap != 0 && (slot >= 16 || ((ceMap >> slot) & 1) == 0)) return -1;
  // With the flag set, the slot number is itself the chip enable; otherwise slots count the
  // present ones. For present mask 0b1011, slot 2 gives -1 with the flag and 3 without it.
  if (ceSlotFlag) return ((presentMask >> slot) & 1) ? slot : -1;
  int seen = 0;
  for (int bit = 0; bit < 64; ++bit) {
    if (((presentMask >> bit) & 1) == 0) continue;
    if (seen++ == slot) return bit;
  }
  return -1;
}

uint32_t PlaneLimit(uint32_t blocksPerCe, uint32_t percent, uint32_t dies, uint32_t planes) {
  if (dies == 0 || planes == 0) return 0;
  // The divisions run left to right and each drops its fraction: 4096 blocks at 5 percent give
  // 204, then 102 for two dies and 51 for two planes. The product is formed in 64 bits so that it
  // cannot overflow.
  const uint64_t v = static_cast<uint64_t>(blocksPerCe) * percent / 100 / dies / planes;
  return static_cast<uint32_t>(std::min<uint64_t>(v, UINT32_MAX));
}

namespace {

// ", Plane1=%d, Plane2=%d..." after Plane0, with `sep` between the items.
std::string PlaneList(int planes, const PlaneCounts& c, const char* sep) {
  std::string s = FormatText("Plane0=%d", c[0]);
  for (int p = 1; p < planes && p < kPlanes; ++p) s += FormatText("%sPlane%d=%d", sep, p, c[p]);
  return s;
}

}  // namespace

std::string EarlyDieLine(int ce, int die, int planes, const PlaneCounts& early) {
  return FormatText("     CENo_%d/Die_%d-> Early Bad Count: ", ce, die) + PlaneList(planes, early, ", ");
}

std::string ChannelDieLine(int ce, int die, int channel, const char* kind, int planes, const PlaneCounts& counts) {
  return FormatText("     CENo_%d/Die_%d-> Channel:%d,%s:", ce, die, channel, kind) + PlaneList(planes, counts, ",");
}

std::string LaterOnlyDieLine(int ce, int die, int planes, const PlaneCounts& later) {
  if (planes == 1) return FormatText("     CENo_%d/Die_%d-> Later Bad Count= %d", ce, die, later[0]);
  return FormatText("     CENo_%d/Die_%d-> Later Bad Count: ", ce, die) + PlaneList(planes, later, ", ");
}

std::vector<std::string> CauseLines(int planes, const PlaneCounts& erase, const PlaneCounts& program,
                                    const PlaneCounts& read) {
  std::vector<std::string> lines;
  if (planes == 1) {
    lines.push_back(FormatText("          <Erase= %d; Program= %d; Read= %d>", erase[0], program[0], read[0]));
    return lines;
  }
  for (int p = 0; p < planes && p < kPlanes; ++p) {
    lines.push_back(
        FormatText("          <Plane%d><Erase= %d; Program= %d; Read= %d>", p, erase[p], program[p], read[p]));
  }
  return lines;
}

// Strictly above: with a limit of 51, a count of 51 is not reported. A plane count that is not
// handled gives false.
bool AnyPlaneAbove(int planes, const PlaneCounts& counts, uint32_t limit) {
  if (!PlaneCountHandled(planes)) return false;
  for (int p = 0; p < planes; ++p)
    if (static_cast<uint32_t>(counts[p]) > limit) return true;
  return false;
}

// Strictly below, so a count equal to the limit fails this test although AnyPlaneAbove does not
// report it either. A plane count that is not handled gives true.
bool AllPlanesBelow(int planes, const PlaneCounts& counts, uint32_t limit) {
  if (!PlaneCountHandled(planes)) return true;
  for (int p = 0; p < planes; ++p)
    if (static_cast<uint32_t>(counts[p]) >= limit) return false;
  return true;
}

// The first entry takes the full name and opens the bracket, later ones only the number; the
// bracket is not closed here.
void AddToFailList(std::string& list, const std::string& flashF, const std::string& flashNumber) {
  if (list.empty()) {
    list = "[" + flashF;
  } else if (list.find(flashNumber) == std::string::npos) {
    list += "," + flashNumber;
  }
}

std::vector<uint32_t> NumberTokens(const std::string& text) {
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = text.find_first_not_of(" ,", i);
    if (start == std::string::npos) break;
    size_t end = text.find_first_of(" ,", start);
    if (end == std::string::npos) end = text.size();
    const std::string token = text.substr(start, end - start);
    // A token that does not start with a digit stays in the list as 0, so "64, x, 128" gives 64,
    // 0, 128.
    uint32_t v = 0;
    if (std::isdigit(static_cast<unsigned char>(token[0])))
      v = static_cast<uint32_t>(std::strtoull(token.c_str(), nullptr, 10));
    out.push_back(v);
    i = end;
  }
  return out;
}

CapacityPairs PairCapacities(const std::string& sizesText, const std::string& percentsText) {
  CapacityPairs pairs;
  pairs.sizes = NumberTokens(sizesText);
  // Sizes run down while percents run up, so the largest size meets the smallest percent whatever
  // order was typed: "64,256" with "5,3" pairs 256 with 3 and 64 with 5.
  std::sort(pairs.sizes.begin(), pairs.sizes.end(), std::greater<uint32_t>());
  for (uint32_t p : NumberTokens(percentsText)) pairs.percents.push_back(static_cast<uint8_t>(p));
  std::sort(pairs.percents.begin(), pairs.percents.end());
  return pairs;
}

// Relies on the descending sizes: the first one not above the target is also the largest that
// fits. For 256, 128, 64 a target of 200 gives index 1; a target of 32 fits none and falls back to
// index 0, which therefore does not prove a match.
size_t StartIndex(const CapacityPairs& pairs, int64_t target) {
  for (size_t i = 0; i < pairs.Count(); ++i)
    if (static_cast<int64_t>(pairs.sizes[i]) <= target) return i;
  return 0;
}

}  // namespace scanbad
