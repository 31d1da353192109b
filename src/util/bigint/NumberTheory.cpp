/*
 * Computes gcds, modular products, powers and inverses, Jacobi symbols, Lucas values and integer
 * square roots on CBigInteger. PowModOdd and LucasSequenceV convert their operands to Montgomery
 * form, loop over the exponent bits and convert back once at the end; the other routines use plain
 * division, shifts and subtraction. ModInverse brings its value into range, hands odd moduli to
 * InverseModOdd and reduces an even modulus to an inverse modulo the odd value. The inverse
 * routines return 0 when no inverse exists.
 */
#include "util/bigint/NumberTheory.h"

#include <stdexcept>

#include "util/bigint/MontgomeryContext.h"
#include "util/bigint/WordArray.h"

namespace {

void RefuseNegativeExponent(const CBigInteger& e) {
  if (e.IsNegative()) throw std::invalid_argument("negative exponent");
}

void RequireOddModulus(const CBigInteger& n) {
  if (!n.IsPositive() || n.IsEven()) throw std::invalid_argument("modulus must be positive and odd");
}

// Inverse of a modulo an odd m > 1, 0 <= a < m: the binary almost-inverse gives
// a^-1 * 2^k mod m, then k halvings modulo m remove the power of two.
CBigInteger InverseModOdd(const CBigInteger& a, const CBigInteger& m) {
  // The loop keeps a*r = -u*2^k and a*s = v*2^k modulo m, and each branch halves u or v while k
  // grows by one. For a = 3, m = 7 it ends with u = 1, r = 4, k = 4; x = 3 then halves through 5,
  // 6, 3 to 5, and 3 * 5 = 15 is 1 mod 7.
  CBigInteger u = m;
  CBigInteger v = a;
  CBigInteger r = 0;
  CBigInteger s = 1;
  uint32_t k = 0;
  while (v.IsPositive()) {
    if (u.IsEven()) {
      u >>= 1;
      s <<= 1;
    } else if (v.IsEven()) {
      v >>= 1;
      r <<= 1;
    } else if (u > v) {
      u -= v;
      u >>= 1;
      r += s;
      s <<= 1;
    } else {
      v -= u;
      v >>= 1;
      s += r;
      r <<= 1;
    }
    ++k;
  }
  if (u != 1) return 0;  // gcd(a, m) is not 1
  if (r >= m) r -= m;
  CBigInteger x = m - r;
  for (uint32_t i = 0; i < k; ++i) {
    // Adding the odd m makes an odd x even without changing it modulo m, so the shift is exact and
    // x stays below m.
    if (!x.IsEven()) x += m;
    x >>= 1;
  }
  return x;
}

}  // namespace

CBigInteger GreatestCommonDivisor(const CBigInteger& a, const CBigInteger& b) {
  CBigInteger g0 = b;
  CBigInteger g1 = a;
  while (!g1.IsZero()) {
    CBigInteger g2 = g0 % g1;
    g0.Swap(g1);
    g1.Swap(g2);
  }
  return g0.Magnitude();
}

CBigInteger MulMod(const CBigInteger& x, const CBigInteger& y, const CBigInteger& m) { return (x * y) % m; }

CBigInteger PowMod(const CBigInteger& x, const CBigInteger& e, const CBigInteger& m) {
  RefuseNegativeExponent(e);
  const CBigInteger base = x % m;
  // The reduction matters for modulus 1, where the result is 0 and not 1.
  if (e.IsZero()) return CBigInteger(1) % m;
  CBigInteger r = base;
  // The leading bit is already covered by r = base. For e = 5 (binary 101) r goes from x to x^2,
  // then to x^4 * x.
  for (uint32_t i = e.BitLength() - 1; i-- > 0;) {
    r = MulMod(r, r, m);
    if (e.TestBit(i)) r = MulMod(r, base, m);
  }
  return r;
}

CBigInteger PowModOdd(const CBigInteger& x, const CBigInteger& e, const CBigInteger& m) {
  if (!m.IsPositive() || m.IsEven()) return PowMod(x, e, m);
  RefuseNegativeExponent(e);
  CMontgomeryContext context(m);
  const CBigInteger s = context.ToMontgomery(x);
  // This is R mod m, so an exponent of 0 skips the loop and converts back to 1 mod m.
  CBigInteger r = context.ToMontgomery(1);
  // Every bit of the exponent, however long it is against the modulus.
  for (uint32_t i = e.BitLength(); i-- > 0;) {
    r = context.SquareReduce(r);
    if (e.TestBit(i)) r = context.MulReduce(s, r);
  }
  return context.FromMontgomery(r);
}

