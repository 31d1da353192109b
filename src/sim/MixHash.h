// The simulator's one bit mixer: every seeded draw of the simulated line (factory
// bad blocks, flash faults) runs its counters through it, so that a scenario's seed
// gives the same drives on every machine and any number of threads.
#pragma once

#include <cstdint>

namespace sim {

// A 64-bit finaliser with full avalanche: each input bit flips about half the
// output bits.
inline uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace sim
