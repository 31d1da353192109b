// SHA-224 and SHA-256 in init, update and final steps, one-call and file digests,
// and HMAC (block size 64) over either. The context lives on the caller's side; the
// one-call operations zero theirs before returning. A non-zero `sha224` flag
// selects SHA-224 (28-byte digest), zero SHA-256 (32 bytes).
#pragma once

#include <cstdint>
#include <string>

struct Sha256Context {
  uint32_t total[2];  // bytes absorbed, low word first
  uint32_t state[8];
  uint8_t buffer[64];
  uint8_t innerPad[64];
  uint8_t outerPad[64];
  int32_t sha224;
};

class CSha256 {
 public:
  static constexpr int kBlockBytes = 64;
  static constexpr int kSha224Bytes = 28;
  static constexpr int kSha256Bytes = 32;

  // Results of DigestFile.
  enum FileResult : int { kFileOk = 0, kFileNotOpened = 1, kFileReadError = 2 };

  CSha256();

  void Init(Sha256Context& ctx, int sha224) const;
  // A length of 0 or less does nothing.
  void Update(Sha256Context& ctx, const uint8_t* input, int32_t length) const;
  void Final(Sha256Context& ctx, uint8_t* output) const;
  void Digest(const uint8_t* input, int32_t length, uint8_t* output, int sha224) const;
  // Digest of the file's content. kFileNotOpened leaves the output unchanged;
  // kFileReadError still writes the digest of what was read.
  int DigestFile(const std::string& path, uint8_t* output, int sha224) const;

  // A key longer than the block is replaced by its digest first.
  void HmacInit(Sha256Context& ctx, const uint8_t* key, int32_t keyLength, int sha224) const;
  void HmacUpdate(Sha256Context& ctx, const uint8_t* input, int32_t length) const;
  void HmacFinal(Sha256Context& ctx, uint8_t* output) const;
  void HmacDigest(const uint8_t* key, int32_t keyLength, const uint8_t* input, int32_t length, uint8_t* output,
                  int sha224) const;

 private:
  uint8_t pad_[kBlockBytes];  // 0x80 and zeros: the message pad
};
