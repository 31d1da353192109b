// Candidates first, first + step, first + 2*step, ... up to last with the multiples of
// the small primes struck out, in windows of at most 32768 entries. With a non-zero
// delta, n is also struck out when (n - delta) / 2 has a small prime factor. A small
// prime itself is never struck out.
#pragma once

#include <cstdint>
#include <vector>

#include "util/bigint/BigInteger.h"

class CSmallPrimeTable;

class CCandidateSieve {
 public:
  static constexpr uint32_t kWindow = 32768;

  // Throws std::invalid_argument when first > last or step is not positive.
  CCandidateSieve(const CBigInteger& first, const CBigInteger& last, const CBigInteger& step, int32_t delta);

  // The next candidate; false when the interval is exhausted.
  bool TakeNextCandidate(CBigInteger& candidate);

 private:
  void SievePass();
  void MarkMultiples(uint32_t p, const CBigInteger& first, const CBigInteger& step, uint32_t inverse);

  const CSmallPrimeTable& table_;
  CBigInteger first_;
  CBigInteger last_;
  CBigInteger step_;
  int32_t delta_;
  uint32_t next_ = 0;
  std::vector<uint8_t> sieve_;  // 1 = known composite
};
