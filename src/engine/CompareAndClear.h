// The read-back check of the data-path tests in one pass over the buffer: compare
// what was read with the pattern, word by word, and clear it for the clearing
// write that follows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace datapath {

// True when `readBack` holds the same `bytes` as `pattern`; `readBack` is then all
// zero. False when they differ; `readBack` then holds what it held before, for the
// dumps of the failure.
bool CompareAndClear(uint8_t* readBack, const uint8_t* pattern, size_t bytes);

}  // namespace datapath
