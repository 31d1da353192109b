/*
 * Runs AES by table lookup on little-endian column words, for single blocks, CBC chains and CFB
 * streams. A cipher call checks its arguments, has PrepareSchedule build the tables on first use
 * and expand the stored key for one direction, then passes blocks through CryptBlock to
 * CryptBlockIn. schedule_ is a single slot overwritten by each call that passes its checks, so the
 * direction prepared must be the direction run. SetKey comes first: a keyLength_ of 0 is how the
 * cipher calls recognise a missing key.
 */
#include "util/crypto/AesCipher.h"

#include <algorithm>
#include <cstring>

#include "util/crypto/CryptoBytes.h"

using cryptobytes::GetLe32;
using cryptobytes::PutLe32;
using cryptobytes::Rotl32;

namespace {

// Doubling in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
uint8_t Double(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

uint8_t Rotl8(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }

// b0 goes to the low byte, matching GetLe32, so byte r of a column word is row r of the AES state.
uint32_t Bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return static_cast<uint32_t>(b0) | (static_cast<uint32_t>(b1) << 8) | (static_cast<uint32_t>(b2) << 16) |
         (static_cast<uint32_t>(b3) << 24);
}

uint8_t Byte(uint32_t word, int index) { return static_cast<uint8_t>(word >> (8 * index)); }

// 16 key bytes give 10 rounds, 24 give 12 and 32 give 14.
int RoundsFor(int keyLength) { return keyLength / 4 + 6; }

}  // namespace

CAesCipher::CAesCipher() = default;

int CAesCipher::SetKey(const uint8_t* key, int length) {
  // The length is tested before the pointer, so a null key with a bad length reports
  // kAesBadLengthOrMode.
  if (length != 16 && length != 24 && length != 32) return kAesBadLengthOrMode;
  if (key == nullptr) return kAesBadArgument;
  keyLength_ = length;
  std::copy(key, key + length, key_.begin());
  return kAesOk;
}

void CAesCipher::GenerateTables() {
  std::array<uint8_t, 256> pow{};
  std::array<uint8_t, 256> log{};
  uint8_t x = 1;
  // The powers of 3 visit all 255 non-zero bytes and are back at 1 for i = 255, so log[1] ends as
  // 255. log[0] is never set, which is why zero is handled separately below.
  for (int i = 0; i < 256; ++i) {
    pow[i] = x;
    log[x] = static_cast<uint8_t>(i);
    x = static_cast<uint8_t>(x ^ Double(x));  // times the generator 3
  }
  // Multiplies by adding logarithms modulo 255: mul(2, 3) adds 25 and 1 and reads pow[26], which
  // is 6.
  auto mul = [&](uint8_t a, uint8_t b) -> uint8_t { return (a == 0 || b == 0) ? 0 : pow[(log[a] + log[b]) % 255]; };

  uint8_t rc = 1;
  for (uint32_t& constant : roundConstants_) {
    constant = rc;
    rc = Double(rc);
  }

  forwardSbox_[0] = 0x63;
  inverseSbox_[0x63] = 0;
  for (int v = 1; v < 256; ++v) {
    // 3^255 is 1, so the inverse of 3^k is 3^(255-k). For v = 1 the inverse is 1, the rotations
    // combine to 0x1F, and s is 0x1F ^ 0x63 = 0x7C.
    const uint8_t inverse = pow[255 - log[v]];
    const uint8_t s = static_cast<uint8_t>(inverse ^ Rotl8(inverse, 1) ^ Rotl8(inverse, 2) ^ Rotl8(inverse, 3) ^
                                           Rotl8(inverse, 4) ^ 0x63);
    forwardSbox_[v] = s;
    inverseSbox_[s] = static_cast<uint8_t>(v);
  }

  for (int v = 0; v < 256; ++v) {
    const uint8_t s = forwardSbox_[v];
    const uint8_t si = inverseSbox_[v];
    // Each entry joins the S-box step with the MixColumns products of a row 0 byte: v = 0 gives s
    // = 0x63 and the word 0xA56363C6. Rows 1 to 3 contribute the same word rotated by one byte per
    // row.
    forwardTables_[0][v] = Bytes(mul(2, s), s, s, mul(3, s));
    inverseTables_[0][v] = Bytes(mul(14, si), mul(9, si), mul(13, si), mul(11, si));
    for (int t = 1; t < 4; ++t) {
      forwardTables_[t][v] = Rotl32(forwardTables_[0][v], 8 * t);
      inverseTables_[t][v] = Rotl32(inverseTables_[0][v], 8 * t);
    }
  }
  tablesReady_ = true;
}

