// Probable-prime tests and the search for primes in an interval. The random draws
// (CBigInteger::DrawInRange, DrawOfKind) are defined with them in PrimeSearch.cpp.
#pragma once

#include <cstdint>

#include "util/bigint/BigInteger.h"

class CIsaacRandom;

// Strong probable-prime test (one Miller-Rabin round) of n to base b, 1 < b < n-1;
// n <= 3 passes exactly when it is 2 or 3.
bool PassesStrongTest(const CBigInteger& n, const CBigInteger& b);

// `rounds` strong tests with bases drawn from 2..n-2.
bool MillerRabinRounds(CIsaacRandom& source, const CBigInteger& n, uint32_t rounds);

// Strong Lucas probable-prime test with Q = 1 and the first P of 3, 5, 7, ... whose
// P^2 - 4 is a non-residue of n.
bool PassesStrongLucasTest(const CBigInteger& n);

// n up to 32719 is looked up in the small-prime table; larger n must pass the strong
// test to base 3 and the strong Lucas test.
bool LooksPrime(const CBigInteger& n);

// LooksPrime and one random Miller-Rabin round, plus ten more when level is not 0.
bool ConfirmPrime(CIsaacRandom& source, const CBigInteger& p, int level);

// The first candidate of p, p+2, p+4, ... up to max that passes the strong test to
// base 2 and LooksPrime; p receives it. Candidates keep the parity of p, so an even p
// finds only 2. Throws std::invalid_argument when p > max.
bool FindPrimeFrom(CBigInteger& p, const CBigInteger& max);
