// GMP as the reference for the multi-precision tests: conversion both ways, random
// operands (uniform and with long runs of ones and zeros, which reach the rare
// carry and correction paths) and readable failure output.
#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "util/bigint/BigInteger.h"

namespace bigtest {

class Mpz {
 public:
  Mpz() { mpz_init(v_); }
  explicit Mpz(long value) { mpz_init_set_si(v_, value); }
  explicit Mpz(const char* decimal) { mpz_init_set_str(v_, decimal, 10); }
  explicit Mpz(const CBigInteger& value) {
    mpz_init(v_);
    mpz_import(v_, value.WordLength(), -1, sizeof(uint32_t), 0, 0, value.Words());
    if (value.IsNegative()) mpz_neg(v_, v_);
  }
  Mpz(const Mpz& other) { mpz_init_set(v_, other.v_); }
  Mpz& operator=(const Mpz& other) {
    mpz_set(v_, other.v_);
    return *this;
  }
  ~Mpz() { mpz_clear(v_); }

  mpz_ptr get() { return v_; }
  mpz_srcptr get() const { return v_; }
  operator mpz_ptr() { return v_; }           // NOLINT: passes straight to mpz_* calls
  operator mpz_srcptr() const { return v_; }  // NOLINT

  CBigInteger Big() const {
    std::vector<uint32_t> words(mpz_size(v_) * 2 + 1);
    size_t count = 0;
    mpz_export(words.data(), &count, -1, sizeof(uint32_t), 0, 0, v_);
    CBigInteger r;
    r.FromWords(words.data(), static_cast<uint32_t>(count), false, mpz_sgn(v_) < 0 ? 1 : 0);
    return r;
  }
  std::string Hex() const {
    char* text = mpz_get_str(nullptr, 16, v_);
    std::string s(text);
    void (*release)(void*, size_t) = nullptr;
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(text, s.size() + 1);
    return s;
  }

 private:
  mpz_t v_;
};

inline std::string Hex(const CBigInteger& value) { return Mpz(value).Hex(); }

// Fixed-seed random operands.
class RandomOperands {
 public:
  explicit RandomOperands(unsigned long seed) {
    gmp_randinit_mt(state_);
    gmp_randseed_ui(state_, seed);
  }
  ~RandomOperands() { gmp_randclear(state_); }
  RandomOperands(const RandomOperands&) = delete;
  RandomOperands& operator=(const RandomOperands&) = delete;

  // A value of exactly `words` significant words (top word non-zero), alternating
  // between uniform bits and long runs; negative with probability 1/2 when `signed_`.
  Mpz Words(uint32_t words, bool signed_ = false) {
    Mpz r;
    const mp_bitcnt_t bits = 32ul * words;
    do {
      if (Below(2) == 0) mpz_urandomb(r, state_, bits);
      else mpz_rrandomb(r, state_, bits);
    } while (mpz_sizeinbase(r, 2) <= bits - 32 || mpz_sgn(r.get()) == 0);
    if (signed_ && Below(2) == 0) mpz_neg(r, r);
    return r;
  }
  Mpz Bits(uint32_t bits) {
    Mpz r;
    mpz_urandomb(r, state_, bits);
    return r;
  }
  Mpz OddBits(uint32_t bits) {
    Mpz r = Bits(bits);
    mpz_setbit(r, 0);
    mpz_setbit(r, bits - 1);
    return r;
  }
  unsigned long Below(unsigned long n) { return gmp_urandomm_ui(state_, n); }

 private:
  gmp_randstate_t state_;
};

// Equality with both values in hexadecimal on failure.
inline ::testing::AssertionResult SameValue(const CBigInteger& actual, const Mpz& expected) {
  if (Mpz(actual).Hex() == expected.Hex() && !(actual.IsZero() && actual.IsNegative()))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << Hex(actual) << ", expected " << expected.Hex();
}

}  // namespace bigtest

inline void PrintTo(const CBigInteger& value, std::ostream* os) { *os << bigtest::Hex(value); }