// The key expansion with words held little-endian: RotWord is a right rotation by
// one byte and the round constant sits in the low byte.
void CAesCipher::DeriveEncryptSchedule(Schedule& schedule) {
  const int nk = keyLength_ / 4;
  schedule.rounds = RoundsFor(keyLength_);
  // 44, 52 or 60 words, all within the 68 that Schedule holds.
  const int words = 4 * (schedule.rounds + 1);
  auto& w = schedule.keys;
  for (int i = 0; i < nk; ++i) w[i] = GetLe32(key_.data() + 4 * i);
  auto subWord = [this](uint32_t v) {
    return Bytes(forwardSbox_[Byte(v, 0)], forwardSbox_[Byte(v, 1)], forwardSbox_[Byte(v, 2)],
                 forwardSbox_[Byte(v, 3)]);
  };
  for (int i = nk; i < words; ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      // The index peaks at 9, for a 16-byte key at i = 40, so ten constants are enough.
      temp = subWord(cryptobytes::Rotr32(temp, 8)) ^ roundConstants_[i / nk - 1];
    } else if (nk > 6 && i % nk == 4) {
      // Only 32-byte keys (nk = 8) get this extra substitution, in the middle of each group of
      // eight words.
      temp = subWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
}

// The equivalent inverse cipher's schedule: round keys in reverse round order, the
// middle ones passed through InvMixColumns.
void CAesCipher::DeriveDecryptSchedule(Schedule& schedule) {
  Schedule forward;
  DeriveEncryptSchedule(forward);
  const int rounds = forward.rounds;
  schedule.rounds = rounds;
  int out = 0;
  for (int j = 0; j < 4; ++j) schedule.keys[out++] = forward.keys[4 * rounds + j];
  for (int r = rounds - 1; r > 0; --r) {
    for (int j = 0; j < 4; ++j) {
      const uint32_t v = forward.keys[4 * r + j];
      // The inverse tables begin with the inverse S-box, so indexing them through forwardSbox_
      // cancels it and leaves InvMixColumns alone.
      schedule.keys[out++] = inverseTables_[0][forwardSbox_[Byte(v, 0)]] ^ inverseTables_[1][forwardSbox_[Byte(v, 1)]] ^
                             inverseTables_[2][forwardSbox_[Byte(v, 2)]] ^ inverseTables_[3][forwardSbox_[Byte(v, 3)]];
    }
  }
  for (int j = 0; j < 4; ++j) schedule.keys[out++] = forward.keys[j];
  cryptobytes::SecureZero(&forward, sizeof forward);
}

void CAesCipher::PrepareSchedule(int mode) {
  // The tables must exist first, because both derivations read forwardSbox_.
  if (!tablesReady_) GenerateTables();
  if (mode == kDecrypt) {
    DeriveDecryptSchedule(schedule_);
  } else {
    DeriveEncryptSchedule(schedule_);
  }
}

// One block with the prepared schedule. The forward rounds take column c + k for
// row k (ShiftRows), the inverse rounds column c - k.
template <bool kForward>
void CAesCipher::CryptBlockIn(const uint8_t* input, uint8_t* output) const {
  const auto& tables = kForward ? forwardTables_ : inverseTables_;
  const auto& sbox = kForward ? forwardSbox_ : inverseSbox_;
  // Columns wrap modulo 4, so a shift of 3 is the inverse direction's step of -1.
  constexpr int kShift1 = kForward ? 1 : 3;
  constexpr int kShift3 = kForward ? 3 : 1;
  // The lambdas capture rk by reference, so advancing it moves them on to the next round key.
  const uint32_t* rk = schedule_.keys.data();

  // Output column c of a round from the input columns; written out per column so
  // that every index is a constant.
  auto column = [&](const uint32_t(&x)[4], int c) {
    return rk[c] ^ tables[0][Byte(x[c], 0)] ^ tables[1][Byte(x[(c + kShift1) & 3], 1)] ^
           tables[2][Byte(x[(c + 2) & 3], 2)] ^ tables[3][Byte(x[(c + kShift3) & 3], 3)];
  };
  auto lastColumn = [&](const uint32_t(&x)[4], int c) {
    return rk[c] ^ Bytes(sbox[Byte(x[c], 0)], sbox[Byte(x[(c + kShift1) & 3], 1)], sbox[Byte(x[(c + 2) & 3], 2)],
                         sbox[Byte(x[(c + kShift3) & 3], 3)]);
  };

  // The whole input is in x before any output is written, so both may be the same buffer, as
  // CipherCfb needs when it encrypts iv in place.
  uint32_t x[4] = {GetLe32(input) ^ rk[0], GetLe32(input + 4) ^ rk[1], GetLe32(input + 8) ^ rk[2],
                   GetLe32(input + 12) ^ rk[3]};
  rk += 4;
  for (int round = 1; round < schedule_.rounds; ++round, rk += 4) {
    // Every new column reads all four old ones, so x is replaced only once y is complete.
    const uint32_t y[4] = {column(x, 0), column(x, 1), column(x, 2), column(x, 3)};
    std::copy(std::begin(y), std::end(y), std::begin(x));
  }
  // The last round has no MixColumns, hence the plain S-box; rk now points at the final four key
  // words.
  const uint32_t y[4] = {lastColumn(x, 0), lastColumn(x, 1), lastColumn(x, 2), lastColumn(x, 3)};
  for (int c = 0; c < 4; ++c) PutLe32(output + 4 * c, y[c]);
}

void CAesCipher::CryptBlock(int mode, const uint8_t* input, uint8_t* output) const {
  if (mode == kEncrypt) {
    CryptBlockIn<true>(input, output);
  } else {
    CryptBlockIn<false>(input, output);
  }
}

int CAesCipher::CipherEcb(int mode, const uint8_t* input, uint8_t* output) {
  if (mode != kEncrypt && mode != kDecrypt) return kAesBadLengthOrMode;
  if (keyLength_ == 0) return kAesNoKey;
  if (input == nullptr || output == nullptr) return kAesBadArgument;
  PrepareSchedule(mode);
  CryptBlock(mode, input, output);
  return kAesOk;
}

int CAesCipher::CipherCbc(int mode, size_t length, uint8_t* iv, const uint8_t* input, uint8_t* output) {
  if (mode != kEncrypt && mode != kDecrypt) return kAesBadLengthOrMode;
  if (keyLength_ == 0) return kAesCbcNoKey;
  if (input == nullptr || output == nullptr || iv == nullptr) return kAesBadArgument;
  if (length % kBlockBytes != 0) return kAesCbcPartialBlock;
  PrepareSchedule(mode);
  uint8_t block[kBlockBytes];
  for (size_t at = 0; at < length; at += kBlockBytes) {
    if (mode == kEncrypt) {
      for (size_t i = 0; i < kBlockBytes; ++i) block[i] = static_cast<uint8_t>(input[at + i] ^ iv[i]);
      CryptBlock(mode, block, output + at);
      std::memcpy(iv, output + at, kBlockBytes);
    } else {
      std::memcpy(block, input + at, kBlockBytes);  // input and output may be the same buffer
      CryptBlock(mode, block, output + at);
      for (size_t i = 0; i < kBlockBytes; ++i) output[at + i] ^= iv[i];
      // The saved ciphertext is the next chaining value; output already holds plaintext here.
      std::memcpy(iv, block, kBlockBytes);
    }
  }
  return kAesOk;
}

int CAesCipher::CipherCfb(int mode, size_t length, size_t* ivOffset, uint8_t* iv, const uint8_t* input,
                          uint8_t* output) {
  if (mode != kEncrypt && mode != kDecrypt) return kAesBadLengthOrMode;
  if (keyLength_ == 0) return kAesNoKey;
  if (input == nullptr || output == nullptr || ivOffset == nullptr || iv == nullptr) return kAesBadArgument;
  if (*ivOffset >= kBlockBytes) return kAesBadArgument;
  // CFB runs the forward cipher in both directions, since it only produces a keystream to XOR.
  PrepareSchedule(kEncrypt);
  size_t n = *ivOffset;
  for (size_t i = 0; i < length; ++i) {
    // Bytes of iv before n hold ciphertext fed back so far, and those from n on hold unused
    // keystream. Starting at offset 5, 20 bytes use up iv[5] to iv[15], trigger one refresh and
    // end at offset 9.
    if (n == 0) CryptBlock(kEncrypt, iv, iv);
    // Copied first because output[i] may overwrite it, and decryption feeds the ciphertext byte
    // back.
    const uint8_t in = input[i];
    if (mode == kEncrypt) {
      output[i] = static_cast<uint8_t>(in ^ iv[n]);
      iv[n] = output[i];
    } else {
      output[i] = static_cast<uint8_t>(in ^ iv[n]);
      iv[n] = in;
    }
    n = (n + 1) & (kBlockBytes - 1);
  }
  *ivOffset = n;
  return kAesOk;
}
