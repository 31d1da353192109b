/*
 * Walks an arithmetic progression window by window, marking entries that small primes divide and
 * handing out the unmarked ones in rising order. The constructor checks the range and sieves the
 * first window; TakeNextCandidate moves first_ forward and sieves again when a window is used up.
 */
#include "util/bigint/CandidateSieve.h"

#include <stdexcept>

#include "util/bigint/SmallPrimeTable.h"

CCandidateSieve::CCandidateSieve(const CBigInteger& first, const CBigInteger& last, const CBigInteger& step,
                                 int32_t delta)
    : table_(CSmallPrimeTable::Shared()), first_(first), last_(last), step_(step), delta_(delta) {
  if (first > last) throw std::invalid_argument("candidate range starts above its end");
  if (!step.IsPositive()) throw std::invalid_argument("candidate step must be positive");
  SievePass();
}

void CCandidateSieve::SievePass() {
  const CBigInteger count = (last_ - first_) / step_ + 1;
  // FitsInLong comes first because ToLong returns -1 for a count that is too large.
  const uint32_t size = count.FitsInLong() && count.ToLong() < static_cast<int32_t>(kWindow)
                            ? static_cast<uint32_t>(count.ToLong())
                            : kWindow;
  sieve_.assign(size, 0);
  if (delta_ == 0) {
    for (uint16_t p : table_.Primes()) MarkMultiples(p, first_, step_, step_.ModInverseOfWord(p));
    return;
  }
  // As n advances by step, (n - delta) / 2 advances by step / 2, so one index serves both
  // progressions.
  const CBigInteger qFirst = (first_ - delta_) >> 1;
  const CBigInteger halfStep = step_ >> 1;
  for (uint16_t p : table_.Primes()) {
    const uint32_t s = step_.ModInverseOfWord(p);
    MarkMultiples(p, first_, step_, s);
    // the inverse of step/2 is twice that of step
    const uint32_t h = 2 * s < p ? 2 * s : 2 * s - p;
    MarkMultiples(p, qFirst, halfStep, h);
  }
}

void CCandidateSieve::MarkMultiples(uint32_t p, const CBigInteger& first, const CBigInteger& step, uint32_t inverse) {
  // No inverse means p divides the step: all entries leave the same rest, so there is no single
  // position to solve for.
  if (inverse == 0) return;
  // first + j*step is the first entry divisible by p
  uint32_t j = ((p - first.RemainderByWord(p)) * inverse) % p;
  // Spares p itself: with p = 7, first = 3, step = 2 and inverse 4, j is 2 and the entry is 7, so
  // marking starts at j = 9, entry 21.
  if (first.WordLength() <= 1 && first + step * static_cast<int32_t>(j) == static_cast<int32_t>(p)) j += p;
  for (uint32_t i = j; i < sieve_.size(); i += p) sieve_[i] = 1;
}

bool CCandidateSieve::TakeNextCandidate(CBigInteger& candidate) {
  for (;;) {
    while (next_ < sieve_.size() && sieve_[next_] != 0) ++next_;
    if (next_ < sieve_.size()) break;
    first_ += step_ * static_cast<int32_t>(sieve_.size());
    if (first_ > last_) return false;
    next_ = 0;
    SievePass();
  }
  candidate = first_ + step_ * static_cast<int32_t>(next_);
  ++next_;
  return true;
}
