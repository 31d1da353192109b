// Blowfish: 64-bit blocks, 16 rounds, keys of 1 to 56 bytes (a longer key is cut
// to its first 56 bytes). A block of 8 bytes is two big-endian words, left half
// first.
//
// The buffer operations work on whole 8-byte blocks in one of three modes:
//   0 ECB, 1 CBC, 2 CFB (64-bit feedback); any other value works as ECB.
// CBC and CFB start every call from the chaining block given at construction;
// nothing of one call carries into the next.
//
// Failures throw std::invalid_argument with the message text:
//   "Incorrect key length"     key of 0 bytes (constructor)
//   "Incorrect buffer length"  length 0 or not a multiple of 8 (nothing changed)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct CBlowfishBlock {
  uint32_t left = 0;
  uint32_t right = 0;
};

class CBlowfishCipher {
 public:
  enum Mode : int { kEcb = 0, kCbc = 1, kCfb = 2 };
  static constexpr size_t kMaxKeyBytes = 56;
  static constexpr size_t kBlockBytes = 8;

  CBlowfishCipher(const uint8_t* key, size_t keyLength, const CBlowfishBlock& chain);

  // In place.
  void Encrypt(uint8_t* buffer, size_t length, int mode) const;
  void Decrypt(uint8_t* buffer, size_t length, int mode) const;
  // From input into output (same length); the input is not changed.
  void Encrypt(const uint8_t* input, uint8_t* output, size_t length, int mode) const;
  void Decrypt(const uint8_t* input, uint8_t* output, size_t length, int mode) const;

  void EncryptBlock(CBlowfishBlock& block) const;
  void DecryptBlock(CBlowfishBlock& block) const;

 private:
  uint32_t Round(uint32_t x) const;

  CBlowfishBlock chain_;  // every CBC and CFB call starts from it
  std::array<uint32_t, 18> p_{};
  std::array<std::array<uint32_t, 256>, 4> s_{};
};
