// A set SSD size ([Options] SetSSDSize) is the size the info block gives every
// drive of the run, and the drive exports it whatever flash it has: a size above
// its flash makes drives that claim more than they hold, and the later capacity
// checks compare the drive with the same setting. Start refuses such a recipe
// before anything is written.
#pragma once

#include <cstdint>
#include <string>

namespace runstart {

// What the set size reads.
struct SetSizeInputs {
  std::string setSsdSize;   // [Options] SetSSDSize
  std::string lbaOverride;  // [Options] SetSSDSizeLBA
  std::string percent;      // MPToolSetting.ini SSDSizePercent
  long long flashMB = 0;    // [Flash Info] Flh_Capacity
};

// The sectors the info block gives a drive for the set size (its IDEMA count,
// SetSSDSizeLBA in its place when nonzero, then the percent rule), or 0 when no
// fixed size is set (empty, "0": the capacity choice of each drive, or not above 0).
uint64_t SetSizeSectors(const SetSizeInputs& in);

// "SetSSDSize=<text> gives each drive <sectors> sectors (<MB> MB), more than its
// <flash> MB of flash (Flh_Capacity) hold"; empty when the size fits, when none
// is set or the flash size is not known.
std::string SetSizeRefusal(const SetSizeInputs& in);

// The refusal for the recipe `station` runs on: the stations that size or check a
// drive by the set size (the burn-in pre-tests, the MP stations and QC).
std::string SetSizeRefusal(int station);

}  // namespace runstart
