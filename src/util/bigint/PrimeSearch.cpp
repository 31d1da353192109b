/*
 * Tests big integers for probable primality and draws random values and primes from an interval.
 * FindPrimeFrom takes candidates from a sieve and runs a base 2 strong test before LooksPrime,
 * which settles small values by table and larger ones by a base 3 strong test and a Lucas test.
 * DrawOfKind picks a random start and searches a short window above it, and ConfirmPrime adds
 * rounds with random bases. The random bases and draws come from the caller's generator and
 * advance it.
 */
#include "util/bigint/PrimeSearch.h"

#include <algorithm>
#include <stdexcept>

#include "util/bigint/CandidateSieve.h"
#include "util/bigint/IsaacRandom.h"
#include "util/bigint/NumberTheory.h"
#include "util/bigint/SmallPrimeTable.h"
#include "util/bigint/WordArray.h"

namespace {

// Like FindPrimeFrom, but an even start other than 2 moves to the next odd value.
bool FindPrimeFromOdd(CBigInteger& p, const CBigInteger& max) {
  CBigInteger start = p;
  if (start.IsEven() && start != 2) ++start;
  // FindPrimeFrom throws on a start above max, which the step to an odd value can cause, so that
  // case is answered here as no prime found.
  if (start > max) return false;
  if (!FindPrimeFrom(start, max)) return false;
  p = start;
  return true;
}

}  // namespace

bool PassesStrongTest(const CBigInteger& n, const CBigInteger& b) {
  if (n <= 3) return n == 2 || n == 3;
  if (n.IsEven()) return false;
  if (GreatestCommonDivisor(b, n) != 1) return false;
  const CBigInteger nMinusOne = n - 1;
  const uint32_t a = nMinusOne.LowestSetBit();
  // n - 1 = 2^a * m with m odd. For n = 13 and b = 2, a is 2 and m is 3, so z starts at 8 and one
  // squaring gives 64 mod 13 = 12, which passes.
  const CBigInteger m = nMinusOne >> a;
  CBigInteger z = PowModOdd(b, m, n);
  if (z == 1 || z == nMinusOne) return true;
  for (uint32_t j = 1; j < a; ++j) {
    z = MulMod(z, z, n);
    if (z == nMinusOne) return true;
    // Reaching 1 without meeting n - 1 first exposes a square root of 1 other than 1 and -1, so n
    // is composite.
    if (z == 1) return false;
  }
  return false;
}

bool MillerRabinRounds(CIsaacRandom& source, const CBigInteger& n, uint32_t rounds) {
  if (n <= 3) return n == 2 || n == 3;
  const CBigInteger highest = n - 2;
  CBigInteger base;
  for (uint32_t i = 0; i < rounds; ++i) {
    base.DrawInRange(source, 2, highest);
    if (!PassesStrongTest(n, base)) return false;
  }
  return true;
}

bool PassesStrongLucasTest(const CBigInteger& n) {
  if (n <= 1) return false;
  if (n.IsEven()) return n == 2;
  CBigInteger b = 3;
  int symbol = 0;
  for (uint32_t tries = 0;;) {
    symbol = JacobiSymbol(b * b - 4, n);
    if (symbol != 1) break;
    // a square n has no non-residue to find
    if (++tries == 64 && n.IsPerfectSquare()) return false;
    b += 2;
  }
  if (symbol == 0) return false;
  const CBigInteger nPlusOne = n + 1;
  const CBigInteger nMinusTwo = n - 2;
  const uint32_t a = nPlusOne.LowestSetBit();
  // The index n + 1 is split into its odd part and a doublings, each done by V_2j = V_j^2 - 2. For
  // n = 7, b = 3 works and a is 3: z runs 3, 0, 5, and 5 is n - 2, so 7 passes.
  CBigInteger z = LucasSequenceV(nPlusOne >> a, b, n);
  if (z == 2 || z == nMinusTwo) return true;
  for (uint32_t i = 1; i < a; ++i) {
    z = (z * z - 2) % n;
    if (z == nMinusTwo) return true;
    // 2 maps to itself under z^2 - 2, so n - 2 can no longer turn up.
    if (z == 2) return false;
  }
  return false;
}

