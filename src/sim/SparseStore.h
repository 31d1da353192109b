// Sector store of a simulated drive. Unwritten sectors read as zero. Data is kept
// in chunks of 64 sectors; an all-zero chunk is dropped and chunks with the same
// content share one buffer (with the other drives of the process too, BytePool.h),
// so a test that writes one pattern over gigabytes (and zeros back) stays small in
// memory. A chunk is first compared with the one at the
// same place in the previous write, so a buffer written again and again is neither
// copied nor hashed: it costs one comparison a chunk. Which buffer a chunk holds
// is a 4-byte number in a page of the index (1024 chunks, 32 MiB of sectors), so
// a DRAM written over in full costs 32 KiB of index for 256 MiB, not a table node
// a chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace sim {

class SparseStore {
 public:
  static constexpr uint32_t kSectorBytes = 512;
  static constexpr uint32_t kChunkSectors = 64;
  static constexpr uint32_t kChunkBytes = kChunkSectors * kSectorBytes;

  void Read(uint64_t lba, uint32_t sectors, uint8_t* out) const;
  void Write(uint64_t lba, uint32_t sectors, const uint8_t* data);
  void Clear();

  size_t StoredChunks() const { return storedChunks_; }
  size_t DistinctBuffers() const { return buffers_.size() - freeIds_.size(); }  // buffers actually held
  size_t HeldBytes() const { return DistinctBuffers() * kChunkBytes; }

 private:
  static constexpr uint32_t kPageChunks = 1024;
  using Chunk = std::shared_ptr<const std::vector<uint8_t>>;
  // A held buffer, the chunks that hold it and its hash; a free number has no data.
  struct Held {
    Chunk data;
    uint32_t uses = 0;
    uint64_t hash = 0;
  };
  // The buffer numbers of kPageChunks chunks (0: zeros) and how many are not 0.
  struct Page {
    std::vector<uint32_t> ids = std::vector<uint32_t>(kPageChunks, 0);
    uint32_t used = 0;
  };

  const Held* HeldAt(uint64_t chunk) const;
  // Makes `chunk` hold buffer `id` (0: zeros); the buffer it held before loses a use.
  void Place(uint64_t chunk, uint32_t id);
  // The number of the held buffer with these kChunkBytes bytes; a new one (taken
  // from `owned` when given, else copied) when none is held. `place`: the chunk's
  // place in the write. The buffer is not yet placed (it may have no use).
  uint32_t Intern(const uint8_t* bytes, std::vector<uint8_t>* owned, size_t place);
  void Release(uint32_t id);

  std::map<uint64_t, Page> pages_;  // by chunk index / kPageChunks
  std::vector<Held> buffers_;       // buffer n at [n - 1]
  std::vector<uint32_t> freeIds_;
  std::unordered_multimap<uint64_t, uint32_t> pool_;  // buffer numbers by hash
  std::vector<uint32_t> lastWrite_;                   // buffers of the last write's chunks, in order
  size_t storedChunks_ = 0;
};

}  // namespace sim
