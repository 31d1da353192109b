// Division of CBigInteger values. Every form follows one rule: the remainder lies in
// 0..|d|-1 and a = q*d + r (for a negative dividend the truncated quotient is moved
// one step down whenever the remainder is not zero).
#include <bit>
#include <stdexcept>
#include <utility>
#include <vector>

#include "util/bigint/BigInteger.h"
#include "util/bigint/WordArray.h"

using bigword::DWord;
using bigword::SizeClass;
using bigword::Word;

namespace {

// Called before any result is written, so a refused division leaves the caller's remainder and
// quotient unchanged.
void RefuseZero(bool zero) {
  if (zero) throw std::domain_error("division by zero");
}

// Long division of u[0..m) by v[0..n) (v[n-1] != 0, m >= n) in base 2^32: q receives
// m-n+1 words, r receives n words.
void DivideWords(const Word* u, uint32_t m, const Word* v, uint32_t n, Word* q, Word* r) {
  // The general method below reads the divisor's second-highest word, so a one-word divisor is
  // handled apart. The running rest stays below v[0], which keeps each quotient digit within one
  // word.
  if (n == 1) {
    DWord rest = 0;
    for (uint32_t i = m; i-- > 0;) {
      const DWord part = (rest << 32) | u[i];
      q[i] = static_cast<Word>(part / v[0]);
      rest = part % v[0];
    }
    r[0] = static_cast<Word>(rest);
    return;
  }
  // Normalise so that the divisor's top bit is set; the dividend gains a word.
  const uint32_t shift = static_cast<uint32_t>(std::countl_zero(v[n - 1]));
  // One buffer holds the m + 1 dividend words followed by the n divisor words; the inputs stay
  // unshifted.
  std::vector<Word> work(m + 1 + n);
  Word* un = work.data();
  Word* vn = work.data() + m + 1;
  bigword::CopyWords(vn, v, n);
  bigword::ShiftLeftBits(vn, n, shift);
  bigword::CopyWords(un, u, m);
  // The bits pushed out of the top become the extra dividend word. A divisor with top word 1 gives
  // a shift of 31.
  un[m] = bigword::ShiftLeftBits(un, m, shift);

  const DWord top = vn[n - 1];
  const DWord next = vn[n - 2];
  for (uint32_t j = m - n + 1; j-- > 0;) {
    // Estimate from the top two remainder words, corrected with the next one; the
    // estimate is then at most one too large.
    const DWord numerator = bigword::Join(un[j + n], un[j + n - 1]);
    DWord qhat = numerator / top;
    DWord rhat = numerator % top;
    // The first test short-circuits, so the product is formed only when qhat fits in 32 bits and
    // cannot overflow 64. Once rhat exceeds 32 bits the second test could no longer hold, and
    // shifting rhat would lose its top bits, so the loop ends.
    while (qhat > 0xFFFFFFFFull || qhat * next > ((rhat << 32) | un[j + n - 2])) {
      --qhat;
      rhat += top;
      if (rhat > 0xFFFFFFFFull) break;
    }
    // un[j..j+n] -= qhat * vn
    DWord carry = 0;
    Word borrow = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const DWord product = qhat * vn[i] + carry;
      carry = product >> 32;
      // The subtraction wraps in 64 bits when it goes below zero; bit 63 is then set and becomes
      // the borrow for the next word.
      const DWord d = static_cast<DWord>(un[i + j]) - static_cast<Word>(product) - borrow;
      un[i + j] = static_cast<Word>(d);
      borrow = static_cast<Word>(d >> 63);
    }
    const DWord d = static_cast<DWord>(un[j + n]) - carry - borrow;
    un[j + n] = static_cast<Word>(d);
    if ((d >> 63) != 0) {
      // One too large: add the divisor back.
      --qhat;
      // The carry out of this addition cancels the borrow left in the top word.
      un[j + n] += bigword::AddWords(un + j, un + j, vn, n);
    }
    q[j] = static_cast<Word>(qhat);
  }
  // What is left of the dividend is smaller than the shifted divisor, so it fits in n words;
  // shifting back undoes the scaling.
  bigword::ShiftRightBits(un, n, shift);
  bigword::CopyWords(r, un, n);
}

}  // namespace

