// Plain word-array kernels under the multi-precision integer: 32-bit words, least
// significant first. Every function works on caller-owned arrays of the given
// length; none allocates.
#pragma once

#include <cstdint>

namespace bigword {

using Word = uint32_t;
using DWord = uint64_t;

constexpr uint32_t kWordBits = 32;

inline Word Low(DWord d) { return static_cast<Word>(d); }
inline Word High(DWord d) { return static_cast<Word>(d >> kWordBits); }
inline DWord Join(Word high, Word low) { return (static_cast<DWord>(high) << kWordBits) | low; }

// Number of bits needed to hold w (0 for 0).
uint32_t BitPrecision(Word w);
// Number of bits needed to hold a 64-bit count (0 for 0).
uint32_t BitPrecision64(uint64_t n);

// Storage rule for every allocation that follows a computed word count: 2, 4, 8,
// then powers of two. Throws std::length_error beyond the largest supported value.
uint32_t SizeClass(uint64_t words);

void SetWords(Word* r, Word value, uint32_t n);
// r may equal a; with byteSwap every word is byte-reversed (word order kept).
void CopyWords(Word* r, const Word* a, uint32_t n, bool byteSwap = false);
// Words up to and including the highest non-zero one.
uint32_t CountWords(const Word* a, uint32_t n);
// -1, 0 or 1, comparing from the top word down.
int CompareWords(const Word* a, const Word* b, uint32_t n);

// r = a + b over n words; returns the carry out. r may alias a or b.
Word AddWords(Word* r, const Word* a, const Word* b, uint32_t n);
// r = a - b over n words; returns the borrow out. r may alias a or b.
Word SubtractWords(Word* r, const Word* a, const Word* b, uint32_t n);
// a += w over n words; returns the carry out of the top word.
Word IncrementWords(Word* a, uint32_t n, Word w = 1);
// a -= w over n words; returns the borrow out of the top word.
Word DecrementWords(Word* a, uint32_t n, Word w = 1);
// a = -a modulo 2^(32n).
void NegateWords(Word* a, uint32_t n);

// Shift by 0..31 bits in place; returns the bits shifted out (in the low bits of
// the result for a left shift, in the high bits for a right shift).
Word ShiftLeftBits(Word* a, uint32_t n, uint32_t bits);
Word ShiftRightBits(Word* a, uint32_t n, uint32_t bits);
// Shift by whole words in place; vacated words become 0, the count is clamped to n.
void ShiftLeftWords(Word* a, uint32_t n, uint32_t words);
void ShiftRightWords(Word* a, uint32_t n, uint32_t words);

// r[0..n) += a[0..n) * w; returns the carry word out of the top.
Word MultiplyWordAdd(Word* r, const Word* a, uint32_t n, Word w);
// r[0..n) = a[0..n) * w; returns the top word of the product.
Word MultiplyWord(Word* r, const Word* a, uint32_t n, Word w);

}  // namespace bigword
