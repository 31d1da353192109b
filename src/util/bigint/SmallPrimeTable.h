// The 3511 primes from 2 to 32719, ascending, found by trial division.
#pragma once

#include <cstdint>
#include <vector>

class CSmallPrimeTable {
 public:
  static constexpr uint32_t kCount = 3511;
  static constexpr uint32_t kLargest = 32719;

  CSmallPrimeTable();
  // One table for the whole process, built on first use.
  static const CSmallPrimeTable& Shared();

  const std::vector<uint16_t>& Primes() const { return primes_; }
  // Whether n (at most kLargest) is one of the primes.
  bool Contains(uint32_t n) const;

 private:
  std::vector<uint16_t> primes_;
};
