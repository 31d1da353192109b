/*
 * Mixes single message blocks into SHA-1 and SHA-2 states. Each function expands the block into
 * schedule words, runs the rounds on a working copy of the state and adds the result back to the
 * state, so blocks must be fed in message order and the caller handles padding. SHA-256 has two
 * implementations with the same result, a portable one and one on the x86 SHA extensions, and
 * Sha256Compress picks between them by a processor check made once. SHA-512 goes through a
 * template that takes the word type, round count and rotation counts.
 */
#include "util/crypto/ShaCore.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "util/crypto/CryptoBytes.h"

using cryptobytes::Rotl32;

namespace shacore {

const uint32_t kSha1Initial[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

// These are the low halves of the kSha384Initial words in the same order, which gives a quick
// check on either table.
const uint32_t kSha224Initial[8] = {
    0xC1059ED8, 0x367CD507, 0x3070DD17, 0xF70E5939, 0xFFC00B31, 0x68581511, 0x64F98FA7, 0xBEFA4FA4,
};

// These are the high halves of the kSha512Initial words.
const uint32_t kSha256Initial[8] = {
    0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19,
};

const uint64_t kSha384Initial[8] = {
    0xCBBB9D5DC1059ED8ULL, 0x629A292A367CD507ULL, 0x9159015A3070DD17ULL, 0x152FECD8F70E5939ULL,
    0x67332667FFC00B31ULL, 0x8EB44A8768581511ULL, 0xDB0C2E0D64F98FA7ULL, 0x47B5481DBEFA4FA4ULL,
};

const uint64_t kSha512Initial[8] = {
    0x6A09E667F3BCC908ULL, 0xBB67AE8584CAA73BULL, 0x3C6EF372FE94F82BULL, 0xA54FF53A5F1D36F1ULL,
    0x510E527FADE682D1ULL, 0x9B05688C2B3E6C1FULL, 0x1F83D9ABFB41BD6BULL, 0x5BE0CD19137E2179ULL,
};

namespace {

// Each entry is the high half of the kSha512K entry with the same index. The SHA-extension code
// loads them four at a time, so the order and tight packing matter.
const uint32_t kSha256K[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2,
};

const uint64_t kSha512K[80] = {
    0x428A2F98D728AE22ULL, 0x7137449123EF65CDULL, 0xB5C0FBCFEC4D3B2FULL, 0xE9B5DBA58189DBBCULL, 0x3956C25BF348B538ULL,
    0x59F111F1B605D019ULL, 0x923F82A4AF194F9BULL, 0xAB1C5ED5DA6D8118ULL, 0xD807AA98A3030242ULL, 0x12835B0145706FBEULL,
    0x243185BE4EE4B28CULL, 0x550C7DC3D5FFB4E2ULL, 0x72BE5D74F27B896FULL, 0x80DEB1FE3B1696B1ULL, 0x9BDC06A725C71235ULL,
    0xC19BF174CF692694ULL, 0xE49B69C19EF14AD2ULL, 0xEFBE4786384F25E3ULL, 0x0FC19DC68B8CD5B5ULL, 0x240CA1CC77AC9C65ULL,
    0x2DE92C6F592B0275ULL, 0x4A7484AA6EA6E483ULL, 0x5CB0A9DCBD41FBD4ULL, 0x76F988DA831153B5ULL, 0x983E5152EE66DFABULL,
    0xA831C66D2DB43210ULL, 0xB00327C898FB213FULL, 0xBF597FC7BEEF0EE4ULL, 0xC6E00BF33DA88FC2ULL, 0xD5A79147930AA725ULL,
    0x06CA6351E003826FULL, 0x142929670A0E6E70ULL, 0x27B70A8546D22FFCULL, 0x2E1B21385C26C926ULL, 0x4D2C6DFC5AC42AEDULL,
    0x53380D139D95B3DFULL, 0x650A73548BAF63DEULL, 0x766A0ABB3C77B2A8ULL, 0x81C2C92E47EDAEE6ULL, 0x92722C851482353BULL,
    0xA2BFE8A14CF10364ULL, 0xA81A664BBC423001ULL, 0xC24B8B70D0F89791ULL, 0xC76C51A30654BE30ULL, 0xD192E819D6EF5218ULL,
    0xD69906245565A910ULL, 0xF40E35855771202AULL, 0x106AA07032BBD1B8ULL, 0x19A4C116B8D2D0C8ULL, 0x1E376C085141AB53ULL,
    0x2748774CDF8EEB99ULL, 0x34B0BCB5E19B48A8ULL, 0x391C0CB3C5C95A63ULL, 0x4ED8AA4AE3418ACBULL, 0x5B9CCA4F7763E373ULL,
    0x682E6FF3D6B2B8A3ULL, 0x748F82EE5DEFB2FCULL, 0x78A5636F43172F60ULL, 0x84C87814A1F0AB72ULL, 0x8CC702081A6439ECULL,
    0x90BEFFFA23631E28ULL, 0xA4506CEBDE82BDE9ULL, 0xBEF9A3F7B2C67915ULL, 0xC67178F2E372532BULL, 0xCA273ECEEA26619CULL,
    0xD186B8C721C0C207ULL, 0xEADA7DD6CDE0EB1EULL, 0xF57D4F7FEE6ED178ULL, 0x06F067AA72176FBAULL, 0x0A637DC5A2C898A6ULL,
    0x113F9804BEF90DAEULL, 0x1B710B35131C471BULL, 0x28DB77F523047D84ULL, 0x32CAAB7B40C72493ULL, 0x3C9EBE0A15C9BEBCULL,
    0x431D67C49C100D4CULL, 0x4CC5D4BECB3E42B6ULL, 0x597F299CFC657E2AULL, 0x5FCB6FAB3AD6FAECULL, 0x6C44198C4A475817ULL,
};

}  // namespace

// Works on copies of the state words and adds them in at the end. All sums wrap modulo 2^32, as
// the algorithm requires.
void Sha1Compress(uint32_t* state, const uint8_t* block) {
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) w[t] = cryptobytes::GetBe32(block + 4 * t);
  // Each word depends on earlier ones only, so one rising pass fills the schedule.
  for (int t = 16; t < 80; ++t) w[t] = Rotl32(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f;
    uint32_t k;
    if (t < 20) {
      // Bitwise choice: where b has a 1 the bit comes from c, elsewhere from d.
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      // Bitwise majority: a result bit is 1 when at least two of b, c and d have it set.
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const uint32_t temp = Rotl32(a, 5) + f + e + k + w[t];
    // The shift runs from e back to a so that each variable is read before it is overwritten; temp
    // was computed first because it needs the old values.
    e = d;
    d = c;
    c = Rotl32(b, 30);
    b = a;
    a = temp;
  }
  // Adding the state from before the rounds is part of the algorithm; without it the block step
  // could be run backwards.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

namespace {

// Rotation and shift counts of the SHA-512 functions: Sigma0 and Sigma1 of the
// rounds, sigma0 and sigma1 of the message schedule (two rotations and a shift).
struct Sha2Counts {
  int bigSigma0[3];
  int bigSigma1[3];
  int smallSigma0[3];
  int smallSigma1[3];
};

// In the last two groups the third number is a plain shift, not a rotation: {1, 8, 7} means rotate
// by 1, rotate by 8, shift by 7.
constexpr Sha2Counts kSha512Counts = {{28, 34, 39}, {14, 18, 41}, {1, 8, 7}, {19, 61, 6}};

template <typename Word>
Word Rotr(Word x, int n) {
  // n must lie between 1 and the word width less one, since a shift by the full width is
  // undefined. The counts in kSha512Counts run from 1 to 61, inside the 64-bit range.
  return static_cast<Word>((x >> n) | (x << (8 * sizeof(Word) - n)));
}

template <typename Word>
Word BigSigma(Word x, const int (&n)[3]) {
  return Rotr(x, n[0]) ^ Rotr(x, n[1]) ^ Rotr(x, n[2]);
}

template <typename Word>
Word SmallSigma(Word x, const int (&n)[3]) {
  // Unlike BigSigma, the last term shifts, so its low bits fall away instead of coming round to
  // the top.
  return Rotr(x, n[0]) ^ Rotr(x, n[1]) ^ (x >> n[2]);
}

// One block of SHA-512 (64-bit words, 80 rounds).
template <typename Word, int kRounds>
void Sha2Compress(Word* state, const uint8_t* block, const Word* k, const Sha2Counts& counts) {
  // The whole schedule is built ahead of the rounds, 80 words of 8 bytes for SHA-512.
  Word w[kRounds];
  for (int t = 0; t < 16; ++t) w[t] = cryptobytes::GetBe<Word>(block + sizeof(Word) * t);
  for (int t = 16; t < kRounds; ++t) {
    w[t] = w[t - 16] + SmallSigma(w[t - 15], counts.smallSigma0) + w[t - 7] + SmallSigma(w[t - 2], counts.smallSigma1);
  }

  Word a = state[0], b = state[1], c = state[2], d = state[3];
  Word e = state[4], f = state[5], g = state[6], h = state[7];
  for (int t = 0; t < kRounds; ++t) {
    // t1 and t2 are taken from the old variables before any of them moves. The bracketed terms are
    // the bitwise choice of f or g by e and, in t2, the majority of a, b and c.
    const Word t1 = h + BigSigma(e, counts.bigSigma1) + ((e & f) ^ (~e & g)) + k[t] + w[t];
    const Word t2 = BigSigma(a, counts.bigSigma0) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    // Has to run before d takes the value of c, as it needs the old d.
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

}  // namespace

namespace {

// One SHA-256 round with the working variables named in their turn: the caller
// rotates the names instead of moving eight words each round. `kw` is the round
// constant plus the schedule word; d and h take the round's two results.
inline void Sha256Round(uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f, uint32_t g,
                        uint32_t& h, uint32_t kw) {
  using cryptobytes::Rotr32;
  // g ^ (e & (f ^ g)) is the choice function with one operation fewer: a 1 in e gives g ^ f ^ g =
  // f, a 0 leaves g.
  const uint32_t t1 = h + (Rotr32(e, 6) ^ Rotr32(e, 11) ^ Rotr32(e, 25)) + (g ^ (e & (f ^ g))) + kw;
  d += t1;
  // The last term is the majority of a, b and c: where a equals b it yields b, and where they
  // differ it yields c, which then decides. h already went into t1, so it can be overwritten here.
  h = t1 + (Rotr32(a, 2) ^ Rotr32(a, 13) ^ Rotr32(a, 22)) + (b ^ ((a ^ b) & (b ^ c)));
}

// The next schedule word in a 16-word window: w[t & 15] becomes W[t] from
// W[t - 16], W[t - 15], W[t - 7] and W[t - 2].
inline uint32_t Sha256Next(uint32_t* w, int t) {
  using cryptobytes::Rotr32;
  // The window wraps by masking. For t = 16 the inputs sit in slots 1, 9 and 14, and slot 0 still
  // holds W[0], which the += takes as the W[t - 16] term before it becomes W[16].
  const uint32_t w15 = w[(t - 15) & 15];
  const uint32_t w2 = w[(t - 2) & 15];
  w[t & 15] += (Rotr32(w15, 7) ^ Rotr32(w15, 18) ^ (w15 >> 3)) + w[(t - 7) & 15] +
               (Rotr32(w2, 17) ^ Rotr32(w2, 19) ^ (w2 >> 10));
  return w[t & 15];
}

}  // namespace

// The rounds are unrolled eight at a time (one full turn of the names) and the
// schedule is made as the rounds need it, so the words stay in registers; the
// generic Sha2Compress form ran SHA-256 slower per byte than SHA-512.
void Sha256CompressPortable(uint32_t* state, const uint8_t* block) {
  // Sixteen words are enough, because no schedule word looks back further than 16 places.
  uint32_t w[16];
  for (int t = 0; t < 16; ++t) w[t] = cryptobytes::GetBe32(block + 4 * t);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  // From t = 16 on, each call overwrites a window slot, so word must be called once for each t and
  // in rising order.
  const auto word = [&w](int t) { return t < 16 ? w[t] : Sha256Next(w, t); };
#pragma GCC unroll 8
  for (int t = 0; t < 64; t += 8) {
    // Round t writes its results into d and h, which play e and a in the next round. That is why
    // the next call passes h first and every name moves one place along; after eight rounds the
    // names are back where they began and the loop can repeat.
    Sha256Round(a, b, c, d, e, f, g, h, kSha256K[t] + word(t));
    Sha256Round(h, a, b, c, d, e, f, g, kSha256K[t + 1] + word(t + 1));
    Sha256Round(g, h, a, b, c, d, e, f, kSha256K[t + 2] + word(t + 2));
    Sha256Round(f, g, h, a, b, c, d, e, kSha256K[t + 3] + word(t + 3));
    Sha256Round(e, f, g, h, a, b, c, d, kSha256K[t + 4] + word(t + 4));
    Sha256Round(d, e, f, g, h, a, b, c, kSha256K[t + 5] + word(t + 5));
    Sha256Round(c, d, e, f, g, h, a, b, kSha256K[t + 6] + word(t + 6));
    Sha256Round(b, c, d, e, f, g, h, a, kSha256K[t + 7] + word(t + 7));
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

// SHA-256 on the x86 SHA extensions: the state is kept as the lanes ABEF and
// CDGH, each instruction pair does four rounds, and the schedule works on four
// words at a time (sigma0 part, the W[t-7] term, then sigma1 part).
__attribute__((target("sha,sse4.1,ssse3"))) void Sha256CompressShaNi(uint32_t* state, const uint8_t* block) {
  // Reverses the bytes inside each 32-bit lane, turning the big-endian message words into native
  // ones.
  const __m128i byteSwap = _mm_set_epi64x(0x0C0D0E0F08090A0BLL, 0x0405060700010203LL);
  // From here to cdgh the eight state words are regrouped as the round instruction expects them:
  // a, b, e, f in one register and c, d, g, h in the other, each from the highest lane down.
  const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(dcba, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, dcba, 0xF0);
  // Kept for the final addition, as the rounds overwrite both registers.
  const __m128i abefBefore = abef;
  const __m128i cdghBefore = cdgh;

  __m128i w[4];
  for (int i = 0; i < 4; ++i)
    w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), byteSwap);
#pragma GCC unroll 16
  // Each pass does rounds 4g to 4g + 3, with w used as a ring of four vectors that holds the last
  // 16 schedule words.
  for (int g = 0; g < 16; ++g) {
    __m128i msg = _mm_add_epi32(w[g & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256K + 4 * g)));
    // Two rounds use the two low lanes of msg. The result is the new a, b, e, f, while the old
    // abef now serves as c, d, g, h; the second call swaps the roles back, so each variable
    // matches its name again after four rounds.
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);
    // Brings the two upper lanes down for the second pair of rounds.
    msg = _mm_shuffle_epi32(msg, 0x0E);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, msg);
    // The 16 loaded words and 12 passes of four new ones make 64, so the last four passes need no
    // further schedule.
    if (g < 12) {
      const __m128i& w0 = w[g & 3];
      const __m128i& w1 = w[(g + 1) & 3];
      const __m128i& w2 = w[(g + 2) & 3];
      const __m128i& w3 = w[(g + 3) & 3];
      // The shift across w3 and w2 picks the W[t - 7] terms: for t = 16 it joins W[9] to W[11]
      // from w2 with W[12] from w3.
      const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4));
      // Replaces the oldest four words, which w0 refers to, so it must come after the last use of
      // w0. The instruction also handles the two upper words that depend on the two lower ones it
      // has just made.
      w[g & 3] = _mm_sha256msg2_epu32(partial, w3);
    }
  }
  abef = _mm_add_epi32(abef, abefBefore);
  cdgh = _mm_add_epi32(cdgh, cdghBefore);

