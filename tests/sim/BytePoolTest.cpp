// Drives share equal bytes: two drives' stores written the same buffer hold it
// once; a drive that then writes over part of it (or clears it) changes only what
// that drive reads; drives on many threads at once read back exactly what each
// was written; and the pool keeps nothing once the drives are gone.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "sim/BytePool.h"
#include "sim/PatternStore.h"
#include "sim/SharedBytes.h"
#include "sim/SparseStore.h"

namespace {

using sim::PatternStore;
using sim::SparseStore;

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

template <class Store>
std::vector<uint8_t> ReadBack(const Store& store, uint64_t lba, uint32_t sectors) {
  std::vector<uint8_t> out(static_cast<size_t>(sectors) * 512);
  store.Read(lba, sectors, out.data());
  return out;
}

// The pattern a user area holds at `lba` (null when none).
const void* PatternAt(const PatternStore& store, uint64_t lba) {
  for (const PatternStore::StoredRun& run : store.StoredRuns())
    if (run.start <= lba && lba < run.end) return run.pattern.get();
  return nullptr;
}

TEST(BytePoolTest, DrivesWrittenTheSameBytesHoldThemOnceAndChangeOnlyTheirOwn) {
  const size_t before = sim::PooledBufferCount();
  const std::vector<uint8_t> pattern = RandomBytes(1 << 20, 7);  // the data-path test's 1 MiB
  const uint32_t sectors = static_cast<uint32_t>(pattern.size() / 512);
  {
    // The user area: one buffer for both drives, in either drive's area.
    PatternStore a, b;
    a.Write(0, sectors, pattern.data());
    b.Write(4096, sectors, pattern.data());
    ASSERT_NE(PatternAt(a, 0), nullptr);
    EXPECT_EQ(PatternAt(a, 0), PatternAt(b, 4096));
    EXPECT_EQ(sim::PooledBufferCount(), before + 1);

    // A write over a part of one drive's data, and a clear of the other drive's
    // first half: each drive reads what it was written, the other's untouched.
    const std::vector<uint8_t> part = RandomBytes(8 * 512, 8);
    a.Write(100, 8, part.data());
    std::vector<uint8_t> expectA = pattern;
    std::memcpy(expectA.data() + 100 * 512, part.data(), part.size());
    EXPECT_EQ(ReadBack(a, 0, sectors), expectA);
    EXPECT_EQ(ReadBack(b, 4096, sectors), pattern);
    const std::vector<uint8_t> zeros(pattern.size() / 2, 0);
    b.Write(4096, sectors / 2, zeros.data());
    EXPECT_EQ(ReadBack(a, 0, sectors), expectA);
    std::vector<uint8_t> expectB = pattern;
    std::memset(expectB.data(), 0, zeros.size());
    EXPECT_EQ(ReadBack(b, 4096, sectors), expectB);

    // The DRAM: equal chunks of two drives are one buffer; a part written into one
    // drive's chunk makes that drive a buffer of its own.
    SparseStore c, d;
    const size_t withStores = sim::PooledBufferCount();
    const std::vector<uint8_t> chunk = RandomBytes(SparseStore::kChunkBytes, 9);
    c.Write(0, SparseStore::kChunkSectors, chunk.data());
    d.Write(SparseStore::kChunkSectors * 5, SparseStore::kChunkSectors, chunk.data());
    EXPECT_EQ(sim::PooledBufferCount(), withStores + 1);
    c.Write(3, 1, part.data());
    std::vector<uint8_t> expectC = chunk;
    std::memcpy(expectC.data() + 3 * 512, part.data(), 512);
    EXPECT_EQ(ReadBack(c, 0, SparseStore::kChunkSectors), expectC);
    EXPECT_EQ(ReadBack(d, SparseStore::kChunkSectors * 5, SparseStore::kChunkSectors), chunk);
    EXPECT_EQ(sim::PooledBufferCount(), withStores + 2);

    // Firmware blocks: the same block sent to two drives is one buffer; another
    // block given to one of them leaves the other's as it was.
    sim::SharedBytes e, f;
    e.assign(chunk.begin(), chunk.end());
    f.assign(chunk.begin(), chunk.end());
    EXPECT_TRUE(e.SharesWith(f));
    f.assign(part.begin(), part.end());
    EXPECT_EQ(e.Bytes(), chunk);
    EXPECT_EQ(f.Bytes(), part);
  }
  // Every drive gone: the pool holds none of their buffers.
  EXPECT_EQ(sim::PooledBufferCount(), before);
}

// Eight drives on eight threads write patterns some of which other drives write
// too (the same seed) and some their own, whole and in parts, over and over; each
// reads back exactly what a plain array of its own holds.
TEST(BytePoolTest, DrivesOnManyThreadsReadBackTheirOwnData) {
  const size_t before = sim::PooledBufferCount();
  constexpr int kDrives = 8;
  constexpr uint64_t kSectors = 64 * 24;
  std::vector<std::vector<uint8_t>> common;
  for (uint32_t seed = 0; seed < 3; ++seed) common.push_back(RandomBytes(64 * 4 * 512, 100 + seed));
  std::vector<int> mismatches(kDrives, 0);
  std::vector<std::thread> threads;
  for (int drive = 0; drive < kDrives; ++drive) {
    threads.emplace_back([&, drive] {
      std::mt19937 rng(static_cast<uint32_t>(drive));
      PatternStore user;
      SparseStore dram;
      std::vector<uint8_t> plain(kSectors * 512, 0);
      std::vector<uint8_t> back(plain.size());
      for (int op = 0; op < 400; ++op) {
        std::vector<uint8_t> data;
        switch (rng() % 4) {
          case 0:
          case 1: data = common[rng() % common.size()]; break;
          case 2: data = RandomBytes((1 + rng() % 100) * 512, rng()); break;
          default: data.assign((1 + rng() % 100) * 512, 0); break;
        }
        const uint32_t n = static_cast<uint32_t>(data.size() / 512);
        const uint64_t lba = rng() % (kSectors - n + 1);
        user.Write(lba, n, data.data());
        dram.Write(lba, n, data.data());
        std::memcpy(plain.data() + lba * 512, data.data(), data.size());
        if (op % 25 == 24) {
          user.Read(0, kSectors, back.data());
          mismatches[static_cast<size_t>(drive)] += back != plain;
          dram.Read(0, kSectors, back.data());
          mismatches[static_cast<size_t>(drive)] += back != plain;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int drive = 0; drive < kDrives; ++drive)
    EXPECT_EQ(mismatches[static_cast<size_t>(drive)], 0) << "drive " << drive;
  EXPECT_EQ(sim::PooledBufferCount(), before);
}

}  // namespace
