// The stores' zero check sees any non-zero byte wherever it sits (in a 4 KiB
// block or the tail), and the hash tells apart buffers that differ in one byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/ChunkBytes.h"

namespace {

TEST(ChunkBytesTest, ZeroCheckSeesEveryByte) {
  // The sizes sit on and beside 64 and 4096, so both whole blocks and leftover tails are met, and
  // size 0 counts as all zero.
  for (size_t size : {size_t{0}, size_t{1}, size_t{7}, size_t{63}, size_t{64}, size_t{65}, size_t{130}, size_t{4095},
                      size_t{4096}, size_t{4097}, size_t{8193}, size_t{32768}}) {
    std::vector<uint8_t> bytes(size, 0);
    EXPECT_TRUE(sim::AllZeroBytes(bytes.data(), bytes.size())) << size;
    // Small buffers are tried at each byte, larger ones at every 997th: 4096 gives 0, 997, 1994,
    // 2991 and 3988. The byte is cleared again so that only one is set at a time.
    for (size_t at = 0; at < size; at += (size > 200 ? 997 : 1)) {
      bytes[at] = 0x80;
      EXPECT_FALSE(sim::AllZeroBytes(bytes.data(), bytes.size())) << size << " at " << at;
      bytes[at] = 0;
    }
    // The stride can miss the final byte, so it is tried separately; an empty buffer has none.
    if (size) {
      bytes[size - 1] = 1;
      EXPECT_FALSE(sim::AllZeroBytes(bytes.data(), bytes.size())) << size << " last byte";
    }
  }
}

TEST(ChunkBytesTest, HashDiffersForAOneByteChangeAnywhere) {
  std::vector<uint8_t> base(32768 + 5);
  for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<uint8_t>(i * 131 + 7);
  const uint64_t h = sim::HashBytes(base.data(), base.size());
  // A copy at another address must hash the same, so only content and length count.
  EXPECT_EQ(sim::HashBytes(std::vector<uint8_t>(base).data(), base.size()), h);
  for (size_t at : {size_t{0}, size_t{8}, size_t{16}, size_t{24}, size_t{31}, size_t{1000}, size_t{32767},
                    size_t{32768}, base.size() - 1}) {
    std::vector<uint8_t> changed = base;
    changed[at] ^= 1;
    EXPECT_NE(sim::HashBytes(changed.data(), changed.size()), h) << "at " << at;
  }
  EXPECT_NE(sim::HashBytes(base.data(), base.size() - 1), h) << "length counts";
}

}  // namespace