  // Undoes the regrouping, so that memory again holds a to d and then e to h in plain order.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// Checks each extension named in the target attribute of Sha256CompressShaNi, since running an
// instruction the processor lacks would end the process. A CPUID leaf that is not available counts
// as no support.
bool HasShaInstructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool ssse3 = (c & (1u << 9)) != 0;
  const bool sse41 = (c & (1u << 19)) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  const bool sha = (b & (1u << 29)) != 0;
  return ssse3 && sse41 && sha;
}

}  // namespace

bool Sha256UsesShaInstructions() {
  // The static is set on the first call, and C++ makes that initialisation thread-safe; later
  // calls only read the stored answer.
  static const bool has = HasShaInstructions();
  return has;
}

// Both branches leave the same state, so a hash doesn't depend on the machine it was made on.
void Sha256Compress(uint32_t* state, const uint8_t* block) {
  if (Sha256UsesShaInstructions()) Sha256CompressShaNi(state, block);
  else Sha256CompressPortable(state, block);
}

#else

// Other processors have no accelerated path here, so the portable code is used directly.
bool Sha256UsesShaInstructions() { return false; }

void Sha256Compress(uint32_t* state, const uint8_t* block) { Sha256CompressPortable(state, block); }

#endif

void Sha512Compress(uint64_t* state, const uint8_t* block) {
  Sha2Compress<uint64_t, 80>(state, block, kSha512K, kSha512Counts);
}

}  // namespace shacore
