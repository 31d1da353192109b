// Number theory over CBigInteger: gcd, modular products and powers, the Jacobi
// symbol and Lucas sequences. The inverses and square roots are members of
// CBigInteger (defined in NumberTheory.cpp).
#pragma once

#include <cstdint>

#include "util/bigint/BigInteger.h"

// gcd by Euclid's algorithm (of the magnitudes; gcd(0, 0) is 0).
CBigInteger GreatestCommonDivisor(const CBigInteger& a, const CBigInteger& b);

// (x * y) mod m, in 0..|m|-1.
CBigInteger MulMod(const CBigInteger& x, const CBigInteger& y, const CBigInteger& m);

// x^e mod m by square-and-multiply with division; e must not be negative
// (std::invalid_argument), m not zero (std::domain_error).
CBigInteger PowMod(const CBigInteger& x, const CBigInteger& e, const CBigInteger& m);

// The same through Montgomery arithmetic when m is positive and odd; any other
// modulus takes PowMod.
CBigInteger PowModOdd(const CBigInteger& x, const CBigInteger& e, const CBigInteger& m);

// -1, 0 or 1; b must be positive and odd (std::invalid_argument).
int JacobiSymbol(const CBigInteger& a, const CBigInteger& b);

// V_e(P, 1) mod n for the Lucas sequence V_0 = 2, V_1 = P, V_k+1 = P V_k - V_k-1;
// n must be positive and odd (std::invalid_argument), e not negative.
CBigInteger LucasSequenceV(const CBigInteger& e, const CBigInteger& P, const CBigInteger& n);

// R = A * 2^k mod m over n-word arrays (A below m, m not zero).
void MulPowerOfTwoMod(uint32_t* r, const uint32_t* a, uint32_t k, const uint32_t* m, uint32_t n);
