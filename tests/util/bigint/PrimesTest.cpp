/*
 * Checks the small-prime table, the primality tests, the prime search, the candidate sieve and the
 * random draws of big integers, mostly with GMP as the independent judge. Operands are made as Mpz
 * values, handed to the code under test through Big(), and the two answers are compared. Several
 * tests count how often a case came up and check the count at the end, so a run that missed its
 * case fails instead of passing quietly. The generators get fixed seeds, and one test copies a
 * generator to replay its draws.
 */
#include "util/bigint/PrimeSearch.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/bigint/CandidateSieve.h"
#include "util/bigint/GmpOracle.h"
#include "util/bigint/IsaacRandom.h"
#include "util/bigint/SmallPrimeTable.h"

namespace {

using bigtest::Mpz;
using bigtest::RandomOperands;

// GMP answers 0 for composite, 1 for probably prime and 2 for surely prime, so nonzero counts as
// prime. The 50 sets how much testing is done, which makes a wrong "prime" negligible.
bool GmpPrime(const Mpz& n) { return mpz_probab_prime_p(n, 50) != 0; }

TEST(SmallPrimeTable, HoldsThePrimesUpTo32719) {
  const auto& primes = CSmallPrimeTable::Shared().Primes();
  ASSERT_EQ(primes.size(), 3511u);
  EXPECT_EQ(primes.back(), 32719);
  // mpz_nextprime gives the first prime strictly above its argument, so starting from 1 yields 2,
  // 3, 5 and so on. Walking it beside the table catches a gap, a repeat or a wrong order, which
  // the size and the last entry alone would not.
  Mpz p(1);
  for (uint16_t prime : primes) {
    mpz_nextprime(p, p);
    ASSERT_EQ(mpz_get_ui(p.get()), prime);
  }
}

TEST(PrimeTests, StrongTestAndLucasOnKnownNumbers) {
  // 2046 = 2 * 1023, and 2^11 = 2048 leaves 1 modulo 2047. As 1023 = 11 * 93, 2^1023 leaves 1 too,
  // and the strong test passes although the number is composite.
  EXPECT_TRUE(PassesStrongTest(2047, 2)) << "23 x 89, a strong pseudoprime to base 2";
  EXPECT_FALSE(LooksPrime(2047));
  for (int32_t n : {2, 3, 5, 7, 11, 13, 32719}) EXPECT_TRUE(LooksPrime(n)) << n;
  for (int32_t n : {-7, -2, 0, 1, 4, 9, 15, 25, 32715}) EXPECT_FALSE(LooksPrime(n)) << n;
  EXPECT_FALSE(PassesStrongLucasTest(1));
  EXPECT_TRUE(PassesStrongLucasTest(2));
  EXPECT_FALSE(PassesStrongLucasTest(4));
  EXPECT_TRUE(PassesStrongTest(3, 2));
  EXPECT_FALSE(PassesStrongTest(1, 2));
  // No power of 3 can leave 1 or 20 modulo 21, since 3 divides both 21 and the power. Here 20 = 4
  // * 5, 3^5 leaves 12 and 12^2 leaves 18, so the test fails.
  EXPECT_FALSE(PassesStrongTest(21, 3)) << "base sharing a factor";
  // Odd squares have no non-residue; the search gives up on them.
  for (const char* square : {"3a0f1d6a3f2b5c9d", "ffffffffffffffffffffffffffff"}) {
    CBigInteger root(square);
    // An odd root gives an odd square. For a square n the Jacobi symbol (D/n) is 0 or 1 and never
    // -1, so a search for D with symbol -1 would not end by finding one.
    root.AssignBit(0, true);
    EXPECT_FALSE(PassesStrongLucasTest(root * root)) << square;
  }
}

// Every n around the end of the small-prime table, where the answer changes from
// the table to the two tests.
TEST(PrimeTests, LooksPrimeMatchesGmpUpTo40000) {
  for (int32_t n = 0; n <= 40000; ++n) { ASSERT_EQ(LooksPrime(n), GmpPrime(Mpz(n))) << n; }
}

TEST(PrimeTests, LooksPrimeMatchesGmpOnRandomOddNumbers) {
  RandomOperands random(36201);
  int primes = 0;
  for (int i = 0; i < 10000; ++i) {
    const Mpz n = random.OddBits(static_cast<uint32_t>(16 + random.Below(500)));
    const bool expected = GmpPrime(n);
    // Counted so that the check at the end can tell whether enough primes came up.
    primes += expected ? 1 : 0;
    ASSERT_EQ(LooksPrime(n.Big()), expected) << n.Hex();
  }
  // Primes and products of two primes of many sizes besides.
  for (int i = 0; i < 150; ++i) {
    const uint32_t bits = static_cast<uint32_t>(16 + random.Below(300));
    Mpz p = random.Bits(bits), q = random.Bits(bits);
    mpz_nextprime(p, p);
    mpz_nextprime(q, q);
    EXPECT_TRUE(LooksPrime(p.Big())) << p.Hex();
    // The product overwrites q, so q has to be tested as a prime before this step.
    mpz_mul(q, q, p);
    EXPECT_FALSE(LooksPrime(q.Big())) << q.Hex();
    ++primes;
  }
  // The second loop adds 150 by itself, so at least 151 of the 10000 random odd numbers must have
  // been prime. Otherwise the "true" answer would hardly have been tried on them.
  EXPECT_GT(primes, 300);
}

TEST(PrimeTests, PseudoprimesAreRejected) {
  // Carmichael numbers, strong pseudoprimes to base 2 and to base 3, and strong
  // pseudoprimes to every prime base up to 23, 37 and 41.
  const std::vector<const char*> carmichael = {"561",    "41041",  "62745",  "63973",  "75361",  "101101", "126217",
                                               "172081", "188461", "278545", "340561", "449065", "512461"};
  // The last three entries are the ones for prime bases up to 23, 37 and 41, in that order. Base 2
  // is among those bases, so they belong in this list as well.
  const std::vector<const char*> base2 = {"2047",
                                          "3277",
                                          "4033",
                                          "4681",
                                          "8321",
                                          "42799",
                                          "49141",
                                          "52633",
                                          "65281",
                                          "74665",
                                          "80581",
                                          "85489",
                                          "88357",
                                          "90751",
                                          "3215031751",
                                          "3825123056546413051",
                                          "318665857834031151167461",
                                          "3317044064679887385961981"};
  const std::vector<const char*> base3 = {"121",   "703",   "1891",  "3281",  "8401",  "44287", "47197", "55969",
                                          "63139", "74593", "79003", "82513", "87913", "88573", "97567"};
  for (const char* n : carmichael) {
    const Mpz m(n);
    // Checks the list itself: a mistyped entry that happened to be prime stops the test here and
    // is not blamed on LooksPrime.
    ASSERT_FALSE(GmpPrime(m)) << n;
    EXPECT_FALSE(LooksPrime(m.Big())) << n;
  }
  for (const char* n : base2) {
    const Mpz m(n);
    ASSERT_FALSE(GmpPrime(m)) << n;
    // The number must get through base 2, which proves that LooksPrime has to reject it by some
    // other means.
    EXPECT_TRUE(PassesStrongTest(m.Big(), 2)) << n;
    EXPECT_FALSE(LooksPrime(m.Big())) << n;
  }
  for (const char* n : base3) {
    const Mpz m(n);
    EXPECT_TRUE(PassesStrongTest(m.Big(), 3)) << n;
    EXPECT_FALSE(LooksPrime(m.Big())) << n;
  }
  // Large Carmichael numbers (6k+1)(12k+1)(18k+1) with all three factors prime.
  RandomOperands random(36202);
  int found = 0;
  for (int tries = 0; found < 4 && tries < 200000; ++tries) {
    // k starts at 60 bits and grows by 20 after each hit, giving sizes 60, 80, 100 and 120. The
    // product of the three factors is a little over three times as long.
    const Mpz k = random.Bits(60 + 20 * static_cast<uint32_t>(found));
    // With k = 1 the factors are 7, 13 and 19 and the product is 1729. Each factor less one (6,
    // 12, 18) divides 1728, so a Fermat test passes for every base coprime to the product. That
    // holds for every k whose three factors are prime.
    const auto factor = [&k](unsigned long multiple) {
      Mpz f;
      mpz_mul_ui(f, k, multiple);
      mpz_add_ui(f, f, 1);
      return f;
    };
    Mpz f1 = factor(6);
    const Mpz f2 = factor(12), f3 = factor(18);
    if (!GmpPrime(f1) || !GmpPrime(f2) || !GmpPrime(f3)) continue;
    mpz_mul(f1, f1, f2);
    mpz_mul(f1, f1, f3);
    EXPECT_FALSE(LooksPrime(f1.Big())) << f1.Hex();
    ++found;
  }
  // Fails if the 200000 tries ran out first, as the large numbers would then not all have been
  // tested.
  EXPECT_EQ(found, 4);
}

// Calling the getter with nullptr makes OpenSSL allocate the number, so it must be freed here. The
// text from BN_bn2hex is a separate allocation released with OPENSSL_free, after it has been
// copied into the string.
std::string OpenSslHex(BIGNUM* (*get)(BIGNUM*)) {
  BIGNUM* n = get(nullptr);
  char* text = BN_bn2hex(n);
  std::string hex(text);
  OPENSSL_free(text);
  BN_free(n);
  return hex;
}

TEST(PrimeTests, PublishedGroupPrimesAreAccepted) {
  for (auto get : {BN_get_rfc2409_prime_768, BN_get_rfc2409_prime_1024, BN_get_rfc3526_prime_1536,
                   BN_get_rfc3526_prime_2048, BN_get_rfc3526_prime_3072, BN_get_rfc3526_prime_4096}) {
    const CBigInteger p(OpenSslHex(get));
    EXPECT_TRUE(LooksPrime(p)) << bigtest::Hex(p);
    EXPECT_FALSE(LooksPrime(p + 2)) << bigtest::Hex(p);
  }
}

TEST(PrimeSearch, FindPrimeFromKeepsTheParityOfItsStart) {
  struct Case {
    int32_t start, max;
    bool found;
    int32_t after;  // p afterwards
  };
  // From 14 the candidates are 14, 16, 18 and 20; none is prime, and p is back at 14 afterwards.
  // From 1 the answer is 3, not 2, because the step of two keeps p odd. A start that is itself
  // prime, such as 2, is returned unchanged.
  for (const Case& c : std::vector<Case>{
           {14, 20, false, 14}, {15, 20, true, 17}, {2, 100, true, 2}, {1, 100, true, 3}, {18, 18, false, 18}}) {
    CBigInteger p = c.start;
    EXPECT_EQ(FindPrimeFrom(p, c.max), c.found) << c.start << ".." << c.max;
    EXPECT_EQ(p, c.after) << c.start << ".." << c.max;
  }
  CBigInteger p = 21;
  EXPECT_THROW(FindPrimeFrom(p, 20), std::invalid_argument);
}

TEST(PrimeSearch, FindPrimeFromFindsTheNextPrime) {
  RandomOperands random(36203);
  for (int i = 0; i < 40; ++i) {
    Mpz start = random.OddBits(static_cast<uint32_t>(20 + random.Below(500)));
    Mpz expected;
    // mpz_nextprime looks strictly above its argument, while FindPrimeFrom may return its start.
    // Stepping back by one lets a prime start count for both.
    mpz_sub_ui(expected, start, 1);
    mpz_nextprime(expected, expected);
    CBigInteger p = start.Big();
    Mpz limit;
    // Primes of about 500 bits lie some 350 apart on average, so a window of 100000 leaves no real
    // chance of a miss.
    mpz_add_ui(limit, start, 100000);
    ASSERT_TRUE(FindPrimeFrom(p, limit.Big()));
    EXPECT_TRUE(bigtest::SameValue(p, expected)) << start.Hex();
  }
}

// Trial division by the table's primes, sparing the primes themselves.
bool HasSmallFactor(const Mpz& n) {
  for (uint16_t p : CSmallPrimeTable::Shared().Primes()) {
    // Equality has to be tested before divisibility, or 7 would be reported as a multiple of 7.
    // The table ascends, so no smaller entry divides a table prime before its own turn comes.
    if (mpz_cmp_ui(n.get(), p) == 0) return false;
    if (mpz_divisible_ui_p(n, p) != 0) return true;
  }
  return false;
}

TEST(PrimeSearch, SieveStrikesOutExactlyTheSmallMultiplesAcrossWindows) {
  // From 1 over 100,001 odd numbers (four windows): 1 and the odd primes remain.
  CCandidateSieve sieve(1, 200001, 2, 0);
  std::vector<uint32_t> taken;
  CBigInteger c;
  while (sieve.TakeNextCandidate(c)) taken.push_back(static_cast<uint32_t>(c.ToLong()));
  // 1 has no prime factor that could strike it out, yet GMP does not call it prime, so it is
  // entered by hand.
  std::vector<uint32_t> expected = {1};
  for (uint32_t n = 3; n <= 200001; n += 2) {
    // A composite up to 200001 has a prime factor of at most 447, well inside the table. What the
    // sieve leaves is therefore exactly the primes, apart from 1.
    if (mpz_probab_prime_p(Mpz(static_cast<long>(n)), 10) != 0) expected.push_back(n);
  }
  EXPECT_EQ(taken, expected);

  // Large values n = 11 mod 12 (so that neither n nor (n - 1) / 2 is a multiple of 2
  // or 3, which share a factor with the step), also with the condition on (n - 1) / 2.
  const int32_t step = 12;
  // 2^90 leaves 4 modulo 12, so adding 7 gives the 11 wanted above.
  const CBigInteger first = CBigInteger::PowerOfTwo(90) + 7;
  const CBigInteger last = first + step * 40000;
  for (int32_t delta : {0, 1}) {
    CCandidateSieve large(first, last, step, delta);
    // Holds the first value not yet accounted for. Everything from here up to the next candidate
    // was skipped by the sieve and must have a small factor, in n itself or, with delta 1, in (n -
    // 1) / 2.
    CBigInteger next = first;
    size_t count = 0;
    while (large.TakeNextCandidate(c)) {
      for (; next < c; next += step) {
        const Mpz n(next);
        Mpz half;
        mpz_sub_ui(half, n, static_cast<unsigned long>(delta));
        mpz_fdiv_q_2exp(half, half, 1);
        EXPECT_TRUE(HasSmallFactor(n) || (delta != 0 && HasSmallFactor(half))) << "skipped " << n.Hex();
      }
      const Mpz n(c);
      EXPECT_FALSE(HasSmallFactor(n)) << n.Hex();
      if (delta != 0) {
        Mpz half;
        mpz_sub_ui(half, n, 1);
        mpz_fdiv_q_2exp(half, half, 1);
        EXPECT_FALSE(HasSmallFactor(half)) << n.Hex();
      }
      next = c + step;
      ++count;
    }
    EXPECT_GT(count, 0u);
    // After the loop, next is one step past the last candidate, so this checks that no candidate
    // went beyond the upper end.
    EXPECT_LE(next - step, last);
  }
  EXPECT_THROW(CCandidateSieve(20, 10, 2, 0), std::invalid_argument);
  EXPECT_THROW(CCandidateSieve(1, 10, 0, 0), std::invalid_argument);
}

TEST(RandomDraws, DrawInRangeStaysInsideAndReachesBothEnds) {
  CIsaacRandom source(std::vector<uint32_t>{36301});
  CBigInteger v;
  bool sawMin = false, sawMax = false;
  // The range has nine values. If they are equally likely, the chance of missing one given end in
  // 400 draws is (8/9)^400, about 10^-20.
  for (int i = 0; i < 400; ++i) {
    v.DrawInRange(source, -3, 5);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 5);
    sawMin |= v == -3;
    sawMax |= v == 5;
  }
  EXPECT_TRUE(sawMin && sawMax);
  // A narrow range far from zero is reached at once.
  const CBigInteger high = CBigInteger::PowerOfTwo(4000);
  // Drawing numbers of 4001 bits and discarding those outside would practically never hit a range
  // two values wide.
  v.DrawInRange(source, high, high + 1);
  EXPECT_TRUE(v == high || v == high + 1);
  v.DrawInRange(source, 7, 7);
  EXPECT_EQ(v, 7);
  // The ends are in order here, and a negative minimum was accepted above; it is the maximum of 0
  // that is refused.
  EXPECT_THROW(v.DrawInRange(source, -5, 0), std::invalid_argument);
  EXPECT_THROW(v.DrawInRange(source, 9, 8), std::invalid_argument);
}

