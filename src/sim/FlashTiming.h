// How long the simulated drive's flash takes for the erase-all command, worked
// out from its geometry rather than fixed:
//
//   rows     blocks per die / planes per die (rounded up): a multi-plane erase
//            takes one block of every plane of a die at once;
//   units    the dies one channel serves: CEs per channel (rounded up) x dies per CE;
//   waves    units / ceInterleave (rounded up): a channel keeps ceInterleave dies
//            busy at once, the channels work side by side;
//   erase    rows x waves x blockEraseUs;
//   build    the erase plus rows x waves x blockScanUs (the table build reads
//            every block's factory mark after erasing it).
//
// The defaults give the sample drive (4 CEs on 2 channels, 1 die, 2 planes, 4096
// blocks a die) about 4 s for an erase and 6 s for a table build; a drive with
// more blocks a die, or more dies a channel than it interleaves, takes longer.
//
// Programming the firmware (ISPProgramFlash) writes the image into the code blocks:
//
//   blocks   image bytes / bytes of a block (rounded up, at least one), erased first;
//   pages    image bytes / bytes of a page (rounded up), programmed one after another;
//   program  blocks x blockEraseUs + pages x pageProgramUs.
//
// A larger image, or smaller pages, take longer.
#pragma once

#include <cstdint>

namespace sim {

struct FlashGeometry;

struct FlashTimes {
  uint32_t blockEraseUs = 1950;   // one block (all planes of a die) erased
  uint32_t blockScanUs = 975;     // one block's factory mark read during a table build
  uint32_t ceInterleave = 2;      // dies of one channel busy at once
  uint32_t pageProgramUs = 1500;  // one page of the firmware image programmed
};

// Busy time of the erase-all command in milliseconds (rounded up).
uint64_t EraseAllMs(const FlashGeometry& g, const FlashTimes& t, bool buildTable);

// Busy time of programming a firmware image of `imageBytes` in milliseconds
// (rounded up).
uint64_t ProgramFirmwareMs(const FlashGeometry& g, const FlashTimes& t, uint64_t imageBytes);

}  // namespace sim
