// Word loads and stores for the ciphers and hashes, in either byte order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cryptobytes {

template <typename Word>
inline Word GetBe(const uint8_t* p) {
  Word v = 0;
  for (size_t i = 0; i < sizeof(Word); ++i) v = static_cast<Word>((v << 8) | p[i]);
  return v;
}

template <typename Word>
inline void PutBe(uint8_t* p, Word v) {
  for (size_t i = sizeof(Word); i-- > 0; v = static_cast<Word>(v >> 8)) p[i] = static_cast<uint8_t>(v);
}

template <typename Word>
inline Word GetLe(const uint8_t* p) {
  Word v = 0;
  for (size_t i = sizeof(Word); i-- > 0;) v = static_cast<Word>((v << 8) | p[i]);
  return v;
}

template <typename Word>
inline void PutLe(uint8_t* p, Word v) {
  for (size_t i = 0; i < sizeof(Word); ++i, v = static_cast<Word>(v >> 8)) p[i] = static_cast<uint8_t>(v);
}

inline uint32_t GetBe32(const uint8_t* p) { return GetBe<uint32_t>(p); }
inline void PutBe32(uint8_t* p, uint32_t v) { PutBe<uint32_t>(p, v); }
inline uint32_t GetLe32(const uint8_t* p) { return GetLe<uint32_t>(p); }
inline void PutLe32(uint8_t* p, uint32_t v) { PutLe<uint32_t>(p, v); }
inline void PutBe64(uint8_t* p, uint64_t v) { PutBe<uint64_t>(p, v); }

inline uint32_t Rotl32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t Rotr32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Overwrites key material and contexts with zeros; the stores are not dropped
// even when the memory is not read again.
inline void SecureZero(void* bytes, size_t count) {
  auto* p = static_cast<volatile uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i) p[i] = 0;
}

}  // namespace cryptobytes
