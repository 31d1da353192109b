// Multiplication kernels over word arrays. Operand lengths are storage size classes
// (2, 4, 8 or a power of two): 2-word products use the Karatsuba identity on single
// words, 4- and 8-word products are column-wise (Comba), longer ones split in halves
// (Karatsuba) down to those. Results must not overlap the operands or the scratch.
#pragma once

#include <cstdint>

#include "util/bigint/WordArray.h"

namespace bigword {

// Scratch words Multiply, Square and MultiplyLow need for n-word operands.
uint32_t ProductScratchWords(uint32_t n);

// r[0..2n) = a[0..n) * b[0..n); n a power of two, at least 2.
void Multiply(Word* r, const Word* a, const Word* b, uint32_t n, Word* scratch);
// r[0..2n) = a[0..n) squared.
void Square(Word* r, const Word* a, uint32_t n, Word* scratch);
// r[0..n) = the low n words of a[0..n) * b[0..n).
void MultiplyLow(Word* r, const Word* a, const Word* b, uint32_t n, Word* scratch);

// Scratch words MultiplyAny needs.
uint32_t AnyProductScratchWords(uint32_t na, uint32_t nb);
// r[0..na+nb) = a[0..na) * b[0..nb); na and nb size classes, possibly different.
// The same array as both operands is squared.
void MultiplyAny(Word* r, const Word* a, uint32_t na, const Word* b, uint32_t nb, Word* scratch);

}  // namespace bigword
