#include "util/crypto/WholeMessageHash.h"

#include <cstring>
#include <new>
#include <vector>

#include "util/crypto/CryptoBytes.h"
#include "util/crypto/ShaCore.h"

namespace {

constexpr size_t kBlockBytes = 64;

}  // namespace

// The message is copied into an area of its padded length (the smallest multiple
// of 64 that holds it, the 0x80 byte and the 8 length bytes), allocated per call.
template <typename CompressFn>
bool CWholeMessageHash::HashPadded(const uint8_t* message, uint32_t length, int words, CompressFn compress,
                                   uint8_t* output) {
  if (length > kMaxMessageBytes) return true;
  const size_t padded = (static_cast<size_t>(length) + 8 + kBlockBytes) / kBlockBytes * kBlockBytes;
  std::vector<uint8_t> area;
  try {
    area.assign(padded, 0);
  } catch (const std::bad_alloc&) { return true; }
  if (length != 0) std::memcpy(area.data(), message, length);
  area[length] = 0x80;
  cryptobytes::PutBe32(area.data() + padded - 4, length * 8);  // below 2^32: the limit keeps it there
  for (size_t at = 0; at < padded; at += kBlockBytes) compress(area.data() + at);
  cryptobytes::SecureZero(area.data(), area.size());
  for (int i = 0; i < words; ++i) cryptobytes::PutLe32(output + 4 * i, state_[i]);
  return false;
}

bool CWholeMessageHash::Sha1(const uint8_t* message, uint32_t length, uint8_t* output) {
  std::memcpy(state_, shacore::kSha1Initial, sizeof shacore::kSha1Initial);
  return HashPadded(
      message, length, 5, [this](const uint8_t* block) { shacore::Sha1Compress(state_, block); }, output);
}

bool CWholeMessageHash::Sha256(const uint8_t* message, uint32_t length, uint8_t* output) {
  std::memcpy(state_, shacore::kSha256Initial, sizeof shacore::kSha256Initial);
  return HashPadded(
      message, length, 8, [this](const uint8_t* block) { shacore::Sha256Compress(state_, block); }, output);
}
