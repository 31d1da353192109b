/*
 * Implements the value side of the signed big integer: storage, conversion, bit access,
 * comparison, addition, multiplication and shifts. Word-level loops are delegated to the bigword
 * functions, while the methods here choose storage sizes and settle the sign. Results are mostly
 * built in a fresh object by magnitude, then given a sign and passed through Normalise. Much of
 * the arithmetic runs over the allocated words, not just the significant ones, so the words above
 * the value have to stay zero.
 */
#include "util/bigint/BigInteger.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "util/bigint/WordArray.h"
#include "util/bigint/WordProduct.h"

using bigword::SizeClass;
using bigword::Word;

namespace {

Word* AllocateWords(uint32_t n) {
  void* p = std::malloc(static_cast<size_t>(n) * sizeof(Word));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<Word*>(p);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// --- storage ---------------------------------------------------------------

void CBigInteger::Allocate(uint32_t words) {
  // The new block is obtained before the old one is freed, so a failed allocation leaves the value
  // as it was. sign_ is not touched here; callers that reuse an object set it themselves.
  Word* fresh = AllocateWords(words);
  bigword::SetWords(fresh, 0, words);
  std::free(limbs_);
  limbs_ = fresh;
  size_ = words;
}

void CBigInteger::Grow(uint32_t words) {
  if (size_ >= words) return;
  // realloc leaves the old block valid on failure, so limbs_ is replaced only after the null
  // check. The added words are then cleared, because realloc leaves them undefined and they count
  // as part of the magnitude.
  void* p = std::realloc(limbs_, static_cast<size_t>(words) * sizeof(Word));
  if (p == nullptr) throw std::bad_alloc();
  limbs_ = static_cast<Word*>(p);
  bigword::SetWords(limbs_ + size_, 0, words - size_);
  size_ = words;
}

// To be called after any step that can bring a negative magnitude down to zero. CompareTo looks at
// the signs first and IsZero requires sign 0, so a zero with sign 1 would compare below zero and
// not be recognised as zero.
void CBigInteger::Normalise() {
  if (sign_ != 0 && WordLength() == 0) sign_ = 0;
}

// --- construction ----------------------------------------------------------

CBigInteger::CBigInteger() { Allocate(2); }

CBigInteger::CBigInteger(int32_t value) {
  Allocate(2);
  if (value < 0) {
    sign_ = 1;
    // Negating in unsigned arithmetic also covers the smallest int32_t, whose magnitude 0x80000000
    // has no positive signed counterpart.
    limbs_[0] = 0u - static_cast<uint32_t>(value);
  } else {
    limbs_[0] = static_cast<uint32_t>(value);
  }
}

CBigInteger::CBigInteger(int sign, uint32_t high, uint32_t low) {
  Allocate(2);
  limbs_[0] = low;
  limbs_[1] = high;
  sign_ = sign != 0 ? 1 : 0;
  Normalise();
}

CBigInteger::CBigInteger(uint32_t value, uint32_t length) {
  Allocate(SizeClass(length));
  limbs_[0] = value;
}

CBigInteger::CBigInteger(std::string_view hexText) {
  std::vector<uint8_t> digits;
  digits.reserve(hexText.size());
  for (char c : hexText) {
    const int d = HexDigit(c);
    if (d >= 0) digits.push_back(static_cast<uint8_t>(d));
  }
  // Eight hex digits fill a word, rounded up: 9 digits need 2 words.
  const uint64_t words = (digits.size() + 7) / 8;
  Allocate(SizeClass(words));
  // The last digit is the least significant nibble.
  for (size_t i = 0; i < digits.size(); ++i) {
    // Counts nibbles from the right end. In "12345" the digit 1 has index 0 and nibble 4, so it
    // lands in word 0 shifted left by 16.
    const size_t nibble = digits.size() - 1 - i;
    limbs_[nibble / 8] |= static_cast<Word>(digits[i]) << (4 * (nibble % 8));
  }
  if (!hexText.empty() && hexText.front() == '-') sign_ = 1;
  Normalise();
}

CBigInteger::CBigInteger(const CBigInteger& other) {
  // Only the significant words count, so a copy may have smaller storage than its source.
  const uint32_t count = other.WordLength();
  Allocate(SizeClass(count));
  bigword::CopyWords(limbs_, other.limbs_, count);
  sign_ = other.sign_;
}

CBigInteger::CBigInteger(CBigInteger&& other) noexcept
    : limbs_(std::exchange(other.limbs_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      sign_(std::exchange(other.sign_, 0)) {}

CBigInteger& CBigInteger::operator=(const CBigInteger& other) {
  if (this == &other) return *this;
  const uint32_t count = other.WordLength();
  const uint32_t size = SizeClass(count);
  // Storage of the right size is reused. It is cleared first, since the old value may have had
  // more significant words than the copy overwrites.
  if (size_ == size) bigword::SetWords(limbs_, 0, size_);
  else Allocate(size);
  bigword::CopyWords(limbs_, other.limbs_, count);
  sign_ = other.sign_;
  return *this;
}

CBigInteger& CBigInteger::operator=(CBigInteger&& other) noexcept {
  // The old storage passes to the other object and is released with it; this is what happens to
  // the temporary in the compound operators.
  Swap(other);
  return *this;
}

CBigInteger::~CBigInteger() {
  std::free(limbs_);
  limbs_ = nullptr;
  size_ = 0;
}

CBigInteger CBigInteger::PowerOfTwo(uint32_t exponent) {
  CBigInteger r;
  r.Allocate(SizeClass(static_cast<uint64_t>(exponent) / 32 + 1));
  // Bit 32, for example, is bit 0 of word 1.
  r.limbs_[exponent / 32] = Word{1} << (exponent % 32);
  return r;
}

void CBigInteger::FromWords(const uint32_t* words, uint32_t count, bool byteSwap, int sign) {
  if (words == limbs_) return;
  const uint32_t significant = bigword::CountWords(words, count);
  const uint32_t size = SizeClass(significant);
  // The copy is finished before the old storage is freed, so the source words may lie inside this
  // object's own storage.
  Word* fresh = AllocateWords(size);
  bigword::CopyWords(fresh, words, significant, byteSwap);
  bigword::SetWords(fresh + significant, 0, size - significant);
  std::free(limbs_);
  limbs_ = fresh;
  size_ = size;
  sign_ = sign != 0 ? 1 : 0;
  Normalise();
}

bool CBigInteger::FitsInLong() const {
  if (ByteLength() > 4) return false;
  // The ranges differ by one at the end: a positive magnitude may reach 0x7FFFFFFF, a negative one
  // 0x80000000. Negating 0x80000001 gives 0x7FFFFFFF, which is not below zero as a signed number,
  // so that value is refused.
  if (sign_ == 0) return static_cast<int32_t>(limbs_[0]) >= 0;
  return static_cast<int32_t>(0u - limbs_[0]) < 0;
}

int32_t CBigInteger::ToLong() const {
  // A result of -1 can also be the real value, so callers that must tell the two apart ask
  // FitsInLong first.
  if (!FitsInLong()) return -1;
  return sign_ == 0 ? static_cast<int32_t>(limbs_[0]) : static_cast<int32_t>(0u - limbs_[0]);
}

// --- bits and sizes ---------------------------------------------------------

uint32_t CBigInteger::WordLength() const { return bigword::CountWords(limbs_, size_); }

uint32_t CBigInteger::ByteLength() const {
  const uint32_t count = WordLength();
  if (count == 0) return 0;
  // The top word counts only its used bytes: a value of 0x1FF has 9 bits there, and (9 + 7) / 8
  // gives 2 bytes.
  return 4 * (count - 1) + (bigword::BitPrecision(limbs_[count - 1]) + 7) / 8;
}

uint32_t CBigInteger::BitLength() const {
  const uint32_t count = WordLength();
  if (count == 0) return 0;
  return 32 * (count - 1) + bigword::BitPrecision(limbs_[count - 1]);
}

bool CBigInteger::TestBit(uint32_t n) const {
  if (n / 32 >= size_) return false;
  return ((limbs_[n / 32] >> (n % 32)) & 1u) != 0;
}

void CBigInteger::AssignBit(uint32_t n, bool value) {
  if (value) {
    // Setting a bit may enlarge the storage, whereas clearing one beyond it has nothing to do.
    Grow(SizeClass(static_cast<uint64_t>(n) / 32 + 1));
    limbs_[n / 32] |= Word{1} << (n % 32);
  } else if (n / 32 < size_) {
    limbs_[n / 32] &= ~(Word{1} << (n % 32));
    // Clearing the last set bit of a negative value leaves zero, which must lose its sign.
    Normalise();
  }
}

uint8_t CBigInteger::ByteAt(uint32_t n) const {
  if (n / 4 >= size_) return 0;
  return static_cast<uint8_t>(limbs_[n / 4] >> (8 * (n % 4)));
}

uint32_t CBigInteger::BitField(uint32_t first, uint32_t count) const {
  if (count == 0) return 0;
  if (count > 32) count = 32;
  const uint32_t word = first / 32;
  const Word low = word < size_ ? limbs_[word] : 0;
  const Word high = word + 1 < size_ ? limbs_[word + 1] : 0;
  // The field may straddle two words, so both are joined before shifting. With first = 28 and
  // count = 8, the result takes the top 4 bits of word 0 and the low 4 bits of word 1. Words
  // beyond the storage read as zero.
  const uint64_t bits = bigword::Join(high, low) >> (first % 32);
  return static_cast<uint32_t>(count == 32 ? bits : bits & ((uint64_t{1} << count) - 1));
}

uint32_t CBigInteger::LowestSetBit() const {
  for (uint32_t i = 0; i < size_; ++i) {
    if (limbs_[i] != 0) return 32 * i + static_cast<uint32_t>(std::countr_zero(limbs_[i]));
  }
  return 0;
}

bool CBigInteger::IsZero() const { return sign_ == 0 && WordLength() == 0; }

bool CBigInteger::IsPositive() const { return sign_ == 0 && WordLength() != 0; }

bool CBigInteger::IsPlusOrMinusOne() const { return WordLength() == 1 && limbs_[0] == 1; }

bool CBigInteger::IsDivisibleBy3() const {
  // 2^32 is 1 mod 3, so bits at even positions weigh +1 and at odd positions -1.
  int64_t difference = 0;
  // A word has an even number of bits, so the same masks fit every word. For 6 (binary 110) the
  // weights are -1 and +1, giving 0 and divisible; for 5 (binary 101) they add up to 2, so it is
  // not.
  for (uint32_t i = 0; i < size_; ++i) {
    difference += std::popcount(limbs_[i] & 0x55555555u);
    difference -= std::popcount(limbs_[i] & 0xAAAAAAAAu);
  }
  return difference % 3 == 0;
}

void CBigInteger::Swap(CBigInteger& other) noexcept {
  std::swap(limbs_, other.limbs_);
  std::swap(size_, other.size_);
  std::swap(sign_, other.sign_);
}

// --- comparison -------------------------------------------------------------

int CBigInteger::CompareMagnitude(const CBigInteger& b) const {
  const uint32_t na = WordLength();
  const uint32_t nb = b.WordLength();
  // With equal storage or not, the value with more significant words is larger; the words
  // themselves are compared only when the counts agree.
  if (na != nb) return na > nb ? 1 : -1;
  return bigword::CompareWords(limbs_, b.limbs_, na);
}

int CBigInteger::CompareTo(const CBigInteger& b) const {
  if (sign_ != b.sign_) return sign_ == 0 ? 1 : -1;
  const int magnitude = CompareMagnitude(b);
  // Between two negatives the larger magnitude is the smaller value: -5 against -3 compares as 1
  // by magnitude and returns -1.
  return sign_ == 0 ? magnitude : -magnitude;
}

// --- sign -------------------------------------------------------------------

CBigInteger CBigInteger::operator-() const {
  CBigInteger r(*this);
  r.ChangeSign();
  return r;
}

void CBigInteger::ChangeSign() {
  if (WordLength() != 0) sign_ ^= 1;
}

CBigInteger CBigInteger::Magnitude() const {
  CBigInteger r(*this);
  r.sign_ = 0;
  return r;
}

// --- increment and decrement -------------------------------------------------

void CBigInteger::IncrementMagnitude() {
  // A carry comes out only when every allocated word was 0xFFFFFFFF. All of them are then zero,
  // and the value is a single 1 in the first added word. Doubling keeps the storage a size class.
  if (bigword::IncrementWords(limbs_, size_) != 0) {
    const uint32_t old = size_;
    Grow(2 * old);
    limbs_[old] = 1;
  }
}

CBigInteger& CBigInteger::operator++() {
  if (sign_ == 0) {
    IncrementMagnitude();
  } else {
    // Adding one to a negative value shrinks its magnitude; -1 becomes 0 here, hence the
    // Normalise.
    bigword::DecrementWords(limbs_, size_);
    Normalise();
  }
  return *this;
}

CBigInteger& CBigInteger::operator--() {
  if (sign_ != 0) {
    IncrementMagnitude();
  } else if (WordLength() == 0) {
    // Zero has no magnitude to take from, so stepping down to -1 is written out directly.
    limbs_[0] = 1;
    sign_ = 1;
  } else {
    bigword::DecrementWords(limbs_, size_);
  }
  return *this;
}

CBigInteger CBigInteger::operator++(int) {
  CBigInteger before(*this);
  ++*this;
  return before;
}

CBigInteger CBigInteger::operator--(int) {
  CBigInteger before(*this);
  --*this;
  return before;
}

// --- addition and subtraction -------------------------------------------------

CBigInteger CBigInteger::AddMagnitudes(const CBigInteger& a, const CBigInteger& b) {
  // The operands are ordered by storage size, not by value, so that the word loop over the shorter
  // one stays inside both.
  const CBigInteger& longer = a.size_ >= b.size_ ? a : b;
  const CBigInteger& shorter = a.size_ >= b.size_ ? b : a;
  const uint32_t n = longer.size_;
  CBigInteger r;
  r.Allocate(n);
  bigword::CopyWords(r.limbs_, longer.limbs_, n);
  Word carry = bigword::AddWords(r.limbs_, r.limbs_, shorter.limbs_, shorter.size_);
  // The carry out of the common words runs on through the rest of the longer operand. If it leaves
  // the top as well, the sum needs one more word, whose value is 1.
  carry = bigword::IncrementWords(r.limbs_ + shorter.size_, n - shorter.size_, carry);
  if (carry != 0) {
    r.Grow(2 * n);
    r.limbs_[n] = 1;
  }
  return r;
}

CBigInteger CBigInteger::SubtractMagnitudes(const CBigInteger& a, const CBigInteger& b) {
  const bool reversed = a.CompareMagnitude(b) < 0;
  const CBigInteger& larger = reversed ? b : a;
  const CBigInteger& smaller = reversed ? a : b;
  // The operand with the larger magnitude can still have the smaller storage, so the result takes
  // the larger of both sizes and its extra words stay zero from Allocate. Subtracting smaller from
  // larger means that no borrow leaves the top.
  const uint32_t n = std::max(a.size_, b.size_);
  CBigInteger r;
  r.Allocate(n);
  bigword::CopyWords(r.limbs_, larger.limbs_, larger.size_);
  const uint32_t common = smaller.size_;
  const Word borrow = bigword::SubtractWords(r.limbs_, r.limbs_, smaller.limbs_, common);
  bigword::DecrementWords(r.limbs_ + common, n - common, borrow);
  // The sign records the exchange: 3 - 5 is computed as 5 - 3 = 2 and marked negative.
  r.sign_ = reversed ? 1 : 0;
  r.Normalise();
  return r;
}

CBigInteger CBigInteger::SignedSum(const CBigInteger& a, const CBigInteger& b, bool negateB) {
  const bool aNegative = a.sign_ != 0;
  // Subtraction is addition with b's sign flipped. Equal signs add the magnitudes, different signs
  // subtract them: -3 + 5 ends as |5| - |3| = 2. A zero b may count as negative here without harm,
  // since its magnitude changes nothing.
  const bool bNegative = (b.sign_ != 0) != negateB;
  if (aNegative == bNegative) {
    CBigInteger r = AddMagnitudes(a, b);
    r.sign_ = aNegative ? 1 : 0;
    r.Normalise();
    return r;
  }
  return aNegative ? SubtractMagnitudes(b, a) : SubtractMagnitudes(a, b);
}

CBigInteger operator+(const CBigInteger& a, const CBigInteger& b) { return CBigInteger::SignedSum(a, b, false); }

CBigInteger operator-(const CBigInteger& a, const CBigInteger& b) { return CBigInteger::SignedSum(a, b, true); }

// The sum is complete in a temporary before it is assigned, so b may be this same object.
CBigInteger& CBigInteger::operator+=(const CBigInteger& b) { return *this = *this + b; }
CBigInteger& CBigInteger::operator-=(const CBigInteger& b) { return *this = *this - b; }

// --- multiplication -----------------------------------------------------------

CBigInteger operator*(const CBigInteger& a, const CBigInteger& b) {
  // Lengths are cut to the size class of the significant words, which spares work on oversized
  // storage. The words up to that length exist in each operand and are zero above the value.
  const uint32_t na = SizeClass(a.WordLength());
  const uint32_t nb = SizeClass(b.WordLength());
  CBigInteger r;
  r.Allocate(SizeClass(static_cast<uint64_t>(na) + nb));
  std::vector<Word> scratch(bigword::AnyProductScratchWords(na, nb));
  const Word* bWords = &a == &b ? a.limbs_ : b.limbs_;
  bigword::MultiplyAny(r.limbs_, a.limbs_, na, bWords, nb, scratch.data());
  r.sign_ = a.sign_ ^ b.sign_;
  // A negative number times zero gets sign 1 from the exclusive or, which is dropped here.
  r.Normalise();
  return r;
}

CBigInteger& CBigInteger::operator*=(const CBigInteger& b) { return *this = *this * b; }

// --- shifts -----------------------------------------------------------------

CBigInteger& CBigInteger::operator<<=(uint32_t bits) {
  const uint32_t count = WordLength();
  if (count == 0) return *this;
  // Room is made for the whole-word shift and for bits pushed into one more word: shifting 1 word
  // by 33 bits asks for 1 + 2 = 3 words, rounded up to a size class. Without it the top bits would
  // be lost.
  Grow(SizeClass(static_cast<uint64_t>(count) + (static_cast<uint64_t>(bits) + 31) / 32));
  bigword::ShiftLeftWords(limbs_, size_, bits / 32);
  bigword::ShiftLeftBits(limbs_, size_, bits % 32);
  return *this;
}

CBigInteger& CBigInteger::operator>>=(uint32_t bits) {
  bigword::ShiftRightWords(limbs_, size_, bits / 32);
  bigword::ShiftRightBits(limbs_, size_, bits % 32);
  // A small negative value can be shifted out completely: -1 >> 1 is 0.
  Normalise();
  return *this;
}

CBigInteger operator<<(const CBigInteger& a, uint32_t bits) {
  CBigInteger r(a);
  r <<= bits;
  return r;
}

CBigInteger operator>>(const CBigInteger& a, uint32_t bits) {
  CBigInteger r(a);
  r >>= bits;
  return r;
}
