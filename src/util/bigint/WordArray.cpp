/*
 * Provides arithmetic, shifts, copying and comparison on arrays of 32-bit words, least significant
 * word first. The caller owns the arrays and passes their length; carries, borrows and bits
 * shifted out are returned, not stored. Addition and subtraction handle two words at a time as one
 * 64-bit number and finish an odd length with a single word.
 */
#include "util/bigint/WordArray.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace bigword {

namespace {
// Largest storage the integer type hands out: 2^30 words (4 GiB).
constexpr uint64_t kLargestSize = uint64_t{1} << 30;
}  // namespace

uint32_t BitPrecision(Word w) { return static_cast<uint32_t>(std::bit_width(w)); }

uint32_t BitPrecision64(uint64_t n) { return static_cast<uint32_t>(std::bit_width(n)); }

// Rounds a word count up to a storage size that is a power of two and at least 2, so a count of 0
// also gets 2 words.
uint32_t SizeClass(uint64_t words) {
  static constexpr uint32_t kSmall[9] = {2, 2, 2, 4, 4, 8, 8, 8, 8};
  if (words <= 8) return kSmall[words];
  if (words <= 16) return 16;
  if (words <= 32) return 32;
  if (words <= 64) return 64;
  if (words > kLargestSize) throw std::length_error("integer too large");
  // Subtracting 1 keeps exact powers of two unchanged: 128 gives 127, 7 bits and 128, while 65
  // gives 64, 7 bits and also 128.
  return static_cast<uint32_t>(uint64_t{1} << BitPrecision64(words - 1));
}

void SetWords(Word* r, Word value, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) r[i] = value;
}

void CopyWords(Word* r, const Word* a, uint32_t n, bool byteSwap) {
  // The swapping path reads and writes one index at a time, so r may equal a but should not
  // overlap it at an offset. The plain path uses memmove and accepts any overlap.
  if (byteSwap) {
    for (uint32_t i = 0; i < n; ++i) {
      const Word w = a[i];
      r[i] = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
    }
  } else if (r != a && n != 0) {
    std::memmove(r, a, n * sizeof(Word));
  }
}

uint32_t CountWords(const Word* a, uint32_t n) {
  while (n > 0 && a[n - 1] == 0) --n;
  return n;
}

int CompareWords(const Word* a, const Word* b, uint32_t n) {
  while (n-- > 0) {
    if (a[n] != b[n]) return a[n] > b[n] ? 1 : -1;
  }
  return 0;
}

// Two words at a time as one 64-bit number (the words are least significant first,
// which on a little-endian machine is the layout of a 64-bit number).
static_assert(std::endian::native == std::endian::little);

