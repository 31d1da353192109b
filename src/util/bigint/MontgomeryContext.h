// Montgomery arithmetic modulo one odd number m with R = 2^(32k), k the storage size
// class of m. Values in Montgomery form are x*R mod m. MulReduce, SquareReduce,
// FromMontgomery and SubMod return a reference to an internal value that the next
// call overwrites.
#pragma once

#include <cstdint>
#include <vector>

#include "util/bigint/BigInteger.h"

class CMontgomeryContext {
 public:
  // m must be positive and odd (std::invalid_argument otherwise).
  explicit CMontgomeryContext(const CBigInteger& modulus);
  CMontgomeryContext(const CMontgomeryContext&) = delete;
  CMontgomeryContext& operator=(const CMontgomeryContext&) = delete;

  const CBigInteger& Modulus() const { return modulus_; }

  // x * R mod m (any x).
  CBigInteger ToMontgomery(const CBigInteger& x) const;
  // x / R mod m.
  const CBigInteger& FromMontgomery(const CBigInteger& x);
  // a * b / R mod m.
  const CBigInteger& MulReduce(const CBigInteger& a, const CBigInteger& b);
  const CBigInteger& SquareReduce(const CBigInteger& a);
  // (a - b) mod m.
  const CBigInteger& SubMod(const CBigInteger& a, const CBigInteger& b);

 private:
  // Operands outside 0..m-1 are taken modulo m first.
  const CBigInteger& InRange(const CBigInteger& x, CBigInteger& holder) const;
  // Reduces the 2k-word product in the workspace into result_.
  void Reduce();

  uint32_t k_;
  CBigInteger result_;
  CBigInteger modulus_;
  CBigInteger inverse_;  // m^-1 mod R
  std::vector<uint32_t> workspace_;
};
