#include "util/bigint/MontgomeryContext.h"

#include <stdexcept>

#include "util/bigint/WordArray.h"
#include "util/bigint/WordProduct.h"

using bigword::Word;

namespace {

// The inverse of an odd word modulo 2^32: an odd number is its own inverse modulo 8,
// and each Newton step r = r(2 - mr) doubles the correct bits.
Word InverseOfOddWord(Word m) {
  Word r = m;
  for (uint32_t precision = 3; precision < 32; precision *= 2) r *= 2 - m * r;
  return r;
}

}  // namespace

CMontgomeryContext::CMontgomeryContext(const CBigInteger& modulus) : modulus_(modulus) {
  if (!modulus.IsPositive() || modulus.IsEven())
    throw std::invalid_argument("Montgomery arithmetic needs a positive odd modulus");
  k_ = bigword::SizeClass(modulus.WordLength());
  modulus_.Grow(k_);
  result_.Allocate(k_);
  inverse_.Allocate(k_);
  // workspace: product (2k), reduction product (2k), low half (k), kernel scratch (4k)
  workspace_.assign(9 * static_cast<size_t>(k_), 0);

  // Lift the one-word inverse to k words, doubling the length with one Newton step
  // on whole words each time.
  Word* inv = inverse_.limbs_;
  inv[0] = InverseOfOddWord(modulus_.limbs_[0]);
  Word* product = workspace_.data();
  Word* next = product + k_;
  Word* scratch = product + 4 * k_;
  for (uint32_t n = 2; n <= k_; n *= 2) {
    bigword::MultiplyLow(product, modulus_.limbs_, inv, n, scratch);
    bigword::NegateWords(product, n);
    bigword::IncrementWords(product, n, 2);
    bigword::MultiplyLow(next, inv, product, n, scratch);
    bigword::CopyWords(inv, next, n);
  }
}

const CBigInteger& CMontgomeryContext::InRange(const CBigInteger& x, CBigInteger& holder) const {
  if (!x.IsNegative() && x.CompareMagnitude(modulus_) < 0) return x;
  holder = x % modulus_;
  return holder;
}

CBigInteger CMontgomeryContext::ToMontgomery(const CBigInteger& x) const {
  return ((x % modulus_) << (32 * k_)) % modulus_;
}

void CMontgomeryContext::Reduce() {
  // With Q = (X mod R) * m^-1 mod R, X - Q*m is a multiple of R, and
  // (X - Q*m) / R = high(X) - high(Q*m) lies in -m..m-1.
  Word* x = workspace_.data();
  Word* qm = x + 2 * k_;
  Word* q = x + 4 * k_;
  Word* scratch = x + 5 * k_;
  bigword::MultiplyLow(q, x, inverse_.limbs_, k_, scratch);
  bigword::Multiply(qm, q, modulus_.limbs_, k_, scratch);
  Word* r = result_.limbs_;
  if (bigword::SubtractWords(r, x + k_, qm + k_, k_) != 0) bigword::AddWords(r, r, modulus_.limbs_, k_);
}

const CBigInteger& CMontgomeryContext::MulReduce(const CBigInteger& a, const CBigInteger& b) {
  CBigInteger heldA;
  CBigInteger heldB;
  const CBigInteger& ra = InRange(a, heldA);
  const CBigInteger& rb = &a == &b ? ra : InRange(b, heldB);
  const uint32_t na = bigword::SizeClass(ra.WordLength());
  const uint32_t nb = bigword::SizeClass(rb.WordLength());
  Word* x = workspace_.data();
  bigword::MultiplyAny(x, ra.limbs_, na, rb.limbs_, nb, x + 5 * k_);
  bigword::SetWords(x + na + nb, 0, 2 * k_ - na - nb);
  Reduce();
  return result_;
}

const CBigInteger& CMontgomeryContext::SquareReduce(const CBigInteger& a) { return MulReduce(a, a); }

const CBigInteger& CMontgomeryContext::FromMontgomery(const CBigInteger& x) {
  CBigInteger held;
  const CBigInteger& rx = InRange(x, held);
  Word* w = workspace_.data();
  bigword::SetWords(w, 0, 2 * k_);
  bigword::CopyWords(w, rx.limbs_, rx.WordLength());
  Reduce();
  return result_;
}

const CBigInteger& CMontgomeryContext::SubMod(const CBigInteger& a, const CBigInteger& b) {
  CBigInteger heldA;
  CBigInteger heldB;
  const CBigInteger& ra = InRange(a, heldA);
  const CBigInteger& rb = InRange(b, heldB);
  Word* wa = workspace_.data();
  Word* wb = wa + k_;
  bigword::SetWords(wa, 0, 2 * k_);
  bigword::CopyWords(wa, ra.limbs_, ra.WordLength());
  bigword::CopyWords(wb, rb.limbs_, rb.WordLength());
  Word* r = result_.limbs_;
  if (bigword::SubtractWords(r, wa, wb, k_) != 0) bigword::AddWords(r, r, modulus_.limbs_, k_);
  return result_;
}
