/*
 * Generates RSA key pairs and stores their components. The constructors differ only in how random_
 * is seeded, and Generate takes all its randomness from that one source, so repeated calls
 * continue the same stream. The new values are built in locals, so an exception during the draws
 * leaves the previous key in place.
 */
#include "util/bigint/RsaKey.h"

#include <stdexcept>
#include <utility>

#include "util/bigint/NumberTheory.h"
#include "util/bigint/PrimeSearch.h"

CRsaKey::CRsaKey() = default;

CRsaKey::CRsaKey(std::span<const uint32_t> seed) : random_(seed) {}

CRsaKey::~CRsaKey() = default;

bool CRsaKey::Generate(uint32_t bits) {
  if (bits < kSmallestBits) throw std::invalid_argument("RSA key size below 16 bits");
  const uint32_t half = bits / 2;
  // Both primes have exactly `half` bits.
  const CBigInteger lowest = CBigInteger::PowerOfTwo(half - 1) + 1;
  // For bits = 16, half is 8, both primes come from 129..255 and d starts at 16385.
  const CBigInteger highest = CBigInteger::PowerOfTwo(half) - 1;
  // The private exponent starts above a quarter of the smallest possible modulus
  // (2^(2*half - 2)), which keeps its range open for odd key sizes too.
  const CBigInteger dMin = CBigInteger::PowerOfTwo(2 * half - 2) + 1;

  CBigInteger p;
  CBigInteger q;
  bool haveP = false;
  bool haveQ = false;
  CBigInteger candidate;
  while (!haveP || !haveQ) {
    // Equal primes are refused because phi would be wrong and q would have no inverse modulo p. A
    // rejected candidate is simply drawn again on the next pass.
    if (!haveP && candidate.DrawOfKind(random_, lowest, highest, CBigInteger::kPrime) &&
        ConfirmPrime(random_, candidate, 3) && !(haveQ && candidate == q)) {
      p = candidate;
      haveP = true;
    }
    if (!haveQ && candidate.DrawOfKind(random_, lowest, highest, CBigInteger::kPrime) &&
        ConfirmPrime(random_, candidate, 3) && !(haveP && candidate == p)) {
      q = candidate;
      haveQ = true;
    }
  }

  const CBigInteger n = p * q;
  const CBigInteger phi = (p - 1) * (q - 1);
  CBigInteger d;
  // Only a d coprime to phi has an inverse to serve as public exponent.
  do { d.DrawInRange(random_, dMin, n - 2); } while (GreatestCommonDivisor(d, phi) != 1);

  publicExponent_ = d.ModInverse(phi);
  privateExponent_ = d;
  modulus_ = n;
  coefficient_ = q.ModInverse(p);
  exponentModP_ = d % (p - 1);
  exponentModQ_ = d % (q - 1);
  primeP_ = std::move(p);
  primeQ_ = std::move(q);
  return true;
}
