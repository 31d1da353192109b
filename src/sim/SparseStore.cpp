#include "sim/SparseStore.h"

#include "sim/ChunkBytes.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace sim {

void SparseStore::Read(uint64_t lba, uint32_t sectors, uint8_t* out) const {
  uint64_t end = lba + sectors;
  for (uint64_t s = lba; s < end;) {
    uint64_t chunk = s / kChunkSectors;
    uint32_t first = static_cast<uint32_t>(s % kChunkSectors);
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kChunkSectors - first, end - s));
    uint8_t* dst = out + (s - lba) * kSectorBytes;
    auto it = chunks_.find(chunk);
    if (it == chunks_.end()) {
      std::memset(dst, 0, static_cast<size_t>(n) * kSectorBytes);
    } else {
      std::memcpy(dst, it->second->data() + static_cast<size_t>(first) * kSectorBytes,
                  static_cast<size_t>(n) * kSectorBytes);
    }
    s += n;
  }
}

void SparseStore::Write(uint64_t lba, uint32_t sectors, const uint8_t* data) {
  uint64_t end = lba + sectors;
  size_t place = 0;
  for (uint64_t s = lba; s < end; ++place) {
    uint64_t chunk = s / kChunkSectors;
    uint32_t first = static_cast<uint32_t>(s % kChunkSectors);
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kChunkSectors - first, end - s));
    const uint8_t* src = data + (s - lba) * kSectorBytes;
    // A whole chunk is read where it lies; a part is merged into the chunk's bytes.
    std::vector<uint8_t> merged;
    const uint8_t* bytes = src;
    if (n != kChunkSectors) {
      auto it = chunks_.find(chunk);
      if (it == chunks_.end()) merged.assign(kChunkBytes, 0);
      else merged = *it->second;
      std::memcpy(merged.data() + static_cast<size_t>(first) * kSectorBytes, src,
                  static_cast<size_t>(n) * kSectorBytes);
      bytes = merged.data();
    }
    if (AllZeroBytes(bytes, kChunkBytes)) {
      chunks_.erase(chunk);
    } else {
      chunks_[chunk] = Intern(bytes, merged.empty() ? nullptr : &merged, place);
    }
    s += n;
  }
  if (++writesSincePrune_ >= 4096) DropUnused();
}

void SparseStore::Clear() {
  chunks_.clear();
  pool_.clear();
  lastWrite_.clear();
}

SparseStore::Chunk SparseStore::Intern(const uint8_t* bytes, std::vector<uint8_t>* owned, size_t place) {
  if (place >= lastWrite_.size()) lastWrite_.resize(place + 1);
  if (auto held = lastWrite_[place].lock(); held && std::memcmp(held->data(), bytes, kChunkBytes) == 0) return held;
  uint64_t h = HashBytes(bytes, kChunkBytes);
  auto range = pool_.equal_range(h);
  for (auto it = range.first; it != range.second; ++it) {
    if (auto held = it->second.lock(); held && std::memcmp(held->data(), bytes, kChunkBytes) == 0) {
      lastWrite_[place] = held;
      return held;
    }
  }
  auto chunk = owned ? std::make_shared<const std::vector<uint8_t>>(std::move(*owned))
                     : std::make_shared<const std::vector<uint8_t>>(bytes, bytes + kChunkBytes);
  pool_.emplace(h, chunk);
  lastWrite_[place] = chunk;
  return chunk;
}

void SparseStore::DropUnused() {
  writesSincePrune_ = 0;
  for (auto it = pool_.begin(); it != pool_.end();) { it = it->second.expired() ? pool_.erase(it) : std::next(it); }
}

size_t SparseStore::DistinctBuffers() const {
  std::unordered_set<const void*> seen;
  for (const auto& [index, chunk] : chunks_) seen.insert(chunk.get());
  return seen.size();
}

}  // namespace sim
