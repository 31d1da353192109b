/*
 * Checks the HMAC of CSha256 in its SHA-224 and SHA-256 forms, chosen by a flag. Published vectors
 * pin the absolute results, a key test pins the length at which a key is hashed first, and random
 * input is compared with OpenSSL. The one-call path goes through the Hmac helper; the streamed
 * path keeps its state in a Sha256Context that must pass through HmacInit, HmacUpdate and
 * HmacFinal in that order.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "util/crypto/CryptoTestSupport.h"
#include "util/crypto/Sha256.h"

using namespace cryptotest;

namespace {

Bytes Hmac(const Bytes& key, const Bytes& data, int sha224) {
  Bytes out(sha224 ? 28 : 32);
  CSha256().HmacDigest(key.data(), static_cast<int32_t>(key.size()), data.data(), static_cast<int32_t>(data.size()),
                       out.data(), sha224);
  return out;
}

struct Rfc4231Case {
  int number;
  Bytes key;
  Bytes data;
  const char* sha224;
  const char* sha256;  // cases 5: the first 16 bytes of the MAC
};

const char* const kCase7Data =
    "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
    "hashed before being used by the HMAC algorithm.";

// The 131-byte keys of cases 6 and 7 exceed the 64-byte block and so take the path that hashes the
// key first; the other keys are shorter than a block.
std::vector<Rfc4231Case> Rfc4231Cases() {
  return {
      {1, Bytes(20, 0x0b), Text("Hi There"), "896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {2, Text("Jefe"), Text("what do ya want for nothing?"),
       "a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {3, Bytes(20, 0xaa), Bytes(50, 0xdd), "7fb3cb3588c6c1f6ffa9694d7d6ad2649365b0c1f65d69d1ec8333ea",
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {4, Hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Bytes(50, 0xcd),
       "6c11506874013cac6a2abc1bb382627cec6a90d86efc012de7afec5a",
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {5, Bytes(20, 0x0c), Text("Test With Truncation"), "0e2aea68a90c8d37c988bcdb9fca6fa8",
       "a3b6167473100ee06e0c796c2955552b"},
      {6, Bytes(131, 0xaa), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
       "95e9a0db962095adaebe9b2d6f0dbce2d499f112f2d2b7273fa6870e",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {7, Bytes(131, 0xaa), Text(kCase7Data), "3a854166ac5d9f023f54d517d0b39dbd946770db9c2b95c9f6f565d1",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
}

TEST(Hmac, Rfc4231Cases1To7) {
  for (const auto& c : Rfc4231Cases()) {
    SCOPED_TRACE("case " + std::to_string(c.number));
    // Case 5 publishes only the leading 128 bits.
    EXPECT_EQ(ToHex(Hmac(c.key, c.data, 1)).substr(0, std::string(c.sha224).size()), c.sha224);
    // The MAC is cut to the length of the expected text: 32 hex digits in case 5, all 64 in the
    // others, where nothing is lost.
    EXPECT_EQ(ToHex(Hmac(c.key, c.data, 0)).substr(0, std::string(c.sha256).size()), c.sha256);
  }
}

TEST(Hmac, KeyLongerThanTheBlockIsReplacedByItsDigest) {
  const Bytes key = Text("a key of sixty-five bytes, one more than the block of the hash...");
  // One byte over the block is the shortest key that must be hashed, so the text has to keep this
  // exact length.
  ASSERT_EQ(key.size(), 65u);
  const Bytes data = Text("message");
  for (int sha224 : {0, 1}) {
    SCOPED_TRACE(sha224);
    Bytes keyDigest(sha224 ? 28 : 32);
    CSha256().Digest(key.data(), 65, keyDigest.data(), sha224);
    // Both sides end up padding the same 28 or 32 byte key, so the MACs match only if the long key
    // was replaced by its digest.
    EXPECT_EQ(Hmac(key, data, sha224), Hmac(keyDigest, data, sha224));
  }
  // A key of exactly one block is used as it stands.
  const Bytes block(key.begin(), key.begin() + 64);
  Bytes blockDigest(32);
  CSha256().Digest(block.data(), 64, blockDigest.data(), 0);
  // If a 64-byte key were already hashed, both calls would work with the same key and the MACs
  // would be equal.
  EXPECT_NE(Hmac(block, data, 0), Hmac(blockDigest, data, 0));
}

// Against OpenSSL: random keys (empty up to three blocks) and messages, the message
// streamed in random pieces.
TEST(Hmac, StreamedMacMatchesOpenSsl) {
  std::mt19937 rng(0x4AC);
  const CSha256 sha;
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int sha224 = round % 2;
    const Bytes key = RandomBytes(rng, rng() % 200);
    const Bytes data = RandomBytes(rng, rng() % 700);
    Sha256Context ctx;
    sha.HmacInit(ctx, key.data(), static_cast<int32_t>(key.size()), sha224);
    for (size_t at = 0; at < data.size();) {
      // A draw of 0 gives an empty update and leaves the position unchanged, so the loop just
      // draws again; the min keeps the last piece inside the data.
      const size_t piece = std::min<size_t>(rng() % 150, data.size() - at);
      sha.HmacUpdate(ctx, data.data() + at, static_cast<int32_t>(piece));
      at += piece;
    }
    Bytes out(sha224 ? 28 : 32);
    sha.HmacFinal(ctx, out.data());
    const Bytes expected = ReferenceHmac(sha224 ? "SHA224" : "SHA256", key, data);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(Hmac(key, data, sha224), expected);
  }
}

}  // namespace
