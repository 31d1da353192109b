// The bad blocks a scenario puts into a simulated drive's bad-block table. Three
// slot keys take the same form: `bad_blocks` (factory marks, 0x80), `later_bad_blocks`
// (later marks, 0x30) and `rdt_bad_blocks` (burn-in marks, 0x40):
//
//   none
//   seed:<per mille>[:<cause>]        drawn per present CE from the line's seed
//   list:<item>,<item>,...            named blocks
//
// An item is "<ce>/<block>[:<cause>]" (block number within the CE: die, then block,
// then plane) or "<ce>/<die>.<plane>x<count>[:<cause>]" (the first <count> blocks of
// that plane of that die, for the boundary shapes of the bad-block scan). A cause
// adds its bit to the mark: e erase 0x04, p program 0x02, r read 0x01, raid 0x08.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "sim/FlashGeometry.h"

namespace sim {

// Block key of the drive's bad-block maps: (ce << 32) | block within the CE.
inline uint64_t BadBlockKey(uint64_t ce, uint64_t block) { return (ce << 32) | block; }

// Parses one key's text into block -> cause bits (ORed for blocks named twice).
// `rngSeed` seeds the draw of the seed form. False with the reason in `why`.
bool ParseBadBlockSpec(const std::string& text, const FlashGeometry& g, uint64_t rngSeed,
                       std::map<uint64_t, uint8_t>& blocks, std::string& why);

}  // namespace sim
