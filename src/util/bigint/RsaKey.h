// An RSA key pair with its Chinese-remainder components (the PKCS #1 private key
// layout): modulus n = pq, public exponent e, private exponent d, primes p and q,
// d mod (p-1), d mod (q-1) and the coefficient q^-1 mod p. The private exponent is
// drawn at random and the public one is its inverse, so both are about as long as
// the modulus. The key lives in memory only.
#pragma once

#include <cstdint>
#include <span>

#include "util/bigint/BigInteger.h"
#include "util/bigint/IsaacRandom.h"

class CRsaKey {
 public:
  static constexpr uint32_t kSmallestBits = 16;

  // Random source seeded from the operating system's entropy.
  CRsaKey();
  // Random source seeded with the given words: the same seed gives the same keys.
  explicit CRsaKey(std::span<const uint32_t> seed);
  virtual ~CRsaKey();

  // A new key of `bits` bits (the primes have bits/2 bits each); replaces the
  // current one. Throws std::invalid_argument below kSmallestBits.
  bool Generate(uint32_t bits);

  const CBigInteger& PublicExponent() const { return publicExponent_; }
  const CBigInteger& PrivateExponent() const { return privateExponent_; }
  const CBigInteger& Modulus() const { return modulus_; }
  const CBigInteger& PrimeP() const { return primeP_; }
  const CBigInteger& PrimeQ() const { return primeQ_; }
  const CBigInteger& Coefficient() const { return coefficient_; }
  const CBigInteger& ExponentModP() const { return exponentModP_; }
  const CBigInteger& ExponentModQ() const { return exponentModQ_; }

 private:
  CIsaacRandom random_;
  CBigInteger publicExponent_;
  CBigInteger privateExponent_;
  CBigInteger modulus_;
  CBigInteger primeP_;
  CBigInteger primeQ_;
  CBigInteger coefficient_;
  CBigInteger exponentModP_;
  CBigInteger exponentModQ_;
};
