/*
 * Pins down CBigInteger's behaviour with hand-picked values whose results can be worked out on
 * paper, from storage sizes and text input to bit access, comparison and division. Many expected
 * values are built from PowerOfTwo and negation, so a fault in those two shows up in several tests
 * at once. Two rules recur: storage is sized in classes of words, and a zero result carries no
 * sign. The division sweep derives its reference from native int32_t arithmetic, while GMP serves
 * for hexadecimal output.
 */
#include "util/bigint/BigInteger.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/bigint/GmpOracle.h"
#include "util/bigint/WordArray.h"

namespace {

TEST(BigIntegerStorage, SizeClassesAreTwoFourEightOrPowersOfTwo) {
  const std::vector<std::pair<uint64_t, uint32_t>> cases = {{0, 2},   {1, 2},   {2, 2},    {3, 4},       {4, 4},
                                                            {5, 8},   {8, 8},   {9, 16},   {16, 16},     {17, 32},
                                                            {33, 64}, {64, 64}, {65, 128}, {1000, 1024}, {1024, 1024}};
  for (const auto& [words, size] : cases) EXPECT_EQ(bigword::SizeClass(words), size) << words;
  EXPECT_THROW(bigword::SizeClass(uint64_t{1} << 31), std::length_error);
}

TEST(BigIntegerStorage, ConstructorsAndCopiesTakeTheSizeClassOfTheirWords) {
  EXPECT_EQ(CBigInteger().AllocatedWords(), 2u);
  EXPECT_EQ(CBigInteger(7u, 9).AllocatedWords(), 16u);
  // Bit 63 still fits two words, while bit 64 needs a third and so the class of 4. The
  // three-argument constructor takes sign, high word, low word, which makes (0, 1, 0) equal to
  // 2^32 and its square 2^64.
  EXPECT_EQ(CBigInteger::PowerOfTwo(63).AllocatedWords(), 2u);
  EXPECT_EQ(CBigInteger::PowerOfTwo(64).AllocatedWords(), 4u);
  EXPECT_EQ(CBigInteger::PowerOfTwo(64), CBigInteger(0, 1, 0) * CBigInteger(0, 1, 0));

  CBigInteger wide(5u, 100);  // 128 words, one significant
  const CBigInteger copy(wide);
  EXPECT_EQ(copy.AllocatedWords(), 2u);
  EXPECT_EQ(copy, 5);
  CBigInteger assigned = CBigInteger::PowerOfTwo(200);
  // 2^200 needs 7 words and so starts in a class of 8; assignment shrinks it to fit the one
  // significant word of wide, not wide's 128.
  assigned = wide;
  EXPECT_EQ(assigned.AllocatedWords(), 2u);
  const CBigInteger& same = assigned;  // self-assignment through a reference
  assigned = same;
  EXPECT_EQ(assigned, 5);

  EXPECT_EQ(CBigInteger(1, 0, 7), -7);
  EXPECT_FALSE(CBigInteger(1, 0, 0).IsNegative()) << "zero is never negative";
}

TEST(BigIntegerStorage, IncrementAndDecrementAcrossZeroAndStorage) {
  // 2^64 - 1 fills both words, so the carry out of the top needs a third word and the storage
  // grows to 4.
  CBigInteger top(0, 0xFFFFFFFFu, 0xFFFFFFFFu);
  ++top;
  EXPECT_EQ(top.AllocatedWords(), 4u);
  EXPECT_EQ(top, CBigInteger::PowerOfTwo(64));

  CBigInteger zero;
  --zero;
  EXPECT_EQ(zero, -1);
  ++zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_FALSE(zero.IsNegative());

  CBigInteger minusTop(1, 0xFFFFFFFFu, 0xFFFFFFFFu);
  --minusTop;
  EXPECT_EQ(minusTop, -CBigInteger::PowerOfTwo(64));
  CBigInteger five = 5;
  EXPECT_EQ(five--, 5);
  EXPECT_EQ(five++, 4);
  EXPECT_EQ(five, 5);
}

TEST(BigIntegerStorage, SwapExchangesValuesAndSizes) {
  // 40 words round up to 64. That size must travel with the 9: a copy would have shrunk it to 2
  // words.
  CBigInteger a(9u, 40);
  CBigInteger b = -CBigInteger::PowerOfTwo(100);
  a.Swap(b);
  EXPECT_EQ(a, -CBigInteger::PowerOfTwo(100));
  EXPECT_EQ(a.AllocatedWords(), 4u);
  EXPECT_EQ(b, 9);
  EXPECT_EQ(b.AllocatedWords(), 64u);
}

TEST(BigIntegerStorage, FromWordsKeepsWordOrderAndCanSwapBytes) {
  // The least significant word comes first, so the second word supplies the leading digits, and
  // the two zero words are dropped from the storage.
  const uint32_t words[] = {0x11223344u, 0xAABBCCDDu, 0, 0};
  CBigInteger v;
  v.FromWords(words, 4, false, 0);
  EXPECT_EQ(v, CBigInteger("AABBCCDD11223344"));
  EXPECT_EQ(v.AllocatedWords(), 2u);
  v.FromWords(words, 2, true, 1);
  EXPECT_EQ(v, CBigInteger("-DDCCBBAA44332211"));
  // With its own storage as the source, neither the byte-swap flag nor the sign argument 0 takes
  // effect.
  v.FromWords(v.Words(), v.AllocatedWords(), true, 0);
  EXPECT_EQ(v, CBigInteger("-DDCCBBAA44332211")) << "its own storage is left alone";
}

TEST(BigIntegerText, ReadsHexadecimalSkippingOtherCharacters) {
  // A minus counts at the start but is skipped after another character, so x-1 reads as 1. In 0x1F
  // the 0 is an ordinary leading digit and the x is skipped.
  const std::vector<std::pair<std::string, int32_t>> cases = {{"0x1F", 31},  {"1f", 31}, {"1 F", 31},
                                                              {"-ff", -255}, {"", 0},    {"10", 16},
                                                              {"-0", 0},     {"x-1", 1}, {"7fffffff", 0x7FFFFFFF}};
  for (const auto& [text, value] : cases) {
    const CBigInteger v(text);
    EXPECT_EQ(v, value) << '"' << text << '"';
    EXPECT_EQ(v.IsNegative(), value < 0) << '"' << text << '"';
  }
  const std::string long_ = "-123456789abcdef0fedcba9876543210aa";
  EXPECT_EQ(bigtest::Hex(CBigInteger(long_)), long_);
}

TEST(BigIntegerConversion, ToLongIsMinusOneOutsideTheSignedRange) {
  struct Case {
    CBigInteger value;
    bool fits;
    int32_t asLong;
  };
  // -1 is both a real result and the out-of-range answer, so callers need FitsInLong to tell them
  // apart. The range is lopsided: -2^31 fits, 2^31 does not.
  const std::vector<Case> cases = {
      {CBigInteger::PowerOfTwo(31), false, -1},
      {-CBigInteger::PowerOfTwo(31), true, INT32_MIN},
      {CBigInteger::PowerOfTwo(31) - 1, true, INT32_MAX},
      {-CBigInteger::PowerOfTwo(31) - 1, false, -1},
      {CBigInteger::PowerOfTwo(32), false, -1},
      {-1, true, -1},
      {0, true, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.FitsInLong(), c.fits) << bigtest::Hex(c.value);
    EXPECT_EQ(c.value.ToLong(), c.asLong) << bigtest::Hex(c.value);
  }
}

TEST(BigIntegerBits, LengthsAndBitAccess) {
  const CBigInteger v("1 00000000 00008001");
  EXPECT_EQ(v.WordLength(), 3u);
  EXPECT_EQ(v.ByteLength(), 9u);
  EXPECT_EQ(v.BitLength(), 65u);
  EXPECT_EQ(CBigInteger().BitLength(), 0u);
  EXPECT_EQ(CBigInteger().ByteLength(), 0u);
  EXPECT_TRUE(v.TestBit(64));
  EXPECT_TRUE(v.TestBit(15));
  EXPECT_FALSE(v.TestBit(63));
  EXPECT_FALSE(v.TestBit(5000)) << "beyond the storage";
  EXPECT_EQ(v.ByteAt(0), 0x01);
  EXPECT_EQ(v.ByteAt(1), 0x80);
  EXPECT_EQ(v.ByteAt(8), 0x01);
  EXPECT_EQ(v.ByteAt(400), 0);
  // Takes bits 60 to 67; bit 64 lands at position 4, hence 0x10.
  EXPECT_EQ(v.BitField(60, 8), 0x10u) << "across a word boundary";
  EXPECT_EQ(v.BitField(0, 32), 0x8001u);
  EXPECT_EQ(v.BitField(15, 3), 1u);
  EXPECT_EQ(v.LowestSetBit(), 0u);
  EXPECT_EQ(CBigInteger::PowerOfTwo(77).LowestSetBit(), 77u);

  CBigInteger w = 1;
  w.AssignBit(100, true);
  EXPECT_EQ(w.AllocatedWords(), 4u);
  EXPECT_EQ(w, CBigInteger::PowerOfTwo(100) + 1);
  w.AssignBit(3000, false);
  EXPECT_EQ(w.AllocatedWords(), 4u) << "clearing beyond the storage changes nothing";
  CBigInteger minusOne = -1;
  minusOne.AssignBit(0, false);
  EXPECT_TRUE(minusOne.IsZero()) << "a negative value cleared to 0 is plain 0";
}

TEST(BigIntegerBits, Predicates) {
  EXPECT_FALSE(CBigInteger(2).IsDivisibleBy3());
  for (int v : {3, 6, 0, -9, 0x30000}) EXPECT_TRUE(CBigInteger(v).IsDivisibleBy3()) << v;
  // 2 is -1 modulo 3, so even powers of two leave 1 and odd ones leave 2: 2^640 - 1 is divisible,
  // 2^641 is not.
  EXPECT_TRUE((CBigInteger::PowerOfTwo(640) - 1).IsDivisibleBy3());
  EXPECT_FALSE(CBigInteger::PowerOfTwo(641).IsDivisibleBy3());
  EXPECT_TRUE(CBigInteger(1).IsPlusOrMinusOne());
  EXPECT_TRUE(CBigInteger(-1).IsPlusOrMinusOne());
  // 2^32 + 1 has a low word of 1, so looking at that word alone would give the wrong answer.
  EXPECT_FALSE(CBigInteger(0, 1, 1).IsPlusOrMinusOne());
  EXPECT_TRUE(CBigInteger().IsZero());
  EXPECT_FALSE(CBigInteger().IsPositive());
  EXPECT_TRUE(CBigInteger(-4).IsEven());
  EXPECT_FALSE(CBigInteger(-4).IsPositive());
}

TEST(BigIntegerCompare, SignsThenMagnitudes) {
  // The list must stay strictly ascending, because the expected result is taken from the indices
  // alone. Among negatives the larger magnitude comes first.
  const std::vector<CBigInteger> ascending = {
      -CBigInteger::PowerOfTwo(64), -CBigInteger::PowerOfTwo(32), -2, -1, 0, 1, 2, CBigInteger::PowerOfTwo(32),
      CBigInteger(0, 1, 1),         CBigInteger::PowerOfTwo(64)};
  for (size_t i = 0; i < ascending.size(); ++i) {
    for (size_t j = 0; j < ascending.size(); ++j) {
      const int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(ascending[i].CompareTo(ascending[j]), expected) << i << " vs " << j;
      EXPECT_EQ(ascending[i] < ascending[j], i < j);
      EXPECT_EQ(ascending[i] >= ascending[j], i >= j);
    }
  }
  EXPECT_EQ(CBigInteger(-5).CompareMagnitude(4), 1);
  EXPECT_EQ(CBigInteger(9u, 64).CompareMagnitude(9), 0) << "storage size does not count";
}

TEST(BigIntegerArithmetic, ShiftsTruncateTowardZero) {
  // The result is that of shifting the magnitude and keeping the sign: 5 >> 1 is 2, so -2, where
  // rounding down would give -3.
  EXPECT_EQ(CBigInteger(-5) >> 1, -2);
  const CBigInteger minusOne = CBigInteger(-1) >> 1;
  EXPECT_TRUE(minusOne.IsZero());
  EXPECT_FALSE(minusOne.IsNegative());
  EXPECT_EQ(CBigInteger(-3) << 33, -(CBigInteger(3) * CBigInteger::PowerOfTwo(33)));
  EXPECT_EQ(CBigInteger(0) << 1000, 0);
  EXPECT_EQ(CBigInteger::PowerOfTwo(1000) >> 999, 2);
  EXPECT_EQ(CBigInteger::PowerOfTwo(1000) >> 5000, 0);
}

TEST(BigIntegerArithmetic, ZeroResultsAreNotNegative) {
  for (const CBigInteger& zero : {CBigInteger(-3) * 0, CBigInteger(0) * -3, CBigInteger(-3) + 3, CBigInteger(-3) - -3,
                                  -CBigInteger(0), CBigInteger(-4) % 2}) {
    EXPECT_TRUE(zero.IsZero());
    EXPECT_FALSE(zero.IsNegative());
  }
  EXPECT_EQ(CBigInteger(-5).Magnitude(), 5);
}

// Every division form gives the same quotient and remainder: 0 <= r < |d|,
// a = q*d + r, for negative dividends and power-of-two divisors alike.
TEST(BigIntegerDivision, EveryFormFollowsTheEuclideanRule) {
  for (int32_t a = -40; a <= 40; ++a) {
    for (int32_t d : {1, 2, 3, 4, 5, 7, 8, 16, -1, -2, -3, -4, -8}) {
      const int32_t absD = d < 0 ? -d : d;
      // C++ gives % the sign of the dividend, so a negative r is lifted by |d|. Then a - r divides
      // exactly: for -7 / -2, r goes from -1 to 1 and q is -8 / -2 = 4.
      int32_t r = a % absD;
      if (r < 0) r += absD;
      const int32_t q = (a - r) / d;
      const std::string where = std::to_string(a) + " / " + std::to_string(d);

      CBigInteger bigR, bigQ;
      CBigInteger::DivMod(bigR, bigQ, a, d);
      EXPECT_EQ(bigQ, q) << where;
      EXPECT_EQ(bigR, r) << where;
      EXPECT_EQ(CBigInteger(a) / d, q) << where;
      EXPECT_EQ(CBigInteger(a) % d, r) << where;
      if (d < 0) continue;
      // 99 is larger than any remainder here (the largest divisor is 16), so a call that left
      // wordR alone would fail.
      uint32_t wordR = 99;
      CBigInteger::DivModByWord(wordR, bigQ, a, static_cast<uint32_t>(d));
      EXPECT_EQ(bigQ, q) << where;
      EXPECT_EQ(wordR, static_cast<uint32_t>(r)) << where;
      EXPECT_EQ(CBigInteger(a).RemainderByWord(static_cast<uint32_t>(d)), static_cast<uint32_t>(r)) << where;
      // Holds for 1, 2, 4, 8 and 16; countr_zero then turns the divisor into its exponent, 8 into
      // 3.
      if ((d & (d - 1)) == 0) {
        CBigInteger::DivModByPowerOfTwo(bigR, bigQ, a,
                                        static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(d))));
        EXPECT_EQ(bigQ, q) << where;
        EXPECT_EQ(bigR, r) << where;
      }
    }
  }
}

TEST(BigIntegerDivision, ResultsMayAliasTheOperands) {
  CBigInteger a = -100;
  CBigInteger d = 7;
  // The outputs are the operands themselves, so DivMod must not lose either input by writing a
  // result too early. The check: 7 * -15 + 5 = -100.
  CBigInteger::DivMod(a, d, a, d);  // remainder into a, quotient into d
  EXPECT_EQ(a, 5);
  EXPECT_EQ(d, -15);
}

TEST(BigIntegerDivision, ZeroDivisorIsRefused) {
  CBigInteger r, q;
  uint32_t word = 0;
  EXPECT_THROW(CBigInteger::DivMod(r, q, 5, 0), std::domain_error);
  EXPECT_THROW(CBigInteger(5) / 0, std::domain_error);
  EXPECT_THROW(CBigInteger(5) % 0, std::domain_error);
  EXPECT_THROW(CBigInteger::DivModByWord(word, q, 5, 0), std::domain_error);
  EXPECT_THROW(CBigInteger(5).RemainderByWord(0), std::domain_error);
}

}  // namespace
