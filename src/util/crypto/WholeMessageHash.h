// SHA-1 and SHA-256 of a message given whole. The digest is the state words in
// order, each stored least significant byte first: the standard digest with every
// 4-byte group reversed.
//
// Both return false on success and true, writing nothing, for a message of 2^29
// bytes or more (or when the padded copy cannot be allocated).
#pragma once

#include <cstdint>

class CWholeMessageHash {
 public:
  static constexpr uint32_t kMaxMessageBytes = (1u << 29) - 1;

  bool Sha1(const uint8_t* message, uint32_t length, uint8_t* output);
  bool Sha256(const uint8_t* message, uint32_t length, uint8_t* output);

 private:
  template <typename CompressFn>
  bool HashPadded(const uint8_t* message, uint32_t length, int words, CompressFn compress, uint8_t* output);

  uint32_t state_[8] = {};
};
