/*
 * Checks the Blowfish class in ECB, CBC and CFB mode against published vectors and OpenSSL, and
 * pins down its rules for key length, data length and unknown modes. An object is built from a key
 * and a starting chain and is then used as const, so one object can serve many messages in both
 * directions. The helpers work in place on a copy of the data and return it, which lets a test use
 * the same input again. Bad lengths are reported by exceptions.
 */
#include "util/crypto/BlowfishCipher.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "util/crypto/CryptoTestSupport.h"

using namespace cryptotest;

namespace {

constexpr int kEcb = CBlowfishCipher::kEcb;
constexpr int kCbc = CBlowfishCipher::kCbc;
constexpr int kCfb = CBlowfishCipher::kCfb;

// Packs eight bytes into two words with the first byte highest: fedcba9876543210 gives left
// 0xfedcba98 and right 0x76543210. The shifts work on int, and the braces do not accept an int for
// a uint32_t member without the cast. The argument must hold at least eight bytes.
CBlowfishBlock ChainOf(const Bytes& eight) {
  return {static_cast<uint32_t>(eight[0] << 24 | eight[1] << 16 | eight[2] << 8 | eight[3]),
          static_cast<uint32_t>(eight[4] << 24 | eight[5] << 16 | eight[6] << 8 | eight[7])};
}

// Taking data by value makes the copy that the in-place call overwrites, so callers may pass
// constants and reuse them.
Bytes Encrypt(const CBlowfishCipher& bf, Bytes data, int mode) {
  bf.Encrypt(data.data(), data.size(), mode);
  return data;
}

Bytes Decrypt(const CBlowfishCipher& bf, Bytes data, int mode) {
  bf.Decrypt(data.data(), data.size(), mode);
  return data;
}

// The published ECB vectors: key, plaintext, ciphertext.
const char* const kEcbVectors[][3] = {
    {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
    {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
    {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
    {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
    {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
    {"1111111111111111", "0123456789abcdef", "7d0cc630afda1ec7"},
    {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    {"7ca110454a1a6e57", "01a1d6d039776742", "59c68245eb05282b"},
    {"0131d9619dc1376e", "5cd54ca83def57da", "b1b8cc0b250f09a0"},
    {"07a1133e4a0b2686", "0248d43806f67172", "1730e5778bea1da4"},
    {"3849674c2602319e", "51454b582ddf440a", "a25e7856cf2651eb"},
    {"04b915ba43feb5b6", "42fd443059577fa2", "353882b109ce8f1a"},
    {"0113b970fd34f2ce", "059b5e0851cf143a", "48f4d0884c379918"},
    {"0170f175468fb5e6", "0756d8e0774761d2", "432193b78951fc98"},
    {"43297fad38e373fe", "762514b829bf486a", "13f04154d69d1ae5"},
    {"07a7137045da2a16", "3bdd119049372802", "2eedda93ffd39c79"},
    {"04689104c2fd3b2f", "26955f6835af609a", "d887e0393c2da6e3"},
    {"37d06bb516cb7546", "164d5e404f275232", "5f99d04f5b163969"},
    {"1f08260d1ac2465e", "6b056e18759f5cca", "4a057a3b24d3977b"},
    {"584023641aba6176", "004bd6ef09176062", "452031c1e4fada8e"},
    {"025816164629b007", "480d39006ee762f2", "7555ae39f59b87bd"},
    {"49793ebc79b3258f", "437540c8698f3cfa", "53c55f9cb49fc019"},
    {"4fb05e1515ab73a7", "072d43a077075292", "7a8e7bfa937e89a3"},
    {"49e95d6d4ca229bf", "02fe55778117f12a", "cf9c5d7a4986adb5"},
    {"018310dc409b26d6", "1d9d5c5018f728c2", "d1abb290658bc778"},
    {"1c587f1c13924fef", "305532286d6f295a", "55cb3774d13ef201"},
    {"0101010101010101", "0123456789abcdef", "fa34ec4847b268b2"},
    {"1f1f1f1f0e0e0e0e", "0123456789abcdef", "a790795108ea3cae"},
    {"e0fee0fef1fef1fe", "0123456789abcdef", "c39e072d9fac631d"},
    {"0000000000000000", "ffffffffffffffff", "014933e0cdaff6e4"},
    {"ffffffffffffffff", "0000000000000000", "f21e9a77b71c49bc"},
    {"0123456789abcdef", "0000000000000000", "245946885754369a"},
    {"fedcba9876543210", "ffffffffffffffff", "6b5c5a9c5d9e0a5a"},
};

TEST(BlowfishCipher, PublishedEcbVectors) {
  for (const auto& v : kEcbVectors) {
    SCOPED_TRACE(std::string("key ") + v[0] + " plain " + v[1]);
    const Bytes key = Hex(v[0]);
    // The empty braces give a zero chain. ECB treats each block on its own, so the chain has no
    // part in these results.
    const CBlowfishCipher bf(key.data(), key.size(), {});
    EXPECT_EQ(ToHex(Encrypt(bf, Hex(v[1]), kEcb)), v[2]);
    EXPECT_EQ(ToHex(Decrypt(bf, Hex(v[2]), kEcb)), v[1]);

    // The block form works on two words and not on bytes, so this also checks that the byte form
    // loads and stores words in the order ChainOf uses.
    CBlowfishBlock block = ChainOf(Hex(v[1]));  // the block form gives the same words
    bf.EncryptBlock(block);
    EXPECT_EQ(block.left, ChainOf(Hex(v[2])).left);
    EXPECT_EQ(block.right, ChainOf(Hex(v[2])).right);
    bf.DecryptBlock(block);
    EXPECT_EQ(block.left, ChainOf(Hex(v[1])).left);
  }
}

// The published set-key vectors: the first n bytes of one key, n = 1..24, on one
// plaintext block.
TEST(BlowfishCipher, PublishedSetKeyVectors) {
  // 24 bytes, one for each expected string below. The two must keep the same length, since the
  // loop runs over the key bytes and indexes the strings.
  const Bytes fullKey = Hex("f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677");
  const Bytes plain = Hex("fedcba9876543210");
  const char* const expected[] = {
      "f9ad597c49db005e", "e91d21c1d961a6d6", "e9c2b70a1bc65cf3", "be1e639408640f05", "b39e44481bdb1e6e",
      "9457aa83b1928c0d", "8bb77032f960629d", "e87a244e2cc85e82", "15750e7a4f4ec577", "122ba70b3ab64ae0",
      "3a833c9affc537f6", "9409da87a90f6bf2", "884f80625060b8b4", "1f85031c19e11968", "79d9373a714ca34f",
      "93142887ee3be15c", "03429e838ce2d14b", "a4299e27469ff67b", "afd5aed1c1bc96a8", "10851c0e3858da9f",
      "e6f51ed79b9db21f", "64a6e14afd36b46f", "80c7d7d45a5479ad", "05044b62fa52d080",
  };
  for (size_t n = 1; n <= fullKey.size(); ++n) {
    SCOPED_TRACE("key length " + std::to_string(n));
    // Passing n as the length selects the prefix: n = 1 uses the byte f0 alone and is matched with
    // expected[0].
    const CBlowfishCipher bf(fullKey.data(), n, {});
    EXPECT_EQ(ToHex(Encrypt(bf, plain, kEcb)), expected[n - 1]);
  }
}

// The published chaining vectors: "7654321 Now is the time for " and its terminator,
// zero-filled to 32 bytes for CBC; CFB is a stream, so its first 24 bytes hold.
TEST(BlowfishCipher, PublishedChainingVectors) {
  const Bytes key = Hex("0123456789abcdeff0e1d2c3b4a59687");
  const CBlowfishCipher bf(key.data(), key.size(), ChainOf(Hex("fedcba9876543210")));
  Bytes text = Text("7654321 Now is the time for ");
  // The text has 28 characters, so four zero bytes fill it up to four whole blocks. The first of
  // them stands for the terminator.
  text.resize(32, 0);

  const Bytes cbc = Hex("6b77b4d63006dee605b156e27403979358deb9e7154616d959f1652bd5ff92cc");
  EXPECT_EQ(Encrypt(bf, text, kCbc), cbc);
  EXPECT_EQ(Decrypt(bf, cbc, kCbc), text);

  // CFB is also limited to whole 8-byte blocks here, and the text with its terminator is 29 bytes.
  // Three blocks are the most that fit without padding.
  const Bytes head(text.begin(), text.begin() + 24);
  const Bytes cfb = Hex("e73214a2822139caf26ecf6d2eb9e76e3da3de04d1517200");
  EXPECT_EQ(Encrypt(bf, head, kCfb), cfb);
  EXPECT_EQ(Decrypt(bf, cfb, kCfb), head);
}

TEST(BlowfishCipher, KeyOver56BytesIsCut) {
  std::mt19937 rng(56);
  const Bytes key57 = RandomBytes(rng, 57);
  const Bytes data = RandomBytes(rng, 64);
  // Both objects read the same buffer and differ in the length alone. Equal output means that the
  // 57th byte was ignored and the key was not refused.
  const CBlowfishCipher cut(key57.data(), 57, {});
  const CBlowfishCipher first56(key57.data(), 56, {});
  EXPECT_EQ(Encrypt(cut, data, kCbc), Encrypt(first56, data, kCbc));

  Bytes other = key57;
  // Index 56 is the 57th byte, the first one past the limit. Flipping all its bits would change
  // the key schedule if it were used at all.
  other[56] ^= 0xFF;
  const CBlowfishCipher differentTail(other.data(), 57, {});
  EXPECT_EQ(Encrypt(differentTail, data, kEcb), Encrypt(cut, data, kEcb));
}

TEST(BlowfishCipher, BadLengthsThrowWithTheirTextAndChangeNothing) {
  try {
    const uint8_t key = 1;
    // The pointer is valid, so the length of 0 must be what is refused. FAIL leaves the test by
    // returning and not by throwing, so the handler below cannot swallow it.
    CBlowfishCipher bf(&key, 0, {});
    FAIL() << "a key of 0 bytes was accepted";
  } catch (const std::exception& e) { EXPECT_STREQ(e.what(), "Incorrect key length"); }

  const Bytes key = Text("key");
  const CBlowfishCipher bf(key.data(), key.size(), {});
  // Nothing at all, a block and a half, and one byte short of two blocks. The buffers hold 16
  // bytes, so each length stays inside them. With 12 or 15, processing the first whole block
  // before the refusal would show in the comparisons below.
  for (size_t length : {size_t{0}, size_t{12}, size_t{15}}) {
    SCOPED_TRACE(length);
    Bytes buffer(16, 0x5A);
    Bytes output(16, 0xC3);
    for (int mode : {kEcb, kCbc, kCfb}) {
      try {
        bf.Encrypt(buffer.data(), length, mode);
        FAIL() << "length accepted";
      } catch (const std::exception& e) { EXPECT_STREQ(e.what(), "Incorrect buffer length"); }
      // The form with a separate output has to apply the same length check, in the other direction
      // as well.
      EXPECT_THROW(bf.Decrypt(buffer.data(), output.data(), length, mode), std::invalid_argument);
    }
    EXPECT_EQ(buffer, Bytes(16, 0x5A));
    EXPECT_EQ(output, Bytes(16, 0xC3));
  }
}

TEST(BlowfishCipher, UnknownModesWorkAsEcb) {
  const Bytes key = Text("mode");
  // The chain is nonzero and the data is two blocks long, so an unknown mode treated as CBC or CFB
  // would give a different result from ECB.
  const CBlowfishCipher bf(key.data(), key.size(), ChainOf(Hex("0102030405060708")));
  const Bytes data = Text("sixteen bytes!!!");
  for (int mode : {3, 7, -1}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(Encrypt(bf, data, mode), Encrypt(bf, data, kEcb));
    EXPECT_EQ(Decrypt(bf, data, mode), Decrypt(bf, data, kEcb));
  }
}

// Every call starts from the constructor's chain: two 8-byte calls each encrypt as
// a first block, while one 16-byte call chains the second block to the first.
TEST(BlowfishCipher, ChainedModesRestartFromTheInitialChainOnEveryCall) {
  const Bytes key = Text("restart");
  const CBlowfishCipher bf(key.data(), key.size(), ChainOf(Hex("a0a1a2a3a4a5a6a7")));
  const Bytes first = Text("block #1");
  const Bytes second = Text("block #2");
  // The two blocks joined into one message, to compare one call of 16 bytes with two calls of 8.
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  for (int mode : {kCbc, kCfb}) {
    SCOPED_TRACE(mode);
    const Bytes alone1 = Encrypt(bf, first, mode);
    const Bytes alone2 = Encrypt(bf, second, mode);
    // The call for the second block came in between, so a chain left over from it would change
    // this result.
    EXPECT_EQ(Encrypt(bf, first, mode), alone1);  // the object kept nothing of the last call
    const Bytes together = Encrypt(bf, both, mode);
    EXPECT_EQ(Bytes(together.begin(), together.begin() + 8), alone1);
    // Inside one call the second block is chained to the first ciphertext block; encrypted alone
    // it starts from the constructor's chain. Equal results would mean that the chain does not
    // advance within a call.
    EXPECT_NE(Bytes(together.begin() + 8, together.end()), alone2);
  }
}

TEST(BlowfishCipher, CopyFormsLeaveTheInputAlone) {
  const Bytes key = Text("copy");
  const CBlowfishCipher bf(key.data(), key.size(), {});
  const Bytes input = Text("0123456789abcdef");
  // Passed as the source in place of the constant, so that any write to it shows up against input
  // afterwards.
  Bytes copy = input;
  Bytes output(16);
  bf.Encrypt(copy.data(), output.data(), copy.size(), kCbc);
  EXPECT_EQ(copy, input);
  // The helper uses the in-place form, so this also ties the two forms to the same result.
  EXPECT_EQ(output, Encrypt(bf, input, kCbc));
  Bytes back(16);
  bf.Decrypt(output.data(), back.data(), output.size(), kCbc);
  EXPECT_EQ(back, input);
}

// Against OpenSSL's Blowfish (its legacy provider): random keys of 1 to 56 bytes
// (bytes of 0x80 and above included), chains and whole-block lengths, both ways.
TEST(BlowfishCipher, MatchesOpenSslWithRandomKeysChainsAndLengths) {
  // Without the legacy provider there is no reference to compare with, so the test is skipped and
  // not failed. The check must come before the first ReferenceCipher call.
  if (!LegacyProviderAvailable()) GTEST_SKIP() << "OpenSSL's legacy provider is not installed";
  std::mt19937 rng(0xB1F);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Stops at 56 bytes, the length beyond which the class cuts the key, so both sides work with
    // the whole key.
    const Bytes key = RandomBytes(rng, rng() % 56 + 1);
    const Bytes iv = RandomBytes(rng, 8);
    // 1 to 64 whole blocks, that is 8 to 512 bytes, as the class takes no partial block in any
    // mode.
    const Bytes data = RandomBytes(rng, 8 * (rng() % 64 + 1));
    const CBlowfishCipher bf(key.data(), key.size(), ChainOf(iv));
    const struct {
      int mode;
      const char* name;
    } modes[] = {{kEcb, "BF-ECB"}, {kCbc, "BF-CBC"}, {kCfb, "BF-CFB"}};
    for (const auto& m : modes) {
      SCOPED_TRACE(m.name);
      // ECB takes no IV, so an empty one is passed for it. The other two modes get the same eight
      // bytes that ChainOf turned into the object's starting chain.
      const Bytes expected = ReferenceCipher(m.name, true, key, m.mode == kEcb ? Bytes{} : iv, data);
      EXPECT_EQ(Encrypt(bf, data, m.mode), expected);
      // Decrypts OpenSSL's ciphertext and not our own, so an error that cancels out between our
      // two directions cannot hide.
      EXPECT_EQ(Decrypt(bf, expected, m.mode), data);
    }
  }
}

}  // namespace
