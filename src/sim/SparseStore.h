// Sector store of a simulated drive. Unwritten sectors read as zero. Data is kept
// in chunks of 64 sectors; an all-zero chunk is dropped and chunks with the same
// content share one buffer, so a test that writes one pattern over gigabytes (and
// zeros back) stays small in memory. A chunk is first compared with the one at the
// same place in the previous write, so a buffer written again and again is neither
// copied nor hashed: it costs one comparison a chunk.
#pragma once

#include <cstddef>
#include <cstdint>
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

  size_t StoredChunks() const { return chunks_.size(); }
  size_t DistinctBuffers() const;  // buffers actually held
  size_t HeldBytes() const { return DistinctBuffers() * kChunkBytes; }

 private:
  using Chunk = std::shared_ptr<const std::vector<uint8_t>>;
  // The held buffer with these kChunkBytes bytes; a new one (taken from `owned`
  // when given, else copied) when none is held. `place`: the chunk's place in
  // the write.
  Chunk Intern(const uint8_t* bytes, std::vector<uint8_t>* owned, size_t place);
  void DropUnused();

  std::unordered_map<uint64_t, Chunk> chunks_;                                         // by chunk index
  std::unordered_multimap<uint64_t, std::weak_ptr<const std::vector<uint8_t>>> pool_;  // by hash
  std::vector<std::weak_ptr<const std::vector<uint8_t>>> lastWrite_;  // chunks of the last write, in order
  size_t writesSincePrune_ = 0;
};

}  // namespace sim
