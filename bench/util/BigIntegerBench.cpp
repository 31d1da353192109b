// Multi-precision arithmetic, GMP as the baseline on the same operands: 2048-bit
// products and 1024-bit modular exponentiation (odd modulus, full-length exponent).
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "util/bigint/BigInteger.h"
#include "util/bigint/NumberTheory.h"

namespace {

// The GMP half has no destructor of its own, so it must be cleared by the Operands that
// initialised it.
struct Operand {
  mpz_t gmp;
  CBigInteger ours;
};

class Operands {
 public:
  Operands() {
    gmp_randinit_mt(state_);
    // The fixed seed makes each Operands hand out the same sequence, so a benchmark and its
    // baseline get equal numbers as long as they call Take with the same arguments in the same
    // order.
    gmp_randseed_ui(state_, 2048);
  }
  ~Operands() {
    for (auto& o : values_) mpz_clear(o.gmp);
    gmp_randclear(state_);
  }
  // A random value of exactly `bits` bits, odd when asked.
  const Operand& Take(uint32_t bits, bool odd) {
    values_.emplace_back();
    Operand& o = values_.back();
    mpz_init(o.gmp);
    mpz_urandomb(o.gmp, state_, bits);
    // mpz_urandomb may return a shorter number; setting the top bit fixes the length, so bits must
    // be at least 1.
    mpz_setbit(o.gmp, bits - 1);
    if (odd) mpz_setbit(o.gmp, 0);
    // For 2048 bits this gives 65 words where the export needs 64; the spare one covers lengths
    // that are no multiple of 32.
    std::vector<uint32_t> words(bits / 32 + 1);
    size_t count = 0;
    // Order -1 puts the least significant word first, and count receives the number of words
    // written.
    mpz_export(words.data(), &count, -1, sizeof(uint32_t), 0, 0, o.gmp);
    o.ours.FromWords(words.data(), static_cast<uint32_t>(count), false, 0);
    return o;
  }

 private:
  gmp_randstate_t state_;
  std::deque<Operand> values_;  // references stay valid as values are added
};

void BM_Multiply2048(benchmark::State& state) {
  Operands ops;
  const Operand& a = ops.Take(2048, false);
  const Operand& b = ops.Take(2048, false);
  for (auto _ : state) benchmark::DoNotOptimize(a.ours * b.ours);
}

void BM_Multiply2048_Baseline(benchmark::State& state) {
  Operands ops;
  const Operand& a = ops.Take(2048, false);
  const Operand& b = ops.Take(2048, false);
  mpz_t r;
  mpz_init(r);
  for (auto _ : state) {
    mpz_mul(r, a.gmp, b.gmp);
    benchmark::DoNotOptimize(r);
  }
  mpz_clear(r);
}

void BM_PowMod1024(benchmark::State& state) {
  Operands ops;
  const Operand& x = ops.Take(1024, false);
  const Operand& e = ops.Take(1024, false);
  // Both x and m have bit 1023 set, so x may exceed m, though it stays below 2m; neither side
  // reduces it beforehand.
  const Operand& m = ops.Take(1024, true);
  for (auto _ : state) benchmark::DoNotOptimize(PowModOdd(x.ours, e.ours, m.ours));
}

void BM_PowMod1024_Baseline(benchmark::State& state) {
  Operands ops;
  const Operand& x = ops.Take(1024, false);
  const Operand& e = ops.Take(1024, false);
  const Operand& m = ops.Take(1024, true);
  mpz_t r;
  mpz_init(r);
  for (auto _ : state) {
    mpz_powm(r, x.gmp, e.gmp, m.gmp);
    benchmark::DoNotOptimize(r);
  }
  mpz_clear(r);
}

}  // namespace

BENCHMARK(BM_Multiply2048);
BENCHMARK(BM_Multiply2048_Baseline);
BENCHMARK(BM_PowMod1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PowMod1024_Baseline)->Unit(benchmark::kMicrosecond);
