// Signed arbitrary-precision integer of the crypto toolkit: sign and magnitude kept
// apart, the magnitude in 32-bit words (least significant first) in storage whose
// size is always a size class (2, 4, 8 or a power of two, see bigword::SizeClass).
// Words above the significant ones are zero, and zero is never negative.
//
// Division is Euclidean everywhere: the remainder lies in 0..|d|-1 and a = q*d + r.
// A zero divisor throws std::domain_error; failed allocation throws std::bad_alloc.
// A value moved from (by construction) may only be assigned to or destroyed.
#pragma once

#include <cstdint>
#include <string_view>

class CIsaacRandom;

class CBigInteger {
 public:
  // Value 0 in 2 words.
  CBigInteger();
  CBigInteger(int32_t value);  // implicit: small constants mix freely with values
  // 2 words: word 0 = low, word 1 = high; sign 1 is negative.
  CBigInteger(int sign, uint32_t high, uint32_t low);
  // Storage of the size class of `length` words, word 0 = value.
  CBigInteger(uint32_t value, uint32_t length);
  // Hexadecimal text: digits 0-9, A-F, a-f are read, every other character is
  // skipped ("0x1F", "1 F" and "1f" are all 31); a leading '-' negates; "" is 0.
  explicit CBigInteger(std::string_view hexText);

  CBigInteger(const CBigInteger& other);
  CBigInteger(CBigInteger&& other) noexcept;
  CBigInteger& operator=(const CBigInteger& other);
  CBigInteger& operator=(CBigInteger&& other) noexcept;
  ~CBigInteger();

  static CBigInteger PowerOfTwo(uint32_t exponent);
  // Copies the significant words of words[0..count), each byte-reversed when
  // byteSwap is set (word order kept), with the given sign.
  void FromWords(const uint32_t* words, uint32_t count, bool byteSwap, int sign);

  bool FitsInLong() const;
  // The value as a signed 32-bit number; -1 when it does not fit.
  int32_t ToLong() const;

  // Storage view: AllocatedWords() words, the significant ones first.
  const uint32_t* Words() const { return limbs_; }
  uint32_t AllocatedWords() const { return size_; }

  uint32_t WordLength() const;
  uint32_t ByteLength() const;
  uint32_t BitLength() const;
  bool TestBit(uint32_t n) const;
  void AssignBit(uint32_t n, bool value);
  uint8_t ByteAt(uint32_t n) const;
  // `count` bits (at most 32) from bit `first`, bit `first` lowest.
  uint32_t BitField(uint32_t first, uint32_t count) const;
  // Index of the lowest set bit of the magnitude (0 for zero).
  uint32_t LowestSetBit() const;

  bool IsZero() const;
  bool IsNegative() const { return sign_ != 0; }
  bool IsPositive() const;
  bool IsEven() const { return (limbs_[0] & 1u) == 0; }
  bool IsPlusOrMinusOne() const;
  bool IsDivisibleBy3() const;
  void Swap(CBigInteger& other) noexcept;

  int CompareMagnitude(const CBigInteger& b) const;
  int CompareTo(const CBigInteger& b) const;
  friend bool operator==(const CBigInteger& a, const CBigInteger& b) { return a.CompareTo(b) == 0; }
  friend bool operator!=(const CBigInteger& a, const CBigInteger& b) { return a.CompareTo(b) != 0; }
  friend bool operator<(const CBigInteger& a, const CBigInteger& b) { return a.CompareTo(b) < 0; }
  friend bool operator<=(const CBigInteger& a, const CBigInteger& b) { return a.CompareTo(b) <= 0; }
  friend bool operator>(const CBigInteger& a, const CBigInteger& b) { return a.CompareTo(b) > 0; }
  friend bool operator>=(const CBigInteger& a, const CBigInteger& b) { return a.CompareTo(b) >= 0; }

  CBigInteger operator-() const;
  void ChangeSign();
  CBigInteger Magnitude() const;

  CBigInteger& operator++();
  CBigInteger& operator--();
  CBigInteger operator++(int);
  CBigInteger operator--(int);

  friend CBigInteger operator+(const CBigInteger& a, const CBigInteger& b);
  friend CBigInteger operator-(const CBigInteger& a, const CBigInteger& b);
  friend CBigInteger operator*(const CBigInteger& a, const CBigInteger& b);
  friend CBigInteger operator/(const CBigInteger& a, const CBigInteger& d);
  friend CBigInteger operator%(const CBigInteger& a, const CBigInteger& d);
  // Shifts move the magnitude and keep the sign: >> truncates toward zero.
  friend CBigInteger operator<<(const CBigInteger& a, uint32_t bits);
  friend CBigInteger operator>>(const CBigInteger& a, uint32_t bits);
  CBigInteger& operator+=(const CBigInteger& b);
  CBigInteger& operator-=(const CBigInteger& b);
  CBigInteger& operator*=(const CBigInteger& b);
  CBigInteger& operator/=(const CBigInteger& d);
  CBigInteger& operator%=(const CBigInteger& d);
  CBigInteger& operator<<=(uint32_t bits);
  CBigInteger& operator>>=(uint32_t bits);

  // Euclidean division: r in 0..|d|-1, a = q*d + r. r and q may be a or d.
  static void DivMod(CBigInteger& r, CBigInteger& q, const CBigInteger& a, const CBigInteger& d);
  // The same rule for d = 2^n.
  static void DivModByPowerOfTwo(CBigInteger& r, CBigInteger& q, const CBigInteger& a, uint32_t n);
  // The same rule for a one-word divisor.
  static void DivModByWord(uint32_t& r, CBigInteger& q, const CBigInteger& a, uint32_t w);
  // Remainder by a one-word divisor, in 0..w-1.
  uint32_t RemainderByWord(uint32_t w) const;

  // Number theory on this value (NumberTheory.cpp).
  // The inverse modulo m in 0..m-1, or 0 when there is none (or m is not positive).
  CBigInteger ModInverse(const CBigInteger& m) const;
  // The inverse modulo the word w, or 0 when there is none.
  uint32_t ModInverseOfWord(uint32_t w) const;
  // The value itself when it is +1 or -1, else 0.
  CBigInteger UnitInverse() const;
  // Integer square root; 0 for values that are not positive.
  CBigInteger SquareRootFloor() const;
  bool IsPerfectSquare() const;

  // Random values (PrimeSearch.cpp).
  // A uniformly drawn value in min..max; throws std::invalid_argument unless
  // max is positive and min <= max.
  void DrawInRange(CIsaacRandom& source, const CBigInteger& min, const CBigInteger& max);
  enum Kind { kOdd = 0, kPrime = 1 };
  // An odd value or a prime in min..max; false when none was drawn.
  bool DrawOfKind(CIsaacRandom& source, const CBigInteger& min, const CBigInteger& max, int kind);

 private:
  friend class CMontgomeryContext;

  void Allocate(uint32_t words);  // fresh zeroed storage, contents discarded
  void Grow(uint32_t words);      // at least `words`, contents kept
  void Normalise();               // zero gets sign 0
  void IncrementMagnitude();      // a carry out of the top doubles the storage
  static CBigInteger AddMagnitudes(const CBigInteger& a, const CBigInteger& b);
  // |a| - |b| with its sign.
  static CBigInteger SubtractMagnitudes(const CBigInteger& a, const CBigInteger& b);
  static CBigInteger SignedSum(const CBigInteger& a, const CBigInteger& b, bool negateB);

  uint32_t* limbs_ = nullptr;
  uint32_t size_ = 0;
  int32_t sign_ = 0;
};
