// SHA-384 and SHA-512 in init, update and final steps and a one-call digest. A
// non-zero `sha384` flag selects SHA-384 (48-byte digest), zero SHA-512 (64 bytes).
#pragma once

#include <cstdint>

struct Sha512Context {
  uint32_t total[4];  // bytes absorbed, 128 bits, low word first
  uint64_t state[8];
  uint8_t buffer[128];
  int32_t sha384;
};

class CSha512 {
 public:
  static constexpr int kBlockBytes = 128;
  static constexpr int kSha384Bytes = 48;
  static constexpr int kSha512Bytes = 64;

  static void Init(Sha512Context& ctx, int sha384);
  // A length of 0 or less does nothing.
  static void Update(Sha512Context& ctx, const uint8_t* input, int32_t length);
  static void Final(Sha512Context& ctx, uint8_t* output);
  static void Digest(const uint8_t* input, int32_t length, uint8_t* output, int sha384);
};
