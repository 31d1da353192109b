/*
 * Checks the AES class in ECB, CBC and CFB mode against published vectors, against OpenSSL and
 * against its own rules for status codes and carried state. The helpers run one mode over a whole
 * byte string with a keyed object and return the output, so tests can compare complete messages.
 * Chaining state lives with the caller, in the iv buffer and the CFB offset, while the object
 * holds the key. Tests about continuing a message therefore call the class directly and keep those
 * two between calls. A key has to be set before ciphering, and a refusal comes back as a status
 * code.
 */
#include "util/crypto/AesCipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "util/crypto/CryptoTestSupport.h"

using namespace cryptotest;

namespace {

constexpr int kEnc = CAesCipher::kEncrypt;
constexpr int kDec = CAesCipher::kDecrypt;

// EXPECT is used since the fatal ASSERT macros need a function returning void. A refused key is
// recorded as a failure and the object is still returned.
CAesCipher Keyed(const Bytes& key) {
  CAesCipher aes;
  EXPECT_EQ(aes.SetKey(key.data(), static_cast<int>(key.size())), CAesCipher::kAesOk);
  return aes;
}

// CipherEcb takes one 16-byte block per call, so the loop walks the input block by block. The
// input length must be a multiple of 16, as the last call would otherwise reach past both buffers.
Bytes Ecb(CAesCipher& aes, int mode, const Bytes& input) {
  Bytes out(input.size());
  for (size_t at = 0; at < input.size(); at += 16) {
    EXPECT_EQ(aes.CipherEcb(mode, input.data() + at, out.data() + at), CAesCipher::kAesOk);
  }
  return out;
}

// The iv comes in by value because CipherCbc writes the next chain value into it. The caller's
// bytes stay as they were, and every call to this helper starts a new message.
Bytes Cbc(CAesCipher& aes, int mode, Bytes iv, const Bytes& input) {
  Bytes out(input.size());
  EXPECT_EQ(aes.CipherCbc(mode, input.size(), iv.data(), input.data(), out.data()), CAesCipher::kAesOk);
  return out;
}

// The offset is the position inside the current 16-byte block. It starts at 0 and is dropped at
// the end together with the iv copy, so nothing carries over to another message.
Bytes Cfb(CAesCipher& aes, int mode, Bytes iv, const Bytes& input) {
  Bytes out(input.size());
  size_t offset = 0;
  EXPECT_EQ(aes.CipherCfb(mode, input.size(), &offset, iv.data(), input.data(), out.data()), CAesCipher::kAesOk);
  return out;
}

// FIPS 197 appendices B and C: one block each way.
struct BlockVector {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};

// RejectedKeyKeepsThePreviousKey picks entry 1 by its index, so a new entry belongs at the end.
const BlockVector kFips197[] = {
    {"B", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"C.1 AES-128", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"C.2 AES-192", "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"C.3 AES-256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

TEST(AesCipher, Fips197ExampleBlocksBothWays) {
  for (const auto& v : kFips197) {
    SCOPED_TRACE(v.name);
    CAesCipher aes = Keyed(Hex(v.key));
    EXPECT_EQ(ToHex(Ecb(aes, kEnc, Hex(v.plain))), v.cipher);
    EXPECT_EQ(ToHex(Ecb(aes, kDec, Hex(v.cipher))), v.plain);
  }
}

// SP 800-38A F.1, F.2 and F.3 (CFB128): the same four plaintext blocks under each key.
const char* const kSp800Plain =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";
// Serves the CBC and CFB vectors alike; ECB has no use for it.
const char* const kSp800Iv = "000102030405060708090a0b0c0d0e0f";

enum class Mode { Ecb, Cbc, Cfb };

struct ModeVector {
  const char* name;
  Mode mode;
  const char* key;
  const char* cipher;
};

const char* const kKey128 = "2b7e151628aed2a6abf7158809cf4f3c";
const char* const kKey192 = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
const char* const kKey256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";

// The ciphertexts hold blanks between blocks, as the plaintext does. They are compared as bytes
// after Hex and not as text, unlike the single blocks of kFips197.
const ModeVector kSp800[] = {
    {"ECB-AES128", Mode::Ecb, kKey128,
     "3ad77bb40d7a3660a89ecaf32466ef97 f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed030688 7b0c785e27e8ad3f8223207104725dd4"},
    {"ECB-AES192", Mode::Ecb, kKey192,
     "bd334f1d6e45f25ff712a214571fa5cc 974104846d0ad3ad7734ecb3ecee4eef"
     "ef7afd2270e2e60adce0ba2face6444e 9a4b41ba738d6c72fb16691603c18e0e"},
    {"ECB-AES256", Mode::Ecb, kKey256,
     "f3eed1bdb5d2a03c064b5a7e3db181f8 591ccb10d410ed26dc5ba74a31362870"
     "b6ed21b99ca6f4f9f153e7b1beafed1d 23304b7a39f9f3ff067d8d8f9e24ecc7"},
    {"CBC-AES128", Mode::Cbc, kKey128,
     "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7"},
    {"CBC-AES192", Mode::Cbc, kKey192,
     "4f021db243bc633d7178183a9fa071e8 b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e0 08b0e27988598881d920a9e64f5615cd"},
    {"CBC-AES256", Mode::Cbc, kKey256,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b"},
    {"CFB128-AES128", Mode::Cfb, kKey128,
     "3b3fd92eb72dad20333449f8e83cfb4a c8a64537a0b3a93fcde3cdad9f1ce58b"
     "26751f67a3cbb140b1808cf187a4f4df c04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {"CFB128-AES192", Mode::Cfb, kKey192,
     "cdc80d6fddf18cab34c25909c99a4174 67ce7f7f81173621961a2b70171d3d7a"
     "2e1e8a1dd59b88b1c8e60fed1efac4c9 c05f9f9ca9834fa042ae8fba584b09ff"},
    {"CFB128-AES256", Mode::Cfb, kKey256,
     "dc7e84bfda79164b7ecd8486985d3860 39ffed143b28b1c832113c6331e5407b"
     "df10132415e54b92a13ed0a8267ae2f9 75a385741ab9cef82031623d55b1e471"},
};

Bytes RunMode(CAesCipher& aes, Mode mode, int direction, const Bytes& input) {
  switch (mode) {
    case Mode::Ecb: return Ecb(aes, direction, input);
    case Mode::Cbc: return Cbc(aes, direction, Hex(kSp800Iv), input);
    case Mode::Cfb: return Cfb(aes, direction, Hex(kSp800Iv), input);
  }
  // Reached only with a value outside the enumeration, since each named mode returns from the
  // switch.
  return {};
}

TEST(AesCipher, Sp800_38aVectorsInEveryModeAndKeySize) {
  const Bytes plain = Hex(kSp800Plain);
  for (const auto& v : kSp800) {
    SCOPED_TRACE(v.name);
    CAesCipher aes = Keyed(Hex(v.key));
    const Bytes cipher = Hex(v.cipher);
    // One SetKey has to serve both directions: the same object encrypts here and decrypts in the
    // next check. Each call gets the IV afresh from RunMode, so the first leaves no chain behind
    // for the second.
    EXPECT_EQ(RunMode(aes, v.mode, kEnc, plain), cipher);
    EXPECT_EQ(RunMode(aes, v.mode, kDec, cipher), plain);
  }
}

TEST(AesCipher, StatusCodesCheckModeThenKeyThenArguments) {
  uint8_t block[16] = {};
  uint8_t iv[16] = {};
  size_t offset = 0;
  // Stays without a key through the whole test. The SetKey calls at the end are both refused and
  // must not change that.
  CAesCipher fresh;
  // Mode first, even without a key.
  EXPECT_EQ(fresh.CipherEcb(2, block, block), CAesCipher::kAesBadLengthOrMode);
  // The mode 2 is neither encrypt nor decrypt. All other arguments are valid here, but the key is
  // missing, so the code returned shows which check comes first.
  EXPECT_EQ(fresh.CipherCbc(2, 16, iv, block, block), CAesCipher::kAesBadLengthOrMode);
  EXPECT_EQ(fresh.CipherCfb(-1, 16, &offset, iv, block, block), CAesCipher::kAesBadLengthOrMode);
  // No key: 4 for ECB and CFB, 5 for CBC, even with null pointers.
  EXPECT_EQ(fresh.CipherEcb(kEnc, nullptr, block), CAesCipher::kAesNoKey);
  EXPECT_EQ(fresh.CipherCbc(kDec, 16, nullptr, block, block), CAesCipher::kAesCbcNoKey);
  EXPECT_EQ(fresh.CipherCfb(kEnc, 16, nullptr, iv, block, block), CAesCipher::kAesNoKey);

  // With a key set, the checks on the pointers and the offset are reached. Each call below has one
  // bad argument, so the status can have no other cause.
  CAesCipher aes = Keyed(Hex(kKey128));
  EXPECT_EQ(aes.CipherEcb(kEnc, nullptr, block), CAesCipher::kAesBadArgument);
  EXPECT_EQ(aes.CipherEcb(kEnc, block, nullptr), CAesCipher::kAesBadArgument);
  EXPECT_EQ(aes.CipherCbc(kEnc, 16, iv, nullptr, block), CAesCipher::kAesBadArgument);
  EXPECT_EQ(aes.CipherCbc(kEnc, 16, nullptr, block, block), CAesCipher::kAesBadArgument);
  EXPECT_EQ(aes.CipherCfb(kEnc, 16, nullptr, iv, block, block), CAesCipher::kAesBadArgument);
  EXPECT_EQ(aes.CipherCfb(kEnc, 16, &offset, nullptr, block, block), CAesCipher::kAesBadArgument);
  EXPECT_EQ(aes.CipherCfb(kEnc, 16, &offset, iv, block, nullptr), CAesCipher::kAesBadArgument);
  // Valid offsets run from 0 to 15. A value of 16 is refused and left as it is; it is not wrapped
  // to 0.
  offset = 16;
  EXPECT_EQ(aes.CipherCfb(kEnc, 16, &offset, iv, block, block), CAesCipher::kAesBadArgument);
  EXPECT_EQ(offset, 16u);

  // SetKey: the length decides first, then the pointer.
  EXPECT_EQ(fresh.SetKey(nullptr, 20), CAesCipher::kAesBadLengthOrMode);
  // 16 is a valid length, so the null pointer now decides; with 20 above, the length was refused
  // before the pointer mattered.
  EXPECT_EQ(fresh.SetKey(nullptr, 16), CAesCipher::kAesBadArgument);
  EXPECT_EQ(fresh.CipherEcb(kEnc, block, block), CAesCipher::kAesNoKey);
}

TEST(AesCipher, RejectedKeyKeepsThePreviousKey) {
  const auto& v = kFips197[1];
  CAesCipher aes = Keyed(Hex(v.key));
  // 20 bytes lie between the valid lengths 16 and 24, and the pointer is good, so the length alone
  // causes the refusal.
  const Bytes twenty(20, 0xEE);
  EXPECT_EQ(aes.SetKey(twenty.data(), 20), CAesCipher::kAesBadLengthOrMode);
  // The vector still comes out right, which it could not if the refused call had cleared or partly
  // replaced the key.
  EXPECT_EQ(ToHex(Ecb(aes, kEnc, Hex(v.plain))), v.cipher);
}

TEST(AesCipher, CbcPartialBlockIsRefusedWithNothingChanged) {
  CAesCipher aes = Keyed(Hex(kKey128));
  Bytes iv = Hex(kSp800Iv);
  // 40 bytes are two whole blocks and 8 bytes more. The two blocks must not be processed before
  // the refusal, and the 0xAB filling of the output would show it if they were. The 15 bytes used
  // for decryption do not make even one block.
  const Bytes input(40, 0x11);
  Bytes output(40, 0xAB);
  EXPECT_EQ(aes.CipherCbc(kEnc, 40, iv.data(), input.data(), output.data()), CAesCipher::kAesCbcPartialBlock);
  EXPECT_EQ(aes.CipherCbc(kDec, 15, iv.data(), input.data(), output.data()), CAesCipher::kAesCbcPartialBlock);
  EXPECT_EQ(iv, Hex(kSp800Iv));
  EXPECT_EQ(output, Bytes(40, 0xAB));
}

TEST(AesCipher, LengthZeroProcessesNothing) {
  CAesCipher aes = Keyed(Hex(kKey128));
  Bytes iv = Hex(kSp800Iv);
  // Input and output hold different values, so a stray copy of one byte would show.
  uint8_t in = 1;
  uint8_t out = 2;
  // An offset in the middle of a block shows that a call of length 0 neither advances it nor
  // resets it to 0.
  size_t offset = 3;
  EXPECT_EQ(aes.CipherCbc(kEnc, 0, iv.data(), &in, &out), CAesCipher::kAesOk);
  EXPECT_EQ(aes.CipherCfb(kEnc, 0, &offset, iv.data(), &in, &out), CAesCipher::kAesOk);
  EXPECT_EQ(iv, Hex(kSp800Iv));
  EXPECT_EQ(out, 2);
  EXPECT_EQ(offset, 3u);
}

TEST(AesCipher, CbcCarriesTheChainInTheIvAcrossCalls) {
  CAesCipher aes = Keyed(Hex(kKey256));
  const Bytes plain = Hex(kSp800Plain);
  Bytes iv = Hex(kSp800Iv);
  Bytes pieces(plain.size());
  // After this call the iv holds the first ciphertext block, which is what the second call needs
  // to chain block two. Had the iv stayed at its first value, the joined pieces would differ from
  // the message encrypted in one go.
  ASSERT_EQ(aes.CipherCbc(kEnc, 16, iv.data(), plain.data(), pieces.data()), 0);
  ASSERT_EQ(aes.CipherCbc(kEnc, 48, iv.data(), plain.data() + 16, pieces.data() + 16), 0);
  EXPECT_EQ(pieces, Cbc(aes, kEnc, Hex(kSp800Iv), plain));
  EXPECT_EQ(iv, Bytes(pieces.end() - 16, pieces.end()));  // ready for the next call

  // Decryption in place, split the other way.
  iv = Hex(kSp800Iv);
  // Input and output are the same buffer. Each ciphertext block is needed again to decrypt the
  // block after it, so it has to be kept before the plaintext overwrites it. The split at 32 also
  // differs from the 16 and 48 used for encryption.
  ASSERT_EQ(aes.CipherCbc(kDec, 32, iv.data(), pieces.data(), pieces.data()), 0);
  ASSERT_EQ(aes.CipherCbc(kDec, 32, iv.data(), pieces.data() + 32, pieces.data() + 32), 0);
  EXPECT_EQ(pieces, plain);
}

TEST(AesCipher, CfbContinuesAcrossCallsAtAnyOffset) {
  CAesCipher aes = Keyed(Hex(kKey192));
  const Bytes plain = Hex(kSp800Plain);
  const Bytes whole = Cfb(aes, kEnc, Hex(kSp800Iv), plain);

  Bytes iv = Hex(kSp800Iv);
  size_t offset = 0;
  Bytes pieces(plain.size());
  // Five bytes use up part of the first block and leave the offset at 5. The next 11 complete it,
  // 5 + 11 = 16, and the offset returns to 0. The last 48 bytes then begin on a block boundary.
  ASSERT_EQ(aes.CipherCfb(kEnc, 5, &offset, iv.data(), plain.data(), pieces.data()), 0);
  EXPECT_EQ(offset, 5u);
  ASSERT_EQ(aes.CipherCfb(kEnc, 11, &offset, iv.data(), plain.data() + 5, pieces.data() + 5), 0);
  EXPECT_EQ(offset, 0u);
  ASSERT_EQ(aes.CipherCfb(kEnc, 48, &offset, iv.data(), plain.data() + 16, pieces.data() + 16), 0);
  EXPECT_EQ(pieces, whole);
}

// Against OpenSSL: random keys, IVs and lengths, and each message split at random
// points across calls (CBC on block boundaries, CFB anywhere).
TEST(AesCipher, MatchesOpenSslWithRandomKeysLengthsAndSplits) {
  // The seed is fixed and the standard defines the sequence of mt19937, so a failing round comes
  // back on every run.
  std::mt19937 rng(0xAE5);
  for (int round = 0; round < 120; ++round) {
    // Takes 16, 24 and 32 bytes in turn, so 120 rounds give 40 for each key size.
    const int keyBytes = 16 + 8 * (round % 3);
    const std::string bits = std::to_string(keyBytes * 8);
    SCOPED_TRACE("round " + std::to_string(round) + ", AES-" + bits);
    const Bytes key = RandomBytes(rng, keyBytes);
    const Bytes iv = RandomBytes(rng, 16);
    // ECB and CBC get 1 to 40 whole blocks, while CFB gets its own message of 1 to 600 bytes that
    // may end inside a block.
    const Bytes blocks = RandomBytes(rng, 16 * (rng() % 40 + 1));
    const Bytes bytes = RandomBytes(rng, rng() % 600 + 1);
    CAesCipher aes = Keyed(key);

    // OpenSSL is asked for encryption only. Decryption is checked by turning its ciphertext back
    // into the plaintext.
    const Bytes ecb = ReferenceCipher(("AES-" + bits + "-ECB").c_str(), true, key, {}, blocks);
    EXPECT_EQ(Ecb(aes, kEnc, blocks), ecb);
    EXPECT_EQ(Ecb(aes, kDec, ecb), blocks);

    const Bytes cbc = ReferenceCipher(("AES-" + bits + "-CBC").c_str(), true, key, iv, blocks);
    for (int mode : {kEnc, kDec}) {
      const Bytes& input = mode == kEnc ? blocks : cbc;
      // Each direction starts from a fresh copy of the IV, as the calls below change the chain as
      // they go.
      Bytes chain = iv;
      Bytes out(input.size());
      for (size_t at = 0; at < input.size();) {
        // Pieces are 1 to 5 blocks, cut to what is left. The size and the position are both
        // multiples of 16, so the cut piece is one too and CBC never sees a partial block.
        const size_t part = std::min<size_t>(16 * (rng() % 5 + 1), input.size() - at);
        ASSERT_EQ(aes.CipherCbc(mode, part, chain.data(), input.data() + at, out.data() + at), 0);
        at += part;
      }
      EXPECT_EQ(out, mode == kEnc ? cbc : blocks);
    }

    const Bytes cfb = ReferenceCipher(("AES-" + bits + "-CFB").c_str(), true, key, iv, bytes);
    for (int mode : {kEnc, kDec}) {
      const Bytes& input = mode == kEnc ? bytes : cfb;
      Bytes chain = iv;
      size_t offset = 0;
      Bytes out(input.size());
      for (size_t at = 0; at < input.size();) {
        // The length can be 0, which mixes empty calls in between the others. Such a call must
        // leave chain and offset alone, and the loop simply draws again.
        const size_t part = std::min<size_t>(rng() % 40, input.size() - at);
        ASSERT_EQ(aes.CipherCfb(mode, part, &offset, chain.data(), input.data() + at, out.data() + at), 0);
        at += part;
      }
      EXPECT_EQ(out, mode == kEnc ? cfb : bytes);
      // However the message was split, the offset depends on the total alone: 600 bytes end at 600
      // % 16 = 8.
      EXPECT_EQ(offset, input.size() % 16);
    }
  }
}

}  // namespace
