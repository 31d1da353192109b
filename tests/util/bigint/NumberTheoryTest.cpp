/*
 * Checks the modular arithmetic built on CBigInteger, first against small hand-worked tables and
 * then against GMP on random operands. In the random tests the operands are drawn as Mpz values
 * and converted with Big(), so GMP and the code under test work from the same numbers. The fixed
 * seeds keep the draws repeatable. Where GMP leaves a result undefined, the expected value is set
 * to the convention used here: 0 for an inverse that does not exist.
 */
#include "util/bigint/NumberTheory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "util/bigint/GmpOracle.h"
#include "util/bigint/MontgomeryContext.h"
#include "util/bigint/WordArray.h"

namespace {

using bigtest::Mpz;
using bigtest::RandomOperands;
using bigtest::SameValue;

TEST(NumberTheory, SmallCases) {
  struct Inverse {
    int32_t a, m, inverse;
  };
  // An inverse of 0 means there is none: 2 and 4 share a factor, and moduli of 1, 0 or below are
  // answered the same way instead of throwing. A negative value is reduced first: -3 is 4 modulo
  // 7, and 4 * 2 = 8 leaves 1.
  for (const Inverse& c : std::vector<Inverse>{{3, 7, 5},
                                               {2, 4, 0},
                                               {3, 8, 3},
                                               {-3, 7, 2},
                                               {10, 7, 5},
                                               {1, 6, 1},
                                               {0, 5, 0},
                                               {4, 1, 0},
                                               {5, 0, 0},
                                               {5, -7, 0},
                                               {7, 12, 7},
                                               {5, 12, 5},
                                               {3, 9, 0}}) {
    EXPECT_EQ(CBigInteger(c.a).ModInverse(c.m), c.inverse) << c.a << " mod " << c.m;
  }
  EXPECT_EQ(CBigInteger(3).ModInverseOfWord(7), 5u);
  EXPECT_EQ(CBigInteger(2).ModInverseOfWord(4), 0u);
  EXPECT_EQ(CBigInteger(-3).ModInverseOfWord(7), 2u);
  EXPECT_EQ(CBigInteger(0, 1, 0).ModInverseOfWord(32719), CBigInteger(0, 1, 0).ModInverse(32719).ToLong());

  struct Power {
    int32_t x, e, m, result;
  };
  // Anything is 0 modulo 1, which overrides x^0 = 1. -2 cubed is -8, which is 6 modulo 7.
  // PowModOdd also has to accept the even modulus 4.
  for (const Power& c : std::vector<Power>{
           {5, 0, 7, 1}, {5, 1, 3, 2}, {4, 13, 497, 445}, {-2, 3, 7, 6}, {5, 0, 1, 0}, {123, 45, 1, 0}, {9, 1, 4, 1}}) {
    EXPECT_EQ(PowMod(c.x, c.e, c.m), c.result) << c.x << '^' << c.e << " mod " << c.m;
    EXPECT_EQ(PowModOdd(c.x, c.e, c.m), c.result) << c.x << '^' << c.e << " mod " << c.m;
  }

  EXPECT_EQ(CBigInteger(24).SquareRootFloor(), 4);
  EXPECT_EQ(CBigInteger(25).SquareRootFloor(), 5);
  EXPECT_EQ(CBigInteger(-4).SquareRootFloor(), 0);
  EXPECT_EQ(CBigInteger(1).SquareRootFloor(), 1);
  EXPECT_TRUE(CBigInteger(0).IsPerfectSquare());
  EXPECT_TRUE(CBigInteger(49).IsPerfectSquare());
  EXPECT_FALSE(CBigInteger(48).IsPerfectSquare());
  EXPECT_FALSE(CBigInteger(-4).IsPerfectSquare());

  EXPECT_EQ(JacobiSymbol(2, 7), 1);
  EXPECT_EQ(JacobiSymbol(3, 7), -1);
  EXPECT_EQ(JacobiSymbol(7, 21), 0);
  EXPECT_EQ(JacobiSymbol(0, 1), 1);

  EXPECT_EQ(GreatestCommonDivisor(12, 18), 6);
  EXPECT_EQ(GreatestCommonDivisor(-4, 0), 4);
  EXPECT_EQ(GreatestCommonDivisor(0, 0), 0);
  EXPECT_EQ(CBigInteger(-1).UnitInverse(), -1);
  EXPECT_EQ(CBigInteger(2).UnitInverse(), 0);
}

TEST(NumberTheory, RequirementsAreEnforced) {
  // The modulus must be odd and positive: Montgomery reduction divides by a power of two, which
  // has an inverse only for an odd modulus.
  EXPECT_THROW(CMontgomeryContext(CBigInteger(10)), std::invalid_argument);
  EXPECT_THROW(CMontgomeryContext(CBigInteger(0)), std::invalid_argument);
  EXPECT_THROW(CMontgomeryContext(CBigInteger(-7)), std::invalid_argument);
  EXPECT_THROW(JacobiSymbol(3, 8), std::invalid_argument);
  EXPECT_THROW(JacobiSymbol(3, -7), std::invalid_argument);
  EXPECT_THROW(LucasSequenceV(5, 3, 10), std::invalid_argument);
  EXPECT_THROW(PowMod(2, -1, 7), std::invalid_argument);
  EXPECT_THROW(PowModOdd(2, -1, 7), std::invalid_argument);
  EXPECT_THROW(PowMod(2, 5, 0), std::domain_error);
  EXPECT_THROW(PowModOdd(2, 5, 0), std::domain_error);
  // A zero modulus throws here, while ModInverse in the table above answers 0 for it.
  EXPECT_THROW(CBigInteger(3).ModInverseOfWord(0), std::domain_error);
}

// Random odd moduli of 1 to 33 words, bases of any sign and size, exponents up to
// three times as long as the modulus; even moduli take the classical path.
TEST(NumberTheoryOracle, PowersAgreeWithGmp) {
  RandomOperands random(36101);
  const std::vector<uint32_t> lengths = {1, 2, 3, 4, 5, 8, 9, 16, 17, 32, 33};
  for (uint32_t lm : lengths) {
    for (int round = 0; round < 4; ++round) {
      Mpz m = random.Words(lm);
      const bool even = round == 3;
      if (even) mpz_clrbit(m, 0);
      else mpz_setbit(m, 0);
      // Below(n) yields 0 to n - 1, so the base has 1 to lm + 2 words and can exceed the modulus.
      const Mpz x = random.Words(static_cast<uint32_t>(1 + random.Below(lm + 2)), true);
      const Mpz e = random.Words(static_cast<uint32_t>(1 + random.Below(3 * lm)));
      Mpz expected;
      mpz_powm(expected, x, e, m);
      const CBigInteger bx = x.Big(), be = e.Big(), bm = m.Big();
      EXPECT_TRUE(SameValue(PowModOdd(bx, be, bm), expected)) << lm << " words, round " << round;
      if (lm <= 9) { EXPECT_TRUE(SameValue(PowMod(bx, be, bm), expected)) << lm << " words, round " << round; }
    }
  }
}

TEST(NumberTheoryOracle, MontgomeryOperationsAgreeWithGmp) {
  RandomOperands random(36102);
  for (uint32_t lm : {1u, 3u, 8u, 17u, 40u}) {
    Mpz m = random.Words(lm);
    mpz_setbit(m, 0);
    CMontgomeryContext context(m.Big());
    // R follows from the size class, not the word count: 17 words use k = 32, so R = 2^1024. A
    // change to the size classes changes the expected values here with it.
    const uint32_t k = bigword::SizeClass(lm);
    Mpz r;  // R = 2^(32k) mod m and its inverse
    mpz_setbit(r, 32 * k);
    Mpz rInverse;
    // The inverse exists because m is odd; the checks below multiply by it where the context
    // divides by R.
    ASSERT_NE(mpz_invert(rInverse, r, m), 0);
    Mpz a = random.Words(lm), b = random.Words(lm);
    mpz_mod(a, a, m);
    mpz_mod(b, b, m);
    Mpz expected;
    mpz_mul(expected, a, r);
    mpz_mod(expected, expected, m);
    EXPECT_TRUE(SameValue(context.ToMontgomery(a.Big()), expected)) << lm;
    mpz_mul(expected, a, b);
    mpz_mul(expected, expected, rInverse);
    mpz_mod(expected, expected, m);
    EXPECT_TRUE(SameValue(context.MulReduce(a.Big(), b.Big()), expected)) << lm;
    mpz_mul(expected, a, a);
    mpz_mul(expected, expected, rInverse);
    mpz_mod(expected, expected, m);
    EXPECT_TRUE(SameValue(context.SquareReduce(a.Big()), expected)) << lm;
    mpz_mul(expected, a, rInverse);
    mpz_mod(expected, expected, m);
    EXPECT_TRUE(SameValue(context.FromMontgomery(a.Big()), expected)) << lm;
    mpz_sub(expected, a, b);
    mpz_mod(expected, expected, m);
    EXPECT_TRUE(SameValue(context.SubMod(a.Big(), b.Big()), expected)) << lm;
    // operands outside 0..m-1 are reduced first
    Mpz big = random.Words(3 * lm, true);
    mpz_mul(expected, big, rInverse);
    mpz_mod(expected, expected, m);
    EXPECT_TRUE(SameValue(context.FromMontgomery(big.Big()), expected)) << lm;
  }
}

TEST(NumberTheoryOracle, InversesGcdJacobiAndRootsAgreeWithGmp) {
  RandomOperands random(36103);
  for (int round = 0; round < 300; ++round) {
    const uint32_t lm = static_cast<uint32_t>(1 + random.Below(12));
    Mpz m = random.Words(lm);
    const Mpz a = random.Words(static_cast<uint32_t>(1 + random.Below(lm + 1)), true);
    // bm keeps m as drawn. m gets its low bit set further down, which is why the later checks call
    // m.Big() again.
    const CBigInteger ba = a.Big(), bm = m.Big();

    Mpz expected;
    // mpz_invert returns 0 and leaves the output undefined when there is no inverse, so the
    // expected value is set by hand; modulus 1 is also answered with 0.
    if (mpz_invert(expected, a, m) == 0) mpz_set_ui(expected, 0);
    if (mpz_cmp_ui(m.get(), 1) == 0) mpz_set_ui(expected, 0);
    EXPECT_TRUE(SameValue(ba.ModInverse(bm), expected)) << a.Hex() << " mod " << m.Hex();

    mpz_gcd(expected, a, m);
    EXPECT_TRUE(SameValue(GreatestCommonDivisor(ba, bm), expected));

    mpz_setbit(m, 0);
    EXPECT_EQ(JacobiSymbol(ba, m.Big()), mpz_jacobi(a, m)) << a.Hex() << " / " << m.Hex();

    mpz_sqrt(expected, m);
    EXPECT_TRUE(SameValue(m.Big().SquareRootFloor(), expected));
    mpz_mul(expected, expected, expected);
    EXPECT_TRUE(expected.Big().IsPerfectSquare());
    EXPECT_EQ(m.Big().IsPerfectSquare(), mpz_perfect_square_p(m) != 0);

    const uint32_t w = random.Words(1).Big().Words()[0];
    const Mpz mw(static_cast<long>(w));
    // The w > 1 test runs first so that modulus 1 counts as having no inverse, and expected is
    // read only if exists is true.
    const bool exists = w > 1 && mpz_invert(expected, a, mw) != 0;
    EXPECT_EQ(ba.ModInverseOfWord(w), exists ? mpz_get_ui(expected.get()) : 0u) << a.Hex() << " mod " << w;
  }
}

// V_e(P, 1) against the recurrence V_k+1 = P V_k - V_k-1 worked out step by step.
TEST(NumberTheoryOracle, LucasSequenceFollowsTheRecurrence) {
  RandomOperands random(36104);
  for (uint32_t ln : {1u, 2u, 5u, 9u}) {
    Mpz n = random.Words(ln);
    mpz_setbit(n, 0);
    const Mpz p = random.Words(ln + 1);
    // V_0 = 2 and V_1 = P start the recurrence; for P = 3 it runs 2, 3, 7, 18 before reduction.
    // Each pass compares V_e before stepping on. P is a word longer than n, so LucasSequenceV is
    // handed an unreduced P.
    Mpz previous(2), current;
    mpz_mod(current, p, n);
    for (int32_t e = 1; e <= 300; ++e) {
      EXPECT_TRUE(SameValue(LucasSequenceV(e, p.Big(), n.Big()), current)) << "V_" << e << " mod " << n.Hex();
      Mpz next;
      mpz_mul(next, p, current);
      mpz_sub(next, next, previous);
      mpz_mod(next, next, n);
      previous = current;
      current = next;
    }
    // V_0 is 2, which becomes 0 when n is 1.
    EXPECT_EQ(LucasSequenceV(0, p.Big(), n.Big()), n.Big() == 1 ? 0 : 2);
  }
}

TEST(NumberTheoryOracle, MultiplyByPowerOfTwoModulo) {
  RandomOperands random(36105);
  for (uint32_t n : {2u, 4u, 8u}) {
    const Mpz m = random.Words(n);
    Mpz a = random.Words(n);
    mpz_mod(a, a, m);
    const CBigInteger bm = m.Big(), ba = a.Big();
    // At k = 1000 the product is far longer than the 8 * 32 = 256 bits of the largest array, so
    // the result array cannot hold it unreduced.
    for (uint32_t k : {0u, 1u, 31u, 32u, 100u, 1000u}) {
      std::vector<uint32_t> aw(n), mw(n), rw(n);
      // a may need fewer words than n, so the copy stops at its storage and the rest of aw stays
      // zero. m has exactly n words, and n is itself a size class, so n words can be read from it.
      std::copy_n(ba.Words(), std::min(n, ba.AllocatedWords()), aw.begin());
      std::copy_n(bm.Words(), n, mw.begin());
      MulPowerOfTwoMod(rw.data(), aw.data(), k, mw.data(), n);
      CBigInteger r;
      r.FromWords(rw.data(), n, false, 0);
      Mpz expected;
      mpz_mul_2exp(expected, a, k);
      mpz_mod(expected, expected, m);
      EXPECT_TRUE(SameValue(r, expected)) << n << " words, k = " << k;
    }
  }
}

}  // namespace