bool LooksPrime(const CBigInteger& n) {
  // Negative values take this branch too; the sign check rejects them before the cast to unsigned.
  if (n <= static_cast<int32_t>(CSmallPrimeTable::kLargest))
    return n.IsPositive() && CSmallPrimeTable::Shared().Contains(static_cast<uint32_t>(n.ToLong()));
  return PassesStrongTest(n, 3) && PassesStrongLucasTest(n);
}

bool ConfirmPrime(CIsaacRandom& source, const CBigInteger& p, int level) {
  if (!LooksPrime(p) || !MillerRabinRounds(source, p, 1)) return false;
  return level == 0 || MillerRabinRounds(source, p, 10);
}

bool FindPrimeFrom(CBigInteger& p, const CBigInteger& max) {
  CCandidateSieve sieve(p, max, 2, 0);
  CBigInteger candidate;
  while (sieve.TakeNextCandidate(candidate)) {
    if (PassesStrongTest(candidate, 2) && LooksPrime(candidate)) {
      p = candidate;
      return true;
    }
  }
  return false;
}

// --- random draws (members of CBigInteger) ---------------------------------------

void CBigInteger::DrawInRange(CIsaacRandom& source, const CBigInteger& min, const CBigInteger& max) {
  if (!max.IsPositive()) throw std::invalid_argument("draw needs a positive maximum");
  if (min > max) throw std::invalid_argument("draw range starts above its end");
  // An offset in 0..max-min, drawn word by word with the top word masked to the
  // span's bit length and redrawn until it fits: fewer than two draws on average
  // however narrow the range.
  const CBigInteger span = max - min;
  // When min equals max the span is 0, but one word is still examined; its mask is 0, so the
  // offset is 0.
  const uint32_t k = std::max(span.WordLength(), 1u);
  const uint32_t topBits = bigword::BitPrecision(span.limbs_[k - 1]);
  // A full word is handled apart because shifting by 32 is undefined. For a span of 9 the mask is
  // 15, and offsets 10 to 15 are drawn again.
  const uint32_t mask = topBits == 32 ? 0xFFFFFFFFu : (1u << topBits) - 1;
  CBigInteger offset;
  offset.Allocate(bigword::SizeClass(k));
  do {
    for (uint32_t i = 0; i + 1 < k; ++i) offset.limbs_[i] = source.NextWord();
    offset.limbs_[k - 1] = source.NextWord() & mask;
  } while (offset > span);
  *this = min + offset;
}

bool CBigInteger::DrawOfKind(CIsaacRandom& source, const CBigInteger& min, const CBigInteger& max, int kind) {
  if (max <= min) return false;
  if (kind == kOdd) {
    DrawInRange(source, min, max);
    // Setting the low bit can lift an even draw one past max, as 10 becomes 11 for max = 10; the
    // call then returns false.
    AssignBit(0, true);
    return *this <= max;
  }
  if (kind != kPrime) return false;
  // Primes near 2^b lie about 0.69 * b apart on average, so a window of 2 * b usually contains
  // one. For 512 bits that is 1024 against a mean gap of about 355.
  const uint32_t window = 2 * max.BitLength();
  for (uint32_t attempt = 1;; ++attempt) {
    if (attempt == 16) {
      // Many misses: make sure the interval holds a prime at all.
      CBigInteger probe = min;
      // Checked once: if a prime is found, the later draws can reach it and the loop needs no
      // limit. The probe is not returned, so the result still comes from a random start.
      if (!FindPrimeFromOdd(probe, max)) return false;
    }
    DrawInRange(source, min, max);
    CBigInteger bound = *this + static_cast<int32_t>(window);
    if (bound > max) bound = max;
    if (FindPrimeFromOdd(*this, bound)) return true;
  }
}
