#include "util/bigint/RsaKey.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "util/bigint/GmpOracle.h"
#include "util/bigint/IsaacRandom.h"
#include "util/bigint/NumberTheory.h"

namespace {

using bigtest::Mpz;
using bigtest::SameValue;

// The generator's published test output for an all-zero seed: the first 16 results
// of the block after the one produced while seeding, in array order.
TEST(IsaacRandom, MatchesTheReferenceOutputForAZeroSeed) {
  const std::array<uint32_t, 16> reference = {0xf650e4c8, 0xe448e96d, 0x98db2fb4, 0xf5fad54f, 0x433f1afb, 0xedec154a,
                                              0xd8370487, 0x46ca4f9a, 0x5de3743e, 0x88381097, 0xf1d444eb, 0x823cedb6,
                                              0x6a83e1e0, 0x4a5f6355, 0xc7442433, 0x25890e2e};
  CIsaacRandom zero(std::span<const uint32_t>{});
  std::vector<uint32_t> words(512);
  for (uint32_t& w : words) w = zero.NextWord();
  // Each block is handed out from its last entry down.
  for (size_t i = 0; i < reference.size(); ++i) EXPECT_EQ(words[511 - i], reference[i]) << i;

  CIsaacRandom same(std::vector<uint32_t>(256, 0));
  for (uint32_t w : words) ASSERT_EQ(same.NextWord(), w) << "a full seed block of zeros is the same seed";
}

TEST(IsaacRandom, SeedsGiveIndependentStreams) {
  CIsaacRandom a(std::vector<uint32_t>{1});
  CIsaacRandom b(std::vector<uint32_t>{2});
  CIsaacRandom entropy1, entropy2;
  int sameSeeded = 0, sameEntropy = 0;
  for (int i = 0; i < 64; ++i) {
    sameSeeded += a.NextWord() == b.NextWord() ? 1 : 0;
    sameEntropy += entropy1.NextWord() == entropy2.NextWord() ? 1 : 0;
  }
  EXPECT_LT(sameSeeded, 3);
  EXPECT_LT(sameEntropy, 3);
}

// Every component checked with GMP, and a message taken through the key both ways.
void CheckKey(const CRsaKey& key, uint32_t bits) {
  const uint32_t half = bits / 2;
  const Mpz p(key.PrimeP()), q(key.PrimeQ()), n(key.Modulus()), e(key.PublicExponent()), d(key.PrivateExponent());
  EXPECT_NE(mpz_probab_prime_p(p, 30), 0);
  EXPECT_NE(mpz_probab_prime_p(q, 30), 0);
  EXPECT_NE(mpz_cmp(p, q), 0);
  EXPECT_EQ(mpz_sizeinbase(p, 2), half);
  EXPECT_EQ(mpz_sizeinbase(q, 2), half);
  Mpz product;
  mpz_mul(product, p, q);
  EXPECT_EQ(mpz_cmp(product, n), 0);

  Mpz p1, q1, phi, check;
  mpz_sub_ui(p1, p, 1);
  mpz_sub_ui(q1, q, 1);
  mpz_mul(phi, p1, q1);
  mpz_mul(check, e, d);
  mpz_mod(check, check, phi);
  EXPECT_EQ(mpz_cmp_ui(check.get(), 1), 0) << "e * d mod phi";
  Mpz dMin;
  mpz_setbit(dMin, 2 * half - 2);
  EXPECT_GT(mpz_cmp(d, dMin), 0);
  mpz_sub_ui(check, n, 2);
  EXPECT_LE(mpz_cmp(d, check), 0);

  mpz_mod(check, d, p1);
  EXPECT_TRUE(SameValue(key.ExponentModP(), check));
  mpz_mod(check, d, q1);
  EXPECT_TRUE(SameValue(key.ExponentModQ(), check));
  mpz_invert(check, q, p);
  EXPECT_TRUE(SameValue(key.Coefficient(), check));

  // m -> c with GMP and the public key, c -> m with ours: whole and through the
  // Chinese remainder components.
  bigtest::RandomOperands random(bits);
  Mpz m = random.Bits(bits), c;
  mpz_mod(m, m, n);
  mpz_powm(c, m, e, n);
  const CBigInteger bigC = c.Big();
  EXPECT_TRUE(SameValue(PowModOdd(bigC, key.PrivateExponent(), key.Modulus()), m));
  const CBigInteger mp = PowModOdd(bigC, key.ExponentModP(), key.PrimeP());
  const CBigInteger mq = PowModOdd(bigC, key.ExponentModQ(), key.PrimeQ());
  const CBigInteger h = MulMod(key.Coefficient(), mp - mq, key.PrimeP());
  EXPECT_TRUE(SameValue(mq + h * key.PrimeQ(), m));
}

TEST(RsaKey, GeneratedKeysHoldTogether) {
  for (uint32_t bits : {512u, 1024u}) {
    CRsaKey key(std::vector<uint32_t>{bits, 36});
    ASSERT_TRUE(key.Generate(bits));
    const uint32_t length = key.Modulus().BitLength();
    EXPECT_TRUE(length == bits || length == bits - 1) << length;
    CheckKey(key, bits);
  }
}

// 16-bit keys draw their primes from the 23 primes of 8 bits, so p and q would meet
// in about one key of 23; odd sizes need a private-exponent range that fits below n.
TEST(RsaKey, SmallAndOddSizesEndWithDistinctPrimes) {
  for (uint32_t seed = 0; seed < 200; ++seed) {
    for (uint32_t bits : {16u, 17u, 23u}) {
      if (bits != 16 && seed >= 20) continue;
      CRsaKey key(std::vector<uint32_t>{seed});
      ASSERT_TRUE(key.Generate(bits));
      CheckKey(key, bits);
    }
  }
  CRsaKey odd(std::vector<uint32_t>{7});
  ASSERT_TRUE(odd.Generate(511));
  CheckKey(odd, 511);
  EXPECT_THROW(odd.Generate(15), std::invalid_argument);
  EXPECT_THROW(odd.Generate(0), std::invalid_argument);
}

TEST(RsaKey, SeedsDecideTheKeys) {
  CRsaKey fresh;
  for (const CBigInteger* value :
       {&fresh.PublicExponent(), &fresh.PrivateExponent(), &fresh.Modulus(), &fresh.PrimeP(), &fresh.PrimeQ(),
        &fresh.Coefficient(), &fresh.ExponentModP(), &fresh.ExponentModQ()}) {
    EXPECT_TRUE(value->IsZero());
  }
  CRsaKey a(std::vector<uint32_t>{5, 6}), b(std::vector<uint32_t>{5, 6});
  a.Generate(128);
  b.Generate(128);
  EXPECT_EQ(a.Modulus(), b.Modulus());
  EXPECT_EQ(a.PrivateExponent(), b.PrivateExponent());
  const CBigInteger first = a.Modulus();
  a.Generate(128);
  EXPECT_NE(a.Modulus(), first) << "the stream goes on";

  CRsaKey c, d;
  c.Generate(128);
  d.Generate(128);
  EXPECT_NE(c.Modulus(), d.Modulus()) << "default keys are seeded from the system's entropy";
}

}  // namespace