int JacobiSymbol(const CBigInteger& a, const CBigInteger& b) {
  RequireOddModulus(b);
  CBigInteger x = a % b;
  CBigInteger y = b;
  int result = 1;
  while (!x.IsZero()) {
    const uint32_t twos = x.LowestSetBit();
    x >>= twos;
    const uint32_t y8 = y.BitField(0, 3);
    // A factor of 2 changes the sign only when y is 3 or 5 modulo 8, and pairs of twos cancel. The
    // next test is quadratic reciprocity: swapping two odd values flips the sign when both are 3
    // modulo 4.
    if (twos % 2 == 1 && (y8 == 3 || y8 == 5)) result = -result;
    if (x.BitField(0, 2) == 3 && y.BitField(0, 2) == 3) result = -result;
    x.Swap(y);
    x = x % y;
  }
  // y has become gcd(a, b); a common factor makes the symbol 0.
  return y == 1 ? result : 0;
}

CBigInteger LucasSequenceV(const CBigInteger& e, const CBigInteger& P, const CBigInteger& n) {
  RequireOddModulus(n);
  RefuseNegativeExponent(e);
  const uint32_t bits = e.BitLength();
  if (bits == 0) return CBigInteger(2) % n;
  // x, y hold V_j and V_j+1 in Montgomery form while j runs through the leading bits
  // of e: V_2j = V_j^2 - 2, V_2j+1 = V_j V_j+1 - P.
  CMontgomeryContext context(n);
  const CBigInteger p = context.ToMontgomery(P % n);
  const CBigInteger two = context.ToMontgomery(2);
  CBigInteger x = p;
  // SquareReduce returns a reference to the context's result, which SubMod also writes. Nesting
  // them works because SubMod copies both operands into its workspace before it stores anything.
  CBigInteger y = context.SubMod(context.SquareReduce(p), two);
  for (uint32_t i = bits - 1; i-- > 0;) {
    // The mixed product needs the old x and y, so it comes before the squaring in both branches.
    // For e = 5 the pair goes from (V_1, V_2) to (V_2, V_3) and then (V_5, V_6).
    if (e.TestBit(i)) {
      x = context.SubMod(context.MulReduce(x, y), p);
      y = context.SubMod(context.SquareReduce(y), two);
    } else {
      y = context.SubMod(context.MulReduce(x, y), p);
      x = context.SubMod(context.SquareReduce(x), two);
    }
  }
  return context.FromMontgomery(x);
}

void MulPowerOfTwoMod(uint32_t* r, const uint32_t* a, uint32_t k, const uint32_t* m, uint32_t n) {
  bigword::CopyWords(r, a, n);
  for (uint32_t i = 0; i < k; ++i) {
    const bool out = bigword::ShiftLeftBits(r, n, 1) != 0;
    // r was below m, so the doubled value is below 2m and one subtraction is enough. If a bit was
    // shifted out, the value exceeds m even when the remaining words compare lower, and the borrow
    // cancels that bit.
    if (out || bigword::CompareWords(r, m, n) >= 0) bigword::SubtractWords(r, r, m, n);
  }
}

// --- members of CBigInteger -----------------------------------------------------

CBigInteger CBigInteger::ModInverse(const CBigInteger& m) const {
  if (!m.IsPositive()) return 0;
  if (IsNegative() || *this >= m) return (*this % m).ModInverse(m);
  if (!m.IsEven()) return m == 1 ? CBigInteger(0) : InverseModOdd(*this, m);
  if (IsEven()) return 0;
  if (*this == 1) return 1;
  // a odd, m even: from u = m^-1 mod a, (m(a - u) + 1) / a is a^-1 mod m.
  const CBigInteger u = m.ModInverse(*this);
  if (u.IsZero()) return 0;
  // The division is exact. For a = 3, m = 8, u is 2 and (8 * (3 - 2) + 1) / 3 = 3, with 3 * 3 = 9
  // being 1 mod 8.
  return (m * (*this - u) + 1) / *this;
}

uint32_t CBigInteger::ModInverseOfWord(uint32_t w) const {
  uint32_t g0 = w;
  uint32_t g1 = RemainderByWord(w);
  uint32_t s0 = 0;
  uint32_t s1 = 1;
  // Two Euclid steps per pass avoid swapping. Modulo w, g1 equals s1 times this value and g0
  // equals minus s0 times it, which is why the second exit returns w - s0. For 3 modulo 7, s0
  // becomes 2, g0 becomes 1 and the result is 5.
  while (g1 != 0) {
    if (g1 == 1) return s1;
    s0 += (g0 / g1) * s1;
    g0 %= g1;
    if (g0 == 0) break;
    if (g0 == 1) return w - s0;
    s1 += (g1 / g0) * s0;
    g1 %= g0;
  }
  return 0;
}

CBigInteger CBigInteger::UnitInverse() const { return IsPlusOrMinusOne() ? *this : CBigInteger(0); }

CBigInteger CBigInteger::SquareRootFloor() const {
  if (!IsPositive()) return 0;
  // The start is a power of two not below the root, so Newton's steps fall until they reach the
  // floor and the first step that does not fall ends the loop. For 10 the values are 4, 3, 3.
  CBigInteger y = PowerOfTwo((BitLength() + 1) / 2);
  CBigInteger x;
  do {
    x = y;
    y = (x + *this / x) >> 1;
  } while (y < x);
  return x;
}

bool CBigInteger::IsPerfectSquare() const {
  const CBigInteger root = SquareRootFloor();
  return root * root == *this;
}