TEST(RandomDraws, DrawOfKind) {
  CIsaacRandom source(std::vector<uint32_t>{36302});
  CBigInteger v;
  EXPECT_FALSE(v.DrawOfKind(source, 10, 10, CBigInteger::kOdd));
  EXPECT_FALSE(v.DrawOfKind(source, 10, 20, 7));
  // Odd draws from 9..10: 9 stays, 10 becomes 11, which is above the maximum.
  bool sawTrue = false, sawFalse = false;
  for (int i = 0; i < 64; ++i) {
    // A failed draw leaves v at 11, the value where the search passed the maximum, and not at its
    // former value.
    const bool drawn = v.DrawOfKind(source, 9, 10, CBigInteger::kOdd);
    EXPECT_EQ(v, drawn ? 9 : 11);
    (drawn ? sawTrue : sawFalse) = true;
  }
  EXPECT_TRUE(sawTrue && sawFalse);

  EXPECT_FALSE(v.DrawOfKind(source, 24, 28, CBigInteger::kPrime)) << "no prime in 24..28";
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(v.DrawOfKind(source, 2, 3, CBigInteger::kPrime));
    EXPECT_TRUE(v == 2 || v == 3);
  }
  const CBigInteger lo = CBigInteger::PowerOfTwo(255) + 1;
  const CBigInteger hi = CBigInteger::PowerOfTwo(256) - 1;
  ASSERT_TRUE(v.DrawOfKind(source, lo, hi, CBigInteger::kPrime));
  EXPECT_TRUE(v >= lo && v <= hi && GmpPrime(Mpz(v)));
}

