/*
 * Computes SHA-256 and SHA-224 digests and their HMACs, over memory or a file. Running state lives
 * in the caller's Sha256Context: Init, any number of Update calls, then Final, with the HMAC
 * functions wrapping the same sequence in two keyed passes. The sha224 flag stored by Init selects
 * the initial state and the digest length.
 */
#include "util/crypto/Sha256.h"

#include <cstdio>
#include <cstring>

#include "util/crypto/CryptoBytes.h"
#include "util/crypto/ShaCore.h"

namespace {

int DigestBytes(int sha224) { return sha224 != 0 ? CSha256::kSha224Bytes : CSha256::kSha256Bytes; }

constexpr size_t kFileChunk = 1024;

}  // namespace

CSha256::CSha256() {
  std::memset(pad_, 0, sizeof pad_);
  pad_[0] = 0x80;
}

void CSha256::Init(Sha256Context& ctx, int sha224) const {
  ctx.total[0] = 0;
  ctx.total[1] = 0;
  std::memcpy(ctx.state, sha224 != 0 ? shacore::kSha224Initial : shacore::kSha256Initial, sizeof ctx.state);
  ctx.sha224 = sha224;
}

void CSha256::Update(Sha256Context& ctx, const uint8_t* input, int32_t length) const {
  if (length <= 0) return;
  // Taken before the total advances: the byte count modulo 64 is the fill level of ctx.buffer.
  const size_t buffered = ctx.total[0] & (kBlockBytes - 1);
  const auto count = static_cast<uint32_t>(length);
  ctx.total[0] += count;
  // A sum smaller than what was added means the low word wrapped, so carry into the high word.
  if (ctx.total[0] < count) ++ctx.total[1];
  shacore::Absorb<kBlockBytes>(ctx.buffer, buffered, input, count,
                               [&ctx](const uint8_t* block) { shacore::Sha256Compress(ctx.state, block); });
}

void CSha256::Final(Sha256Context& ctx, uint8_t* output) const {
  uint8_t bits[8];
  // The bit length must be fixed before padding, since Update also counts the padding bytes.
  // Multiplying by 8 moves the top three bits of the low word into the high one.
  cryptobytes::PutBe32(bits, (ctx.total[1] << 3) | (ctx.total[0] >> 29));
  cryptobytes::PutBe32(bits + 4, ctx.total[0] << 3);
  const uint32_t buffered = ctx.total[0] & (kBlockBytes - 1);
  // Padding ends at byte 56 of a block, leaving 8 for the length. With 3 bytes buffered it is 53;
  // with 60 it is also 60, running into a second block. It is never 0, so the 0x80 marker is
  // always added.
  const uint32_t padLength = buffered < 56 ? 56 - buffered : 120 - buffered;
  Update(ctx, pad_, static_cast<int32_t>(padLength));
  Update(ctx, bits, sizeof bits);
  const int words = DigestBytes(ctx.sha224) / 4;
  for (int i = 0; i < words; ++i) cryptobytes::PutBe32(output + 4 * i, ctx.state[i]);
}

void CSha256::Digest(const uint8_t* input, int32_t length, uint8_t* output, int sha224) const {
  Sha256Context ctx;
  Init(ctx, sha224);
  Update(ctx, input, length);
  Final(ctx, output);
  cryptobytes::SecureZero(&ctx, sizeof ctx);
}

int CSha256::DigestFile(const std::string& path, uint8_t* output, int sha224) const {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return kFileNotOpened;
  Sha256Context ctx;
  Init(ctx, sha224);
  uint8_t chunk[kFileChunk];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) Update(ctx, chunk, static_cast<int32_t>(got));
  // After a read error this still writes the digest of the bytes read so far, so the caller must
  // check the status.
  Final(ctx, output);
  cryptobytes::SecureZero(&ctx, sizeof ctx);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return failed ? kFileReadError : kFileOk;
}

void CSha256::HmacInit(Sha256Context& ctx, const uint8_t* key, int32_t keyLength, int sha224) const {
  uint8_t keyDigest[kSha256Bytes];
  // A key of exactly one block is used as it is; shorter keys leave the remaining pad bytes at
  // their constants.
  if (keyLength > kBlockBytes) {
    Digest(key, keyLength, keyDigest, sha224);
    key = keyDigest;
    keyLength = DigestBytes(sha224);
  }
  std::memset(ctx.innerPad, 0x36, sizeof ctx.innerPad);
  std::memset(ctx.outerPad, 0x5C, sizeof ctx.outerPad);
  for (int32_t i = 0; i < keyLength; ++i) {
    ctx.innerPad[i] ^= key[i];
    ctx.outerPad[i] ^= key[i];
  }
  Init(ctx, sha224);
  Update(ctx, ctx.innerPad, kBlockBytes);
  // key may point into keyDigest, so the wipe has to follow the XOR loop.
  cryptobytes::SecureZero(keyDigest, sizeof keyDigest);
}

void CSha256::HmacUpdate(Sha256Context& ctx, const uint8_t* input, int32_t length) const { Update(ctx, input, length); }

void CSha256::HmacFinal(Sha256Context& ctx, uint8_t* output) const {
  uint8_t inner[kSha256Bytes];
  const int sha224 = ctx.sha224;
  Final(ctx, inner);
  // Restarts the hash in the same context; Init leaves outerPad alone, so the key set by HmacInit
  // is still there for the outer pass.
  Init(ctx, sha224);
  Update(ctx, ctx.outerPad, kBlockBytes);
  Update(ctx, inner, DigestBytes(sha224));
  Final(ctx, output);
  cryptobytes::SecureZero(inner, sizeof inner);
}

void CSha256::HmacDigest(const uint8_t* key, int32_t keyLength, const uint8_t* input, int32_t length, uint8_t* output,
                         int sha224) const {
  Sha256Context ctx;
  HmacInit(ctx, key, keyLength, sha224);
  HmacUpdate(ctx, input, length);
  HmacFinal(ctx, output);
  cryptobytes::SecureZero(&ctx, sizeof ctx);
}