namespace {
inline uint64_t LoadPair(const Word* p) {
  uint64_t v;
  // memcpy is used because a Word pointer need not be aligned for a 64-bit access.
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StorePair(Word* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }
}  // namespace

Word AddWords(Word* r, const Word* a, const Word* b, uint32_t n) {
  uint64_t carry = 0;
  uint32_t i = 0;
  for (; i + 1 < n; i += 2) {
    uint64_t sum;
    const bool c1 = __builtin_add_overflow(LoadPair(a + i), LoadPair(b + i), &sum);
    const bool c2 = __builtin_add_overflow(sum, carry, &sum);
    StorePair(r + i, sum);
    // At most one of the two additions can overflow: after a first overflow the sum is at most
    // 2^64 - 2, so adding the carry cannot wrap again. Each pair is loaded before it is stored, so
    // r may be a or b.
    carry = static_cast<uint64_t>(c1) | static_cast<uint64_t>(c2);
  }
  if (i < n) {
    const DWord sum = static_cast<DWord>(a[i]) + b[i] + carry;
    r[i] = Low(sum);
    carry = sum >> kWordBits;
  }
  return static_cast<Word>(carry);
}

Word SubtractWords(Word* r, const Word* a, const Word* b, uint32_t n) {
  uint64_t borrow = 0;
  uint32_t i = 0;
  for (; i + 1 < n; i += 2) {
    uint64_t difference;
    const bool b1 = __builtin_sub_overflow(LoadPair(a + i), LoadPair(b + i), &difference);
    const bool b2 = __builtin_sub_overflow(difference, borrow, &difference);
    StorePair(r + i, difference);
    borrow = static_cast<uint64_t>(b1) | static_cast<uint64_t>(b2);
  }
  if (i < n) {
    const DWord difference = static_cast<DWord>(a[i]) - b[i] - borrow;
    r[i] = Low(difference);
    // A negative difference wraps to a value with its top bit set, so bit 63 is the borrow.
    borrow = difference >> 63;
  }
  return static_cast<Word>(borrow);
}

Word IncrementWords(Word* a, uint32_t n, Word w) {
  // w may be any word at first and is a carry of 0 or 1 afterwards, so the loop stops once nothing
  // is left to carry.
  for (uint32_t i = 0; i < n && w != 0; ++i) {
    const Word before = a[i];
    a[i] = before + w;
    // A wrapped sum is smaller than the old word: 0xFFFFFFFF + 2 gives 1 and a carry.
    w = a[i] < before ? 1 : 0;
  }
  return w;
}

Word DecrementWords(Word* a, uint32_t n, Word w) {
  for (uint32_t i = 0; i < n && w != 0; ++i) {
    const Word before = a[i];
    a[i] = before - w;
    w = a[i] > before ? 1 : 0;
  }
  return w;
}

void NegateWords(Word* a, uint32_t n) {
  // In two's complement -x is the complement of x - 1. A single word 5 becomes 4 and then
  // 0xFFFFFFFB, and 0 wraps to all ones and back to 0.
  DecrementWords(a, n);
  for (uint32_t i = 0; i < n; ++i) a[i] = ~a[i];
}

Word ShiftLeftBits(Word* a, uint32_t n, uint32_t bits) {
  // A zero shift must leave here, since the carry would need a shift by the full word width, which
  // is undefined. For the same reason bits must stay below kWordBits.
  if (bits == 0) return 0;
  Word carry = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const Word w = a[i];
    a[i] = (w << bits) | carry;
    carry = w >> (kWordBits - bits);
  }
  return carry;
}

Word ShiftRightBits(Word* a, uint32_t n, uint32_t bits) {
  if (bits == 0) return 0;
  Word carry = 0;
  // Runs from the top word down because the bits leaving a word enter the one below it. The last
  // ones are returned at the high end of a word.
  for (uint32_t i = n; i-- > 0;) {
    const Word w = a[i];
    a[i] = (w >> bits) | carry;
    carry = w << (kWordBits - bits);
  }
  return carry;
}

void ShiftLeftWords(Word* a, uint32_t n, uint32_t words) {
  // A shift by n words or more clears the whole array.
  if (words > n) words = n;
  if (words == 0) return;
  std::memmove(a + words, a, (n - words) * sizeof(Word));
  SetWords(a, 0, words);
}

void ShiftRightWords(Word* a, uint32_t n, uint32_t words) {
  if (words > n) words = n;
  if (words == 0) return;
  std::memmove(a, a + words, (n - words) * sizeof(Word));
  SetWords(a + n - words, 0, words);
}

Word MultiplyWordAdd(Word* r, const Word* a, uint32_t n, Word w) {
  DWord carry = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // This cannot overflow: (2^32 - 1)^2 plus two further values of at most 2^32 - 1 is at most
    // 2^64 - 1.
    carry += static_cast<DWord>(a[i]) * w + r[i];
    r[i] = Low(carry);
    carry >>= kWordBits;
  }
  return static_cast<Word>(carry);
}

Word MultiplyWord(Word* r, const Word* a, uint32_t n, Word w) {
  DWord carry = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // Unlike MultiplyWordAdd this overwrites r, which may be a itself because each word is read
    // before it is written.
    carry += static_cast<DWord>(a[i]) * w;
    r[i] = Low(carry);
    carry >>= kWordBits;
  }
  return static_cast<Word>(carry);
}

}  // namespace bigword