// Every draw from 24..29 reaches 29 within its search window, so the first draw
// succeeds whether it is odd or even: the source moves on by exactly one draw.
TEST(RandomDraws, EvenDrawsSearchFromTheNextOddValue) {
  int evenFirstDraws = 0;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    CIsaacRandom source(std::vector<uint32_t>{seed});
    // Copied before anything is drawn, so replay makes the same first draw as source. If
    // DrawOfKind drew once, both then stand at the same place and their next words agree.
    CIsaacRandom replay = source;
    CBigInteger first;
    first.DrawInRange(replay, 24, 29);
    evenFirstDraws += first.IsEven() ? 1 : 0;
    CBigInteger v;
    ASSERT_TRUE(v.DrawOfKind(source, 24, 29, CBigInteger::kPrime));
    EXPECT_EQ(v, 29);
    EXPECT_EQ(source.NextWord(), replay.NextWord()) << "seed " << seed << ": more than one draw";
  }
  // Makes sure that at least one seed really began with an even draw, the case this test is for.
  EXPECT_GT(evenFirstDraws, 0);
}

TEST(RandomDraws, ConfirmPrimeAndMillerRabinRounds) {
  CIsaacRandom source(std::vector<uint32_t>{36303});
  const Mpz prime("170141183460469231731687303715884105727");  // 2^127 - 1
  // A prime must be confirmed even when no random rounds are asked for.
  EXPECT_TRUE(ConfirmPrime(source, prime.Big(), 0));
  EXPECT_TRUE(ConfirmPrime(source, prime.Big(), 3));
  EXPECT_FALSE(ConfirmPrime(source, Mpz("3825123056546413051").Big(), 3));
  // At most a quarter of the bases let a composite through a round, so ten random bases all miss
  // it with a chance below one in a million.
  EXPECT_FALSE(MillerRabinRounds(source, Mpz("3317044064679887385961981").Big(), 10));
  EXPECT_TRUE(MillerRabinRounds(source, 3, 5));
  EXPECT_FALSE(MillerRabinRounds(source, 1, 5));
  EXPECT_FALSE(MillerRabinRounds(source, 4, 5));
}

}  // namespace
