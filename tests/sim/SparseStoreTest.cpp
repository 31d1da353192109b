// The DRAM store: random writes read back what a plain sector array holds, and equal
// chunks share one buffer however they were written (whole, in parts, repeated in
// the same place of consecutive writes or elsewhere).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "sim/SparseStore.h"

namespace {

using sim::SparseStore;

// Distinct non-zero chunk contents of a plain sector array.
size_t DistinctChunks(const std::vector<uint8_t>& plain) {
  std::set<std::vector<uint8_t>> seen;
  for (size_t at = 0; at + SparseStore::kChunkBytes <= plain.size(); at += SparseStore::kChunkBytes) {
    std::vector<uint8_t> chunk(plain.begin() + static_cast<long>(at),
                               plain.begin() + static_cast<long>(at + SparseStore::kChunkBytes));
    bool zero = true;
    for (uint8_t b : chunk) zero = zero && b == 0;
    if (!zero) seen.insert(std::move(chunk));
  }
  return seen.size();
}

TEST(SparseStoreTest, ReadsBackWhatAPlainSectorArrayHoldsAndSharesEqualChunks) {
  constexpr uint64_t kSectors = 64 * 40;
  std::vector<uint8_t> plain(kSectors * 512, 0);
  SparseStore store;
  std::mt19937 rng(23);
  // Buffers of 1 to 3 chunks (one repeats a chunk), written again and again.
  std::vector<std::vector<uint8_t>> recurring;
  for (uint32_t chunks : {1u, 2u, 3u}) {
    std::vector<uint8_t> b(chunks * SparseStore::kChunkBytes);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    recurring.push_back(b);
  }
  std::memcpy(recurring[2].data() + 2 * SparseStore::kChunkBytes, recurring[2].data(), SparseStore::kChunkBytes);

  std::vector<uint8_t> back(plain.size());
  uint64_t next = 0;
  for (int op = 0; op < 1500; ++op) {
    std::vector<uint8_t> data;
    const int kind = static_cast<int>(rng() % 5);
    if (kind < 3) {
      data = recurring[rng() % recurring.size()];
    } else {
      data.assign((1 + rng() % 100) * 512, 0);
      if (kind == 4) {
        for (auto& x : data) x = static_cast<uint8_t>(rng() % 3);  // fresh data
      }
    }
    const auto n = static_cast<uint32_t>(data.size() / 512);
    // Mostly right behind the previous write, chunk-aligned or not.
    uint64_t lba = rng() % 3 == 0 ? rng() % (kSectors - n) : next;
    if (lba + n > kSectors) lba = rng() % 2 ? 0 : 7;
    next = lba + n;
    store.Write(lba, n, data.data());
    std::memcpy(&plain[lba * 512], data.data(), data.size());

    const uint64_t from = rng() % kSectors;
    const auto count = static_cast<uint32_t>(1 + rng() % (kSectors - from));
    store.Read(from, count, back.data());
    ASSERT_EQ(0, std::memcmp(back.data(), &plain[from * 512], count * 512u)) << "op " << op;
    if (op % 50 == 0) { ASSERT_EQ(store.DistinctBuffers(), DistinctChunks(plain)) << "op " << op; }
  }
  store.Read(0, kSectors, back.data());
  EXPECT_EQ(back, plain);
  EXPECT_EQ(store.DistinctBuffers(), DistinctChunks(plain));
}

}  // namespace