void CBigInteger::DivMod(CBigInteger& r, CBigInteger& q, const CBigInteger& a, const CBigInteger& d) {
  RefuseZero(d.IsZero());
  // Both results are built in locals and moved out last, because r or q may be the same object as
  // a or d, which are still read below.
  CBigInteger remainder;
  CBigInteger quotient;
  if (a.CompareMagnitude(d) < 0) {
    remainder = a.Magnitude();
  } else {
    const uint32_t aWords = a.WordLength();
    const uint32_t dWords = d.WordLength();
    const uint32_t aLen = (aWords + 1) & ~1u;
    const uint32_t dLen = (dWords + 1) & ~1u;
    remainder.Allocate(SizeClass(dLen));
    // The division writes aWords - dWords + 1 quotient words. With lengths rounded to even, 4
    // words by 1 gives 4 - 2 + 2 = 4, which is just enough.
    quotient.Allocate(SizeClass(aLen - dLen + 2));
    DivideWords(a.limbs_, aWords, d.limbs_, dWords, quotient.limbs_, remainder.limbs_);
  }
  // For -7 by 3 the magnitudes give 2 remainder 1; the quotient goes to -2, then -3, and the
  // remainder becomes 3 - 1 = 2, so -3 * 3 + 2 = -7. With divisor -3 the quotient turns to 3 and
  // the remainder stays 2.
  if (a.sign_ != 0) {
    quotient.ChangeSign();
    if (!remainder.IsZero()) {
      --quotient;
      remainder = SubtractMagnitudes(d, remainder);
    }
  }
  if (d.sign_ != 0) quotient.ChangeSign();
  r = std::move(remainder);
  q = std::move(quotient);
}

void CBigInteger::DivModByPowerOfTwo(CBigInteger& r, CBigInteger& q, const CBigInteger& a, uint32_t n) {
  CBigInteger quotient = a >> n;
  CBigInteger remainder;
  const uint32_t whole = n / 32;
  const uint32_t partial = n % 32;
  // The low n bits may reach past a's storage; then the whole magnitude is the remainder and no
  // mask is applied.
  const uint32_t words = std::min(a.size_, whole + (partial != 0 ? 1u : 0u));
  remainder.Allocate(SizeClass(words));
  bigword::CopyWords(remainder.limbs_, a.limbs_, words);
  if (partial != 0 && whole < words) remainder.limbs_[whole] &= (Word{1} << partial) - 1;
  if (a.sign_ != 0 && !remainder.IsZero()) {
    // The shift truncates toward zero: -5 with n = 1 gives -2 remainder 1, corrected to -3 and 2 -
    // 1 = 1.
    --quotient;
    remainder = PowerOfTwo(n) - remainder;
  }
  r = std::move(remainder);
  q = std::move(quotient);
}

void CBigInteger::DivModByWord(uint32_t& r, CBigInteger& q, const CBigInteger& a, uint32_t w) {
  RefuseZero(w == 0);
  const uint32_t count = a.WordLength();
  CBigInteger quotient;
  quotient.Allocate(SizeClass(count));
  Word rest = 0;
  // A power of two needs only a shift and a mask: w = 8 shifts by 3 and keeps the low 3 bits.
  if (std::has_single_bit(w)) {
    const uint32_t shift = static_cast<uint32_t>(std::countr_zero(w));
    bigword::CopyWords(quotient.limbs_, a.limbs_, count);
    bigword::ShiftRightBits(quotient.limbs_, count, shift);
    rest = a.limbs_[0] & (w - 1);
  } else {
    DWord part = 0;
    for (uint32_t i = count; i-- > 0;) {
      part = (part << 32) | a.limbs_[i];
      quotient.limbs_[i] = static_cast<Word>(part / w);
      part %= w;
    }
    rest = static_cast<Word>(part);
  }
  quotient.sign_ = a.sign_;
  quotient.Normalise();
  // The same step down as in DivMod: -7 by 4 gives -1 rest 3, then -2 rest 1.
  if (a.sign_ != 0 && rest != 0) {
    --quotient;
    rest = w - rest;
  }
  r = rest;
  q = std::move(quotient);
}

uint32_t CBigInteger::RemainderByWord(uint32_t w) const {
  RefuseZero(w == 0);
  Word rest = 0;
  if (std::has_single_bit(w)) {
    rest = limbs_[0] & (w - 1);
  } else {
    DWord part = 0;
    for (uint32_t i = WordLength(); i-- > 0;) part = ((part << 32) | limbs_[i]) % w;
    rest = static_cast<Word>(part);
  }
  // Maps the rest of a negative value into 0..w-1, so -7 by 3 gives 2, not 1.
  if (sign_ != 0 && rest != 0) rest = w - rest;
  return rest;
}

CBigInteger operator/(const CBigInteger& a, const CBigInteger& d) {
  CBigInteger r;
  CBigInteger q;
  CBigInteger::DivMod(r, q, a, d);
  return q;
}

CBigInteger operator%(const CBigInteger& a, const CBigInteger& d) {
  CBigInteger r;
  CBigInteger q;
  CBigInteger::DivMod(r, q, a, d);
  return r;
}

CBigInteger& CBigInteger::operator/=(const CBigInteger& d) { return *this = *this / d; }
CBigInteger& CBigInteger::operator%=(const CBigInteger& d) { return *this = *this % d; }
