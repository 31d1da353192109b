#include "util/bigint/SmallPrimeTable.h"

#include <algorithm>

CSmallPrimeTable::CSmallPrimeTable() {
  primes_.reserve(kCount);
  primes_.push_back(2);
  primes_.push_back(3);
  // Odd j is tried against the odd primes up to its square root; `divisors` grows by
  // one each time j reaches the square of the next prime.
  size_t divisors = 0;
  for (uint32_t j = 5; j <= kLargest; j += 2) {
    while (1 + divisors < primes_.size() && static_cast<uint32_t>(primes_[1 + divisors]) * primes_[1 + divisors] <= j)
      ++divisors;
    bool prime = true;
    for (size_t i = 1; i <= divisors && prime; ++i) prime = j % primes_[i] != 0;
    if (prime) primes_.push_back(static_cast<uint16_t>(j));
  }
}

const CSmallPrimeTable& CSmallPrimeTable::Shared() {
  static const CSmallPrimeTable table;
  return table;
}

bool CSmallPrimeTable::Contains(uint32_t n) const {
  return n <= kLargest && std::binary_search(primes_.begin(), primes_.end(), static_cast<uint16_t>(n));
}
