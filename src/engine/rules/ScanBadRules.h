// Pure rules of the bad-block scan: which CE slots it visits and the physical CE
// behind a slot, the per-plane limit, the per-die report lines for 1, 2 and 4
// planes, the list of failing flashes, and the pairing of capacities with their
// tolerated bad-block percents for the automatic capacity choice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scanbad {

inline constexpr int kSlots = 64;           // CE slots of the counters
inline constexpr int kDies = 16;            // dies of the counters
inline constexpr int kPlanes = 4;           // planes of the counters
inline constexpr int kLaterSubTypes = 13;   // later cause sub-types (0 = any later mark)
inline constexpr uint8_t kOverSpec = 0x7D;  // over-spec CE table: the CE broke a limit
inline constexpr uint8_t kNotOver = 0xFF;

using PlaneCounts = int32_t[kPlanes];

// Physical CE of CE slot `slot`, or -1 when the scan does not visit the slot. With
// the CE-slot flag the slot is the CE and must be present; without it the slot is
// the (slot+1)-th present CE. Either way a non-zero CE map must have the slot's bit
// (slots 16 and above only with a map of 0).
int PhysicalCeOfSlot(int slot, bool ceSlotFlag, uint64_t presentMask, uint16_t ceMap);

// blocksPerCe x percent / 100 / dies / planes, truncating at each division; 0 when
// dies or planes is 0.
uint32_t PlaneLimit(uint32_t blocksPerCe, uint32_t percent, uint32_t dies, uint32_t planes);

// Planes the per-die lines and per-plane checks are made for.
inline bool PlaneCountHandled(int planes) { return planes == 1 || planes == 2 || planes == 4; }

// "     CENo_%d/Die_%d-> Early Bad Count: Plane0=%d[, Plane1=%d...]" of the early-bad
// form (also countMode 3 for 2 and 4 planes).
std::string EarlyDieLine(int ce, int die, int planes, const PlaneCounts& early);
// "     CENo_%d/Die_%d-> Channel:%d,<kind>:Plane0=%d[,Plane1=%d...]", kind "EarlyBad" or
// "LaterBad" (later-bad form, countMode 0).
std::string ChannelDieLine(int ce, int die, int channel, const char* kind, int planes, const PlaneCounts& counts);
// countMode 2: "     CENo_%d/Die_%d-> Later Bad Count= %d" (1 plane) or "...Later Bad
// Count: Plane0=%d, Plane1=%d..." (2 and 4).
std::string LaterOnlyDieLine(int ce, int die, int planes, const PlaneCounts& later);
// The cause lines of countMode 0 with the listing on: erase, program and read
// counts per plane.
std::vector<std::string> CauseLines(int planes, const PlaneCounts& erase, const PlaneCounts& program,
                                    const PlaneCounts& read);

// Some plane of the die (first `planes`) above the limit, compared unsigned.
bool AnyPlaneAbove(int planes, const PlaneCounts& counts, uint32_t limit);
// Every plane of the die (1, 2 or 4 planes) strictly below the limit; other plane
// counts pass.
bool AllPlanesBelow(int planes, const PlaneCounts& counts, uint32_t limit);

// The fail list: the first flash as "[F%d", each further one as ",%d" unless its text
// already occurs in the list.
void AddToFailList(std::string& list, const std::string& flashF, const std::string& flashNumber);

// Numbers of a text split at blanks and commas; a token that does not start with a
// digit counts as 0.
std::vector<uint32_t> NumberTokens(const std::string& text);

// Capacities (GB, largest first) paired with tolerated percents (smallest first);
// only the first min(sizes, percents) entries pair.
struct CapacityPairs {
  std::vector<uint32_t> sizes;
  std::vector<uint8_t> percents;
  size_t Count() const { return sizes.size() < percents.size() ? sizes.size() : percents.size(); }
};
CapacityPairs PairCapacities(const std::string& sizesText, const std::string& percentsText);
// The first index whose size is not above the target, else 0.
size_t StartIndex(const CapacityPairs& pairs, int64_t target);

}  // namespace scanbad
