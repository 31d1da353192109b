// Arithmetic against GMP on random operands of 1 to 300 words: lengths on both sides
// of every multiplication threshold (2, 4, 8 and the Karatsuba splits), equal and
// unequal, both signs.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "util/bigint/BigInteger.h"
#include "util/bigint/GmpOracle.h"

namespace {

using bigtest::Mpz;
using bigtest::RandomOperands;
using bigtest::SameValue;

// The lengths sit at and next to powers of two, such as 15, 16 and 17, and the nested loops pair
// each with each, so a one-word operand also meets a 300-word one.
const std::vector<uint32_t> kLengths = {1,  2,  3,  4,  5,   7,   8,   9,   15,  16,  17,  31, 32,
                                        33, 63, 64, 65, 127, 128, 129, 200, 255, 256, 257, 300};

// Euclidean quotient and remainder: 0 <= r < |d|.
void EuclideanExpected(const Mpz& a, const Mpz& d, Mpz& q, Mpz& r) {
  // mpz_mod ignores the sign of d and gives r >= 0, so a - r is an exact multiple of d, as
  // mpz_divexact requires. For a = -7, d = -2: r = 1, q = -8 / -2 = 4. d must not be zero, and r
  // must not be the same object as a, which is read again after r is written.
  mpz_mod(r, a, d);
  mpz_sub(q, a, r);
  mpz_divexact(q, q, d);
}

TEST(BigIntegerOracle, AddSubtractMultiplyAtEveryLengthPair) {
  RandomOperands random(36001);
  for (uint32_t la : kLengths) {
    for (uint32_t lb : kLengths) {
      const Mpz ma = random.Words(la, true);
      const Mpz mb = random.Words(lb, true);
      const CBigInteger a = ma.Big();
      const CBigInteger b = mb.Big();
      Mpz expected;
      mpz_add(expected, ma, mb);
      EXPECT_TRUE(SameValue(a + b, expected)) << la << " + " << lb;
      mpz_sub(expected, ma, mb);
      EXPECT_TRUE(SameValue(a - b, expected)) << la << " - " << lb;
      mpz_mul(expected, ma, mb);
      EXPECT_TRUE(SameValue(a * b, expected)) << la << " x " << lb;
    }
  }
}

TEST(BigIntegerOracle, SquaresAndCompoundOperators) {
  RandomOperands random(36002);
  for (uint32_t la : kLengths) {
    const Mpz ma = random.Words(la, true);
    CBigInteger a = ma.Big();
    Mpz expected;
    mpz_mul(expected, ma, ma);
    EXPECT_TRUE(SameValue(a * a, expected)) << la;
    // Here the destination is also both factors. expected still holds the square from above and is
    // doubled below along with a, so these steps depend on their order.
    a *= a;
    EXPECT_TRUE(SameValue(a, expected)) << la;
    a += a;
    mpz_add(expected, expected, expected);
    EXPECT_TRUE(SameValue(a, expected)) << la;
    const CBigInteger& same = a;  // through a reference, as a caller's alias would
    a -= same;
    EXPECT_TRUE(a.IsZero()) << la;
  }
}

TEST(BigIntegerOracle, EuclideanDivision) {
  RandomOperands random(36003);
  const auto check = [](const Mpz& ma, const Mpz& md, const char* what) {
    Mpz q, r;
    EuclideanExpected(ma, md, q, r);
    CBigInteger bigR, bigQ;
    // DivMod takes the remainder before the quotient, the reverse of EuclideanExpected.
    CBigInteger::DivMod(bigR, bigQ, ma.Big(), md.Big());
    EXPECT_TRUE(SameValue(bigQ, q)) << what << ' ' << ma.Hex() << " / " << md.Hex();
    EXPECT_TRUE(SameValue(bigR, r)) << what << ' ' << ma.Hex() << " / " << md.Hex();
  };
  for (uint32_t la : kLengths) {
    for (uint32_t ld : kLengths) {
      // a longer than d mostly, but also shorter (quotient 0 or -1)
      check(random.Words(la, true), random.Words(ld, true), "random");
    }
  }
  // Dividends and divisors whose top words make the quotient estimate too large (the
  // multiply-subtract goes negative and the divisor is added back).
  const std::vector<std::pair<const char*, const char*>> corrections = {
      {"7fffffff800000000000000000000000", "800000000000000000000001"},
      {"800000000000000000000000fffffffe00000000", "80000000000000000000000000000000ffffffff"},
      {"7fffffffffffffff0000000000000000", "ffffffff0000000000000001"},
      {"ffffffffffffffffffffffffffffffff", "ffffffffffffffff"},
      {"100000000000000000000000000000000", "100000001"},
  };
  for (const auto& [a, d] : corrections) {
    Mpz ma, md;
    mpz_set_str(ma, a, 16);
    mpz_set_str(md, d, 16);
    check(ma, md, "correction");
    // Negating the dividend changes both results when the remainder is not zero: 7 / 3 gives 2 and
    // 1, -7 / 3 gives -3 and 2.
    mpz_neg(ma, ma);
    check(ma, md, "correction");
  }
}

TEST(BigIntegerOracle, WordDivisionAndShifts) {
  RandomOperands random(36004);
  const std::vector<uint32_t> divisors = {1,       2,      3,       5,           6,           7,          8,
                                          0x10000, 0xFFFF, 0x10001, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFBu};
  // The longest operand has 300 * 32 = 9600 bits, so a right shift by 9700 must leave 0 for each
  // length.
  const std::vector<uint32_t> shifts = {0, 1, 5, 31, 32, 33, 63, 64, 65, 100, 1000, 9700};
  for (uint32_t la : kLengths) {
    const Mpz ma = random.Words(la, true);
    const CBigInteger a = ma.Big();
    for (uint32_t w : divisors) {
      Mpz q, r;
      // For a positive divisor, flooring is the same as the Euclidean rule: -7 / 3 gives -3 and 2.
      mpz_fdiv_qr_ui(q, r, ma, w);
      uint32_t wordR = 0;
      CBigInteger bigQ;
      CBigInteger::DivModByWord(wordR, bigQ, a, w);
      EXPECT_TRUE(SameValue(bigQ, q)) << la << " / " << w;
      EXPECT_EQ(wordR, mpz_get_ui(r)) << la << " / " << w;
      EXPECT_EQ(a.RemainderByWord(w), mpz_get_ui(r)) << la << " % " << w;
    }
    for (uint32_t n : shifts) {
      Mpz expected;
      mpz_mul_2exp(expected, ma, n);
      EXPECT_TRUE(SameValue(a << n, expected)) << la << " << " << n;
      mpz_tdiv_q_2exp(expected, ma, n);
      EXPECT_TRUE(SameValue(a >> n, expected)) << la << " >> " << n;
      Mpz q, r;
      // Unlike >>, which truncates, DivModByPowerOfTwo rounds down to keep the remainder
      // non-negative: for -5 and n = 1, >> gives -2, while the quotient here is -3 with remainder
      // 1.
      mpz_fdiv_q_2exp(q, ma, n);
      mpz_fdiv_r_2exp(r, ma, n);
      CBigInteger bigR, bigQ;
      CBigInteger::DivModByPowerOfTwo(bigR, bigQ, a, n);
      EXPECT_TRUE(SameValue(bigQ, q)) << la << " / 2^" << n;
      EXPECT_TRUE(SameValue(bigR, r)) << la << " % 2^" << n;
    }
    EXPECT_EQ(a.IsDivisibleBy3(), mpz_divisible_ui_p(ma, 3) != 0) << la;
    // mpz_sizeinbase ignores the sign and is exact for base 2, but returns 1 for zero where
    // BitLength returns 0; the two agree here because Words yields non-zero values.
    EXPECT_EQ(a.BitLength(), mpz_sizeinbase(ma, 2)) << la;
  }
}

}  // namespace
