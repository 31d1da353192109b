#include "util/bigint/WordProduct.h"

#include <utility>

namespace bigword {

namespace {

__extension__ typedef unsigned __int128 Accumulator;

// Column-wise product: r[0..Columns) of a * b, N-word operands. Each column's sum is
// kept in a 128-bit accumulator; the loops have constant bounds and are unrolled.
template <uint32_t N, uint32_t Columns>
inline void Comba(Word* r, const Word* a, const Word* b) {
  Accumulator acc = 0;
#pragma GCC unroll 16
  for (uint32_t k = 0; k < Columns && k < 2 * N - 1; ++k) {
    const uint32_t first = k < N ? 0 : k - N + 1;
    const uint32_t last = k < N ? k : N - 1;
#pragma GCC unroll 8
    for (uint32_t i = first; i <= last; ++i) acc += static_cast<DWord>(a[i]) * b[k - i];
    r[k] = static_cast<Word>(acc);
    acc >>= kWordBits;
  }
  if constexpr (Columns == 2 * N) r[2 * N - 1] = static_cast<Word>(acc);
}

// Two words by two words through three word products: a0b0, a1b1 and the product of
// the word differences, which gives the middle term a0b1 + a1b0.
void Karatsuba2(Word* r, const Word* a, const Word* b) {
  const DWord low = static_cast<DWord>(a[0]) * b[0];
  const DWord high = static_cast<DWord>(a[1]) * b[1];
  const bool aNegative = a[0] < a[1];
  const bool bNegative = b[0] < b[1];
  const Word da = aNegative ? a[1] - a[0] : a[0] - a[1];
  const Word db = bNegative ? b[1] - b[0] : b[0] - b[1];
  const DWord dd = static_cast<DWord>(da) * db;
  // middle = low + high - (a0 - a1)(b0 - b1), kept as 96 bits (top:middle)
  DWord middle = low + high;
  Word top = middle < low ? 1 : 0;
  if (aNegative != bNegative) {
    middle += dd;
    top += middle < dd ? 1 : 0;
  } else {
    top -= middle < dd ? 1 : 0;
    middle -= dd;
  }
  r[0] = Low(low);
  r[1] = High(low);
  r[2] = Low(high);
  r[3] = High(high);
  const Word mid[3] = {Low(middle), High(middle), top};
  AddWords(r + 1, r + 1, mid, 3);
}

}  // namespace

uint32_t ProductScratchWords(uint32_t n) { return 4 * n; }

void Multiply(Word* r, const Word* a, const Word* b, uint32_t n, Word* scratch) {
  switch (n) {
    case 2: Karatsuba2(r, a, b); return;
    case 4: Comba<4, 8>(r, a, b); return;
    case 8: Comba<8, 16>(r, a, b); return;
    default: break;
  }
  const uint32_t h = n / 2;
  const Word* a0 = a;
  const Word* a1 = a + h;
  const Word* b0 = b;
  const Word* b1 = b + h;
  const int ca = CompareWords(a0, a1, h);
  const int cb = CompareWords(b0, b1, h);
  Word* da = scratch;
  Word* db = scratch + h;
  Word* dd = scratch + n;
  Word* deeper = scratch + 2 * n;
  const bool zeroDifference = ca == 0 || cb == 0;
  if (!zeroDifference) {
    if (ca > 0) SubtractWords(da, a0, a1, h);
    else SubtractWords(da, a1, a0, h);
    if (cb > 0) SubtractWords(db, b0, b1, h);
    else SubtractWords(db, b1, b0, h);
    Multiply(dd, da, db, h, deeper);
  }
  Multiply(r, a0, b0, h, deeper);
  Multiply(r + n, a1, b1, h, deeper);
  // middle = a0b0 + a1b1 - (a0 - a1)(b0 - b1) = a0b1 + a1b0, never negative
  Word* middle = scratch;
  int carry = static_cast<int>(AddWords(middle, r, r + n, n));
  if (!zeroDifference) {
    if (ca == cb) carry -= static_cast<int>(SubtractWords(middle, middle, dd, n));
    else carry += static_cast<int>(AddWords(middle, middle, dd, n));
  }
  carry += static_cast<int>(AddWords(r + h, r + h, middle, n));
  IncrementWords(r + h + n, h, static_cast<Word>(carry));
}

void Square(Word* r, const Word* a, uint32_t n, Word* scratch) {
  switch (n) {
    case 2: Comba<2, 4>(r, a, a); return;
    case 4: Comba<4, 8>(r, a, a); return;
    case 8: Comba<8, 16>(r, a, a); return;
    default: break;
  }
  const uint32_t h = n / 2;
  Square(r, a, h, scratch);
  Square(r + n, a + h, h, scratch);
  Word* cross = scratch;
  Multiply(cross, a, a + h, h, scratch + n);
  Word carry = ShiftLeftBits(cross, n, 1);
  carry += AddWords(r + h, r + h, cross, n);
  IncrementWords(r + h + n, h, carry);
}

void MultiplyLow(Word* r, const Word* a, const Word* b, uint32_t n, Word* scratch) {
  switch (n) {
    case 2: Comba<2, 2>(r, a, b); return;
    case 4: Comba<4, 4>(r, a, b); return;
    case 8: Comba<8, 8>(r, a, b); return;
    default: break;
  }
  const uint32_t h = n / 2;
  Multiply(r, a, b, h, scratch);
  Word* part = scratch;
  MultiplyLow(part, a + h, b, h, scratch + h);
  AddWords(r + h, r + h, part, h);
  MultiplyLow(part, a, b + h, h, scratch + h);
  AddWords(r + h, r + h, part, h);
}

uint32_t AnyProductScratchWords(uint32_t na, uint32_t nb) {
  if (na < nb) std::swap(na, nb);
  return na == nb ? ProductScratchWords(na) : na + ProductScratchWords(nb);
}

void MultiplyAny(Word* r, const Word* a, uint32_t na, const Word* b, uint32_t nb, Word* scratch) {
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  if (na == nb) {
    if (a == b) Square(r, a, na, scratch);
    else Multiply(r, a, b, na, scratch);
    return;
  }
  const uint32_t s = nb;
  if (s == 2 && b[1] == 0) {
    if (b[0] == 0) {
      SetWords(r, 0, na + s);
    } else if (b[0] == 1) {
      CopyWords(r, a, na);
      SetWords(r + na, 0, s);
    } else {
      r[na] = MultiplyWord(r, a, na, b[0]);
      r[na + 1] = 0;
    }
    return;
  }
  // The longer operand in pieces of s words: the products of the even pieces tile
  // the result, those of the odd pieces tile the scratch from word s on; one
  // addition joins them.
  Word* odd = scratch;
  Word* deeper = scratch + na;
  for (uint32_t piece = 0; piece * s < na; ++piece) {
    const uint32_t offset = piece * s;
    if (piece % 2 == 0) Multiply(r + offset, a + offset, b, s, deeper);
    else Multiply(odd + offset - s, a + offset, b, s, deeper);
  }
  SetWords(r + na, 0, s);
  AddWords(r + s, r + s, odd, na);
}

}  // namespace bigword
