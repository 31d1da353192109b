/*
 * Checks SHA-1 and the SHA-2 family against published digests and OpenSSL. Digest and
 * StreamedDigest hide the differences between the hashers behind an Algo, so one loop can drive
 * them with the same message, first in one call and then in pieces. The whole-message hash writes
 * its words in the opposite byte order, and SwapWords brings the two forms together. Further tests
 * drive the SHA-256 block function directly, and check refused lengths, ignored updates and the
 * result codes of file hashing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "support/TempDir.h"
#include "util/crypto/CryptoTestSupport.h"
#include "util/crypto/Sha256.h"
#include "util/crypto/Sha512.h"
#include "util/crypto/ShaCore.h"
#include "util/crypto/WholeMessageHash.h"

using namespace cryptotest;

namespace {

enum class Algo { Sha1, Sha224, Sha256, Sha384, Sha512 };

const char* OpenSslName(Algo algo) {
  switch (algo) {
    case Algo::Sha1: return "SHA1";
    case Algo::Sha224: return "SHA224";
    case Algo::Sha256: return "SHA256";
    case Algo::Sha384: return "SHA384";
    case Algo::Sha512: return "SHA512";
  }
  return "";
}

// One-call digest by the streaming hashers (SHA-1 only exists as a whole-message hash,
// whose word order is undone here).
Bytes Digest(Algo algo, const Bytes& data) {
  const auto length = static_cast<int32_t>(data.size());
  switch (algo) {
    case Algo::Sha1: {
      Bytes out(20);
      CWholeMessageHash whole;
      // The whole-message calls return true when they refuse a message, so false is the success
      // case.
      EXPECT_FALSE(whole.Sha1(data.data(), static_cast<uint32_t>(data.size()), out.data()));
      return SwapWords(out);
    }
    case Algo::Sha224:
    case Algo::Sha256: {
      Bytes out(algo == Algo::Sha224 ? 28 : 32);
      CSha256().Digest(data.data(), length, out.data(), algo == Algo::Sha224);
      return out;
    }
    case Algo::Sha384:
    case Algo::Sha512: {
      Bytes out(algo == Algo::Sha384 ? 48 : 64);
      CSha512::Digest(data.data(), length, out.data(), algo == Algo::Sha384);
      return out;
    }
  }
  return {};
}

// The same digest fed in pieces of the given sizes.
Bytes StreamedDigest(Algo algo, const Bytes& data, const std::vector<size_t>& pieces) {
  // SHA-1 must not be passed in: it would get the 64-byte size and run the SHA-512 branch, which
  // is why callers skip it before coming here.
  Bytes out(algo == Algo::Sha224 ? 28 : algo == Algo::Sha256 ? 32 : algo == Algo::Sha384 ? 48 : 64);
  size_t at = 0;
  if (algo == Algo::Sha224 || algo == Algo::Sha256) {
    const CSha256 sha;
    Sha256Context ctx;
    sha.Init(ctx, algo == Algo::Sha224);
    for (size_t piece : pieces) {
      sha.Update(ctx, data.data() + at, static_cast<int32_t>(piece));
      at += piece;
    }
    sha.Final(ctx, out.data());
  } else {
    Sha512Context ctx;
    CSha512::Init(ctx, algo == Algo::Sha384);
    for (size_t piece : pieces) {
      CSha512::Update(ctx, data.data() + at, static_cast<int32_t>(piece));
      at += piece;
    }
    CSha512::Final(ctx, out.data());
  }
  // The pieces have to add up to the whole message; a short list would otherwise show up only as a
  // wrong digest.
  EXPECT_EQ(at, data.size());
  return out;
}

// The hashed message is the text repeated, so a million bytes need only "a" and a count. The
// digest is lower-case hex, as ToHex writes it.
struct Example {
  Algo algo;
  const char* message;  // "" with repeat 0 is the empty message
  size_t repeat;
  const char* digest;
};

// 56 bytes plus the 0x80 byte and the 8-byte length make 65, one more than a 64-byte block, so the
// padding spills into a second one.
const char* const kTwoBlock256 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 112 bytes plus 1 and the 16-byte length make 129, which spills over the 128-byte block of
// SHA-384 and SHA-512 in the same way.
const char* const kTwoBlock512 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

// The FIPS 180 examples: abc, the two-block messages and one million times "a".
const Example kFips180[] = {
    {Algo::Sha1, "abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {Algo::Sha1, kTwoBlock256, 1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {Algo::Sha1, "a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {Algo::Sha224, "abc", 1, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {Algo::Sha224, kTwoBlock256, 1, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
    {Algo::Sha224, "a", 1000000, "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"},
    {Algo::Sha256, "abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {Algo::Sha256, kTwoBlock256, 1, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {Algo::Sha256, "a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {Algo::Sha384, "abc", 1,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {Algo::Sha384, kTwoBlock512, 1,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
    {Algo::Sha384, "a", 1000000,
     "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},
    {Algo::Sha512, "abc", 1,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
     "454d4423643ce80e2a9ac94fa54ca49f"},
    {Algo::Sha512, kTwoBlock512, 1,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433a"
     "c7d329eeb6dd26545e96e55b874be909"},
    {Algo::Sha512, "a", 1000000,
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31b"
     "eb009c5c2c49aa2e4eadb217ad8cc09b"},
};

Bytes Repeat(const char* text, size_t times) {
  Bytes out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), text, text + std::char_traits<char>::length(text));
  return out;
}

TEST(Sha, Fips180ExamplesInOneCallAndStreamed) {
  for (const auto& example : kFips180) {
    SCOPED_TRACE(std::string(OpenSslName(example.algo)) + " of " + std::to_string(example.repeat) + " x " +
                 std::string(example.message).substr(0, 8));
    const Bytes message = Repeat(example.message, example.repeat);
    EXPECT_EQ(ToHex(Digest(example.algo, message)), example.digest);
    if (example.algo == Algo::Sha1) continue;
    // Odd pieces so that the buffered path and the direct path both run.
    std::vector<size_t> pieces;
    // Sizes run 1, 4, 13, 40, 121, 364, 93 and so on; the remainder plus 1 stays between 1 and
    // 1000, so each step makes progress. The min trims the last one: "abc" splits into 1 and 2.
    for (size_t left = message.size(), piece = 1; left > 0; piece = piece * 3 % 1000 + 1) {
      pieces.push_back(std::min(piece, left));
      left -= pieces.back();
    }
    EXPECT_EQ(ToHex(StreamedDigest(example.algo, message, pieces)), example.digest);
  }
}

// The whole-message hash gives the state words least significant byte first.
TEST(Sha, WholeMessageHashStoresEachWordLittleEndian) {
  CWholeMessageHash whole;
  Bytes sha1(20);
  Bytes sha256(32);
  const Bytes abc = Text("abc");
  ASSERT_FALSE(whole.Sha1(abc.data(), 3, sha1.data()));
  ASSERT_FALSE(whole.Sha256(abc.data(), 3, sha256.data()));
  // The usual digest begins a9993e36; with the bytes of each word reversed it begins 363e99a9.
  EXPECT_EQ(ToHex(sha1), "363e99a96a81064771253eba6cc250789dd8d09c");
  EXPECT_EQ(ToHex(sha256), "bf1678baeacf018fde4041412322ae5da36103b09c7a179661ff10b4ad1500f2");
}

TEST(Sha, WholeMessageHashRefusesMessagesOf2To29Bytes) {
  CWholeMessageHash whole;
  Bytes out(32, 0xEE);
  const uint8_t oneByte = 0;  // never read: the length is refused first
  // 2^29 bytes are 2^32 bits, the first length whose bit count no longer fits in 32 bits.
  EXPECT_TRUE(whole.Sha1(&oneByte, 1u << 29, out.data()));
  EXPECT_TRUE(whole.Sha256(&oneByte, 0xFFFFFFFFu, out.data()));
  // The fill value must survive in all 32 bytes, which shows that a refused call writes nothing
  // there.
  EXPECT_EQ(out, Bytes(32, 0xEE));
}

// Every hasher against OpenSSL over the lengths around the pad boundaries and random
// messages; the streaming hashers fed in random pieces (pieces of 0 bytes included).
TEST(Sha, MatchesOpenSslAtBlockBoundariesAndRandomSplits) {
  std::mt19937 rng(0x5A);
  // With a 64-byte block, 55 + 1 + 8 = 64 still fits and 56 needs another block; 119 and 120
  // repeat this one block later. With a 128-byte block, 111 + 1 + 16 = 128 fits and 112 does not.
  std::vector<size_t> lengths = {0, 1, 55, 56, 57, 63, 64, 65, 111, 112, 113, 119, 120, 127, 128, 129, 1000};
  for (int i = 0; i < 60; ++i) lengths.push_back(rng() % 3000);
  for (size_t length : lengths) {
    SCOPED_TRACE("length " + std::to_string(length));
    const Bytes message = RandomBytes(rng, length);
    for (Algo algo : {Algo::Sha1, Algo::Sha224, Algo::Sha256, Algo::Sha384, Algo::Sha512}) {
      SCOPED_TRACE(OpenSslName(algo));
      const Bytes expected = ReferenceDigest(OpenSslName(algo), message);
      EXPECT_EQ(Digest(algo, message), expected);
      if (algo == Algo::Sha1) continue;
      std::vector<size_t> pieces;
      // A length of 0 yields no pieces at all, so the streamed hasher then goes straight from Init
      // to Final. A drawn piece of 0 leaves the remainder as it is and the loop draws again.
      for (size_t left = length; left > 0;) {
        pieces.push_back(std::min<size_t>(rng() % 300, left));
        left -= pieces.back();
      }
      EXPECT_EQ(StreamedDigest(algo, message, pieces), expected);
    }
    Bytes whole256(32);
    ASSERT_FALSE(CWholeMessageHash().Sha256(message.data(), static_cast<uint32_t>(length), whole256.data()));
    EXPECT_EQ(whole256, SwapWords(ReferenceDigest("SHA256", message)));
  }
}

// The digests above take the processor's SHA instructions where it has them;
// the plain path must give the same state from any starting state and block.
TEST(Sha, Sha256PlainAndInstructionPathsAgree) {
  if (!shacore::Sha256UsesShaInstructions()) GTEST_SKIP() << "this processor has no SHA instructions";
  std::mt19937 rng(0x256);
  for (int i = 0; i < 500; ++i) {
    uint32_t fast[8];
    uint32_t plain[8];
    for (int w = 0; w < 8; ++w) fast[w] = plain[w] = static_cast<uint32_t>(rng());
    const Bytes block = RandomBytes(rng, 64);
    shacore::Sha256Compress(fast, block.data());
    shacore::Sha256CompressPortable(plain, block.data());
    ASSERT_TRUE(std::equal(fast, fast + 8, plain)) << "block " << i;
  }
}

// The plain path on its own, on any processor: the padded blocks of known
// messages give their published digests.
TEST(Sha, Sha256PlainPathGivesKnownDigests) {
  const struct {
    std::string message;
    uint32_t digest[8];
  } cases[] = {
      {"abc", {0xBA7816BF, 0x8F01CFEA, 0x414140DE, 0x5DAE2223, 0xB00361A3, 0x96177A9C, 0xB410FF61, 0xF20015AD}},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // two blocks after padding
       {0x248D6A61, 0xD20638B8, 0xE5C02693, 0x0C3E6039, 0xA33CE459, 0x64FF2167, 0xF6ECEDD4, 0x19DB06C1}},
  };
  for (const auto& c : cases) {
    Bytes padded(c.message.begin(), c.message.end());
    // The block function takes whole blocks, so the padding is done by hand: "abc" is 3 bytes, the
    // 0x80 makes 4, 52 zeros bring it to 56 and the length fills 64. The 56-byte message runs on
    // to 120 and then 128, giving two blocks.
    padded.push_back(0x80);
    while (padded.size() % 64 != 56) padded.push_back(0);
    const uint64_t bits = 8 * c.message.size();
    // The bit count goes out most significant byte first: for "abc" it is 24, so seven zero bytes
    // and then 0x18.
    for (int shift = 56; shift >= 0; shift -= 8) padded.push_back(static_cast<uint8_t>(bits >> shift));
    uint32_t state[8];
    // The initial words are copied because each block's result replaces the state, which the next
    // block then starts from.
    std::copy(shacore::kSha256Initial, shacore::kSha256Initial + 8, state);
    for (size_t at = 0; at < padded.size(); at += 64) shacore::Sha256CompressPortable(state, padded.data() + at);
    EXPECT_TRUE(std::equal(state, state + 8, c.digest)) << c.message;
  }
}

TEST(Sha, UpdateWithZeroOrNegativeLengthDoesNothing) {
  const Bytes abc = Text("abc");
  const CSha256 sha;
  Sha256Context ctx;
  sha.Init(ctx, 0);
  sha.Update(ctx, abc.data(), 3);
  // Had either of these two calls counted towards the message length, the padding and with it the
  // digest would differ.
  sha.Update(ctx, abc.data(), 0);
  sha.Update(ctx, abc.data(), -5);
  Bytes out(32);
  sha.Final(ctx, out.data());
  EXPECT_EQ(out, ReferenceDigest("SHA256", abc));

  Sha512Context ctx512;
  CSha512::Init(ctx512, 1);
  // The ignored call comes first here, so it must also leave a freshly initialised context
  // undisturbed.
  CSha512::Update(ctx512, abc.data(), -1);
  CSha512::Update(ctx512, abc.data(), 3);
  Bytes out384(48);
  CSha512::Final(ctx512, out384.data());
  EXPECT_EQ(out384, ReferenceDigest("SHA384", abc));
}

class DigestFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& content) {
    dir_.write(name, std::string(content.begin(), content.end()));
    return dir_.file(name);
  }

  testsupport::TempDir dir_;
  CSha256 sha_;
};

TEST_F(DigestFileTest, DigestsTheContentInPieces) {
  std::mt19937 rng(7);
  // Size 0 checks that an empty file counts as a success with the digest of no bytes, not as a
  // read error.
  for (size_t size : {size_t{0}, size_t{1023}, size_t{1024}, size_t{5000}}) {
    SCOPED_TRACE(size);
    const Bytes content = RandomBytes(rng, size);
    const std::string path = Write("f" + std::to_string(size), content);
    for (int sha224 : {0, 1}) {
      Bytes out(32, 0);
      EXPECT_EQ(sha_.DigestFile(path, out.data(), sha224), CSha256::kFileOk);
      // The buffer has room for either variant; a SHA-224 digest is 28 bytes, so the rest is cut
      // off before comparing.
      out.resize(sha224 ? 28 : 32);
      EXPECT_EQ(out, ReferenceDigest(sha224 ? "SHA224" : "SHA256", content));
    }
  }
}

TEST_F(DigestFileTest, MissingFileReturns1AndLeavesTheOutput) {
  Bytes out(32, 0xEE);
  EXPECT_EQ(sha_.DigestFile(dir_.file("missing.bin"), out.data(), 0), CSha256::kFileNotOpened);
  EXPECT_EQ(out, Bytes(32, 0xEE));
}

TEST_F(DigestFileTest, ReadErrorReturns2) {
  // A folder opens for reading here, and the first read fails.
  Bytes out(32, 0xEE);
  EXPECT_EQ(sha_.DigestFile(dir_.path(), out.data(), 0), CSha256::kFileReadError);
  // The output is written even though the call fails: with nothing read it holds the digest of
  // empty input, so only the result code tells this case from an empty file.
  EXPECT_EQ(out, ReferenceDigest("SHA256", {}));
}

}  // namespace
