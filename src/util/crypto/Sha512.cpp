/*
 * Keeps a running SHA-384 or SHA-512 hash in a context that the caller owns. Init has to come
 * first, then Update any number of times, then Final, which pads through Update itself and so
 * leaves the context unfit for more input until the next Init. The low bits of the byte count
 * double as the fill level of the block buffer, so the count and the buffer must change together.
 */
#include "util/crypto/Sha512.h"

#include <cstring>

#include "util/crypto/CryptoBytes.h"
#include "util/crypto/ShaCore.h"

namespace {

// 0x80 and zeros: the message pad.
constexpr uint8_t kPad[CSha512::kBlockBytes] = {0x80};

}  // namespace

void CSha512::Init(Sha512Context& ctx, int sha384) {
  std::memset(ctx.total, 0, sizeof ctx.total);
  // Both variants share the compression and differ in these starting words and in the digest
  // length, so the flag is stored for Final to read.
  std::memcpy(ctx.state, sha384 != 0 ? shacore::kSha384Initial : shacore::kSha512Initial, sizeof ctx.state);
  ctx.sha384 = sha384;
}

void CSha512::Update(Sha512Context& ctx, const uint8_t* input, int32_t length) {
  if (length <= 0) return;
  // Must be read before the count grows: it tells Absorb how many bytes of the buffer are already
  // taken.
  const size_t buffered = ctx.total[0] & (kBlockBytes - 1);
  uint32_t carry = static_cast<uint32_t>(length);
  for (uint32_t& word : ctx.total) {
    word += carry;
    // A sum smaller than what was added has wrapped: 0xFFFFFFF0 + 0x20 leaves 0x10, so 1 moves to
    // the next word.
    carry = word < carry ? 1 : 0;
    if (carry == 0) break;
  }
  shacore::Absorb<kBlockBytes>(ctx.buffer, buffered, input, static_cast<size_t>(length),
                               [&ctx](const uint8_t* block) { shacore::Sha512Compress(ctx.state, block); });
}

void CSha512::Final(Sha512Context& ctx, uint8_t* output) {
  // The bit count: the 128-bit byte count shifted left by three, big-endian.
  uint8_t bits[16];
  // The count is captured before the padding, because the Update calls below add to it. The top
  // three bits of each word move into the next: a low word of 0x20000000 bytes gives 0 there and 1
  // above.
  for (int i = 0; i < 4; ++i) {
    const uint32_t below = i > 0 ? ctx.total[i - 1] >> 29 : 0;
    cryptobytes::PutBe32(bits + 12 - 4 * i, (ctx.total[i] << 3) | below);
  }
  const uint32_t buffered = ctx.total[0] & (kBlockBytes - 1);
  // Leaves exactly 16 bytes of a block for the bit count. With 3 bytes buffered the pad is 109 (3
  // + 109 + 16 = 128); with 120 it is 120 and spills into a second block (256 in all). The longest
  // pad, 128 at 112 buffered, just fits kPad.
  const uint32_t padLength = buffered < 112 ? 112 - buffered : 240 - buffered;
  Update(ctx, kPad, static_cast<int32_t>(padLength));
  Update(ctx, bits, sizeof bits);
  // Six words for SHA-384 and eight for SHA-512; the shorter digest simply drops the last two
  // state words.
  const int words = (ctx.sha384 != 0 ? kSha384Bytes : kSha512Bytes) / 8;
  for (int i = 0; i < words; ++i) cryptobytes::PutBe64(output + 8 * i, ctx.state[i]);
}

void CSha512::Digest(const uint8_t* input, int32_t length, uint8_t* output, int sha384) {
  Sha512Context ctx;
  Init(ctx, sha384);
  Update(ctx, input, length);
  Final(ctx, output);
  // The context still holds the hash state and the tail of the message, so it is wiped before the
  // stack space is reused.
  cryptobytes::SecureZero(&ctx, sizeof ctx);
}
