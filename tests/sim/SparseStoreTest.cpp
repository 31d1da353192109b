// The DRAM store: random writes read back what a plain sector array holds, and equal
// chunks share one buffer however they were written (whole, in parts, repeated in
// the same place of consecutive writes or elsewhere), wherever the sectors lie
// (across the index's pages, far out); a copy of the store keeps what it held
// while the original changes, and zeros written back leave nothing held.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "sim/SparseStore.h"

namespace {

using sim::SparseStore;

// Distinct non-zero chunk contents of a plain sector array that stands for the
// sectors from `base` on (the store's chunks lie on multiples of its chunk size;
// sectors outside the array are zero).
size_t DistinctChunks(const std::vector<uint8_t>& plain, uint64_t base) {
  constexpr uint64_t kChunk = SparseStore::kChunkSectors;
  const uint64_t sectors = plain.size() / 512;
  std::set<std::vector<uint8_t>> seen;
  for (uint64_t chunk = base / kChunk; chunk * kChunk < base + sectors; ++chunk) {
    std::vector<uint8_t> bytes(SparseStore::kChunkBytes, 0);
    for (uint64_t s = chunk * kChunk; s < (chunk + 1) * kChunk; ++s) {
      if (s >= base && s < base + sectors)
        std::memcpy(&bytes[(s - chunk * kChunk) * 512], &plain[(s - base) * 512], 512);
    }
    bool zero = true;
    for (uint8_t b : bytes) zero = zero && b == 0;
    if (!zero) seen.insert(std::move(bytes));
  }
  return seen.size();
}

class SparseStoreTest : public ::testing::TestWithParam<uint64_t> {};

// The plain array stands for the sectors from GetParam() on.
TEST_P(SparseStoreTest, ReadsBackWhatAPlainSectorArrayHoldsAndSharesEqualChunks) {
  constexpr uint64_t kSectors = 64 * 40;
  const uint64_t base = GetParam();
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
    store.Write(base + lba, n, data.data());
    std::memcpy(&plain[lba * 512], data.data(), data.size());

    const uint64_t from = rng() % kSectors;
    const auto count = static_cast<uint32_t>(1 + rng() % (kSectors - from));
    store.Read(base + from, count, back.data());
    ASSERT_EQ(0, std::memcmp(back.data(), &plain[from * 512], count * 512u)) << "op " << op;
    if (op % 50 == 0) { ASSERT_EQ(store.DistinctBuffers(), DistinctChunks(plain, base)) << "op " << op; }
  }
  store.Read(base, kSectors, back.data());
  EXPECT_EQ(back, plain);
  EXPECT_EQ(store.DistinctBuffers(), DistinctChunks(plain, base));

  // A copy (a drive's state is copied whole) is not changed by writes to the
  // original, nor the original by writes to the copy.
  SparseStore copy = store;
  std::vector<uint8_t> fresh(kSectors * 512);
  for (auto& x : fresh) x = static_cast<uint8_t>(rng());
  copy.Write(base, kSectors, fresh.data());
  store.Read(base, kSectors, back.data());
  EXPECT_EQ(back, plain);
  copy.Read(base, kSectors, back.data());
  EXPECT_EQ(back, fresh);

  // Zeros over everything leave no chunk and no buffer; the sectors read as zero.
  const std::vector<uint8_t> zeros(kSectors * 512, 0);
  store.Write(base, kSectors, zeros.data());
  EXPECT_EQ(store.StoredChunks(), 0u);
  EXPECT_EQ(store.DistinctBuffers(), 0u);
  store.Read(base, kSectors, back.data());
  EXPECT_EQ(back, zeros);
  copy.Read(base, kSectors, back.data());
  EXPECT_EQ(back, fresh);
}

// From sector 0; across the boundary of two pages of the index (1024 chunks of
// 64 sectors), not chunk-aligned; far out on a large drive.
INSTANTIATE_TEST_SUITE_P(Bases, SparseStoreTest, ::testing::Values(0u, 1024u * 64u - 1000u, (1ull << 40) + 17u));

}  // namespace
