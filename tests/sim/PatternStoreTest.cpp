// The user-area store: runs of written patterns read back exactly what a plain
// sector array would, and a burn-in that writes one pattern over the drive and
// clears it again costs one pattern and one run.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "sim/PatternStore.h"

namespace {

using sim::PatternStore;

// Random writes (a few recurring buffers, zeros, fresh data, lengths that do and do
// not divide each other, overlapping and adjacent) against a plain array.
TEST(PatternStoreTest, ReadsBackWhatAPlainSectorArrayHolds) {
  constexpr uint64_t kSectors = 700;
  std::vector<uint8_t> plain(kSectors * 512, 0);
  PatternStore store;
  std::mt19937 rng(15);
  std::vector<std::vector<uint8_t>> recurring;
  for (uint32_t n : {1u, 3u, 8u, 8u, 64u}) {
    std::vector<uint8_t> b(n * 512);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    recurring.push_back(b);
  }
  std::vector<uint8_t> back(kSectors * 512);
  uint64_t next = 0;
  for (int op = 0; op < 3000; ++op) {
    std::vector<uint8_t> data;
    const int kind = static_cast<int>(rng() % 4);
    if (kind < 2) {
      data = recurring[rng() % recurring.size()];
    } else {
      const uint32_t n = 1 + rng() % 40;
      data.assign(n * 512, 0);
      if (kind == 3) {
        for (auto& x : data) x = static_cast<uint8_t>(rng());
      }
    }
    const uint32_t n = static_cast<uint32_t>(data.size() / 512);
    // Mostly right behind the previous write, as a sequential test writes.
    uint64_t lba = rng() % 3 == 0 ? rng() % (kSectors - n) : next;
    if (lba + n > kSectors) lba = 0;
    next = lba + n;
    store.Write(lba, n, data.data());
    std::memcpy(&plain[lba * 512], data.data(), data.size());

    const uint64_t from = rng() % kSectors;
    const auto count = static_cast<uint32_t>(1 + rng() % (kSectors - from));
    store.Read(from, count, back.data());
    ASSERT_EQ(0, std::memcmp(back.data(), &plain[from * 512], count * 512u)) << "op " << op;
  }
  store.Read(0, kSectors, back.data());
  EXPECT_EQ(back, plain);
}

TEST(PatternStoreTest, BurnInOfOnePatternCostsOneRun) {
  std::vector<uint8_t> pattern(128 * 512);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  const std::vector<uint8_t> zeros(pattern.size(), 0);
  const uint64_t sectors = (256ull << 20) / 512;
  const uint64_t start = 7;  // not aligned to anything
  PatternStore store;
  for (uint64_t lba = start; lba < start + sectors; lba += 128) store.Write(lba, 128, pattern.data());
  EXPECT_EQ(store.Runs(), 1u);
  EXPECT_EQ(store.PatternBytes(), pattern.size());

  std::vector<uint8_t> back(pattern.size());
  store.Read(start + sectors - 128, 128, back.data());
  EXPECT_EQ(back, pattern);
  store.Read(start + 64, 128, back.data());
  EXPECT_EQ(0, std::memcmp(back.data(), &pattern[64 * 512], 64 * 512));
  EXPECT_EQ(0, std::memcmp(back.data() + 64 * 512, pattern.data(), 64 * 512));

  // Rewriting a piece with its own data leaves one run; another buffer splits it.
  store.Write(start + 128 * 5, 128, pattern.data());
  EXPECT_EQ(store.Runs(), 1u);
  std::vector<uint8_t> one(512, 0x5A);
  store.Write(start + 1000, 1, one.data());
  EXPECT_EQ(store.Runs(), 3u);

  // Read, compare and clear, as the burn-in does: nothing is left, and the buffer
  // written last is kept only while a run still holds it.
  store.Write(start + sectors - 128, 128, pattern.data());
  for (uint64_t lba = start; lba < start + sectors - 128; lba += 128) store.Write(lba, 128, zeros.data());
  EXPECT_EQ(store.HeldBytes(), pattern.size());
  store.Write(start + sectors - 128, 128, zeros.data());
  EXPECT_TRUE(store.Empty());
  store.Read(start, 128, back.data());
  EXPECT_EQ(back, zeros);
  EXPECT_EQ(store.PatternBytes(), 0u);
  EXPECT_EQ(store.HeldBytes(), 0u);
}

}  // namespace
