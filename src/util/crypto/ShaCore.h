// The compression functions and initial values of SHA-1, SHA-224, SHA-256,
// SHA-384 and SHA-512, shared by the streaming hashers and the whole-message
// hasher. Blocks are read as big-endian words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace shacore {

extern const uint32_t kSha1Initial[5];
extern const uint32_t kSha224Initial[8];
extern const uint32_t kSha256Initial[8];
extern const uint64_t kSha384Initial[8];
extern const uint64_t kSha512Initial[8];

// One 64-byte block into the five SHA-1 state words.
void Sha1Compress(uint32_t* state, const uint8_t* block);
// One 64-byte block into the eight SHA-224/256 state words, with the processor's
// SHA instructions where it has them.
void Sha256Compress(uint32_t* state, const uint8_t* block);
// The same in plain C++ on any processor.
void Sha256CompressPortable(uint32_t* state, const uint8_t* block);
// True when Sha256Compress runs on the processor's SHA instructions.
bool Sha256UsesShaInstructions();
// One 128-byte block into the eight SHA-384/512 state words.
void Sha512Compress(uint64_t* state, const uint8_t* block);

// Streams bytes through a block buffer that already holds `buffered` bytes:
// completes and compresses it, compresses whole blocks straight from the input and
// keeps the rest in the buffer.
template <size_t kBlockBytes, typename CompressFn>
void Absorb(uint8_t* buffer, size_t buffered, const uint8_t* input, size_t length, CompressFn compress) {
  if (buffered != 0 && length >= kBlockBytes - buffered) {
    const size_t fill = kBlockBytes - buffered;
    std::memcpy(buffer + buffered, input, fill);
    compress(buffer);
    input += fill;
    length -= fill;
    buffered = 0;
  }
  for (; length >= kBlockBytes; input += kBlockBytes, length -= kBlockBytes) compress(input);
  if (length != 0) std::memcpy(buffer + buffered, input, length);
}

}  // namespace shacore
