/*
 * Keeps sectors as shared, reference-counted chunk buffers behind a paged index. Write turns each
 * chunk it touches into a full chunk image, lets Intern find or create the buffer with those
 * bytes, and lets Place enter its number in the index; Read only follows the index. A buffer lives
 * as long as some chunk uses it: Place counts uses up and Release frees the number at zero.
 * Numbers start at 1, because 0 in the index means zeros.
 */
#include "sim/SparseStore.h"

#include "sim/BytePool.h"
#include "sim/ChunkBytes.h"

#include <algorithm>
#include <cstring>

namespace sim {

const SparseStore::Held* SparseStore::HeldAt(uint64_t chunk) const {
  // Chunk 1500, for example, is entry 476 of page 1. A missing page means that all its 1024 chunks
  // are zeros.
  auto page = pages_.find(chunk / kPageChunks);
  if (page == pages_.end()) return nullptr;
  const uint32_t id = page->second.ids[chunk % kPageChunks];
  return id == 0 ? nullptr : &buffers_[id - 1];
}

void SparseStore::Read(uint64_t lba, uint32_t sectors, uint8_t* out) const {
  uint64_t end = lba + sectors;
  for (uint64_t s = lba; s < end;) {
    uint64_t chunk = s / kChunkSectors;
    uint32_t first = static_cast<uint32_t>(s % kChunkSectors);
    // Cut at the chunk border: 10 sectors from LBA 60 are read as 4 from chunk 0 and 6 from chunk
    // 1.
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kChunkSectors - first, end - s));
    uint8_t* dst = out + (s - lba) * kSectorBytes;
    if (const Held* held = HeldAt(chunk)) {
      std::memcpy(dst, held->data->data() + static_cast<size_t>(first) * kSectorBytes,
                  static_cast<size_t>(n) * kSectorBytes);
    } else {
      std::memset(dst, 0, static_cast<size_t>(n) * kSectorBytes);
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
      // Held buffers are const and may be shared, so the old bytes are copied before the new
      // sectors go in.
      if (const Held* held = HeldAt(chunk)) merged = *held->data;
      else merged.assign(kChunkBytes, 0);
      std::memcpy(merged.data() + static_cast<size_t>(first) * kSectorBytes, src,
                  static_cast<size_t>(n) * kSectorBytes);
      bytes = merged.data();
    }
    Place(chunk, AllZeroBytes(bytes, kChunkBytes) ? 0 : Intern(bytes, merged.empty() ? nullptr : &merged, place));
    s += n;
  }
}

void SparseStore::Clear() {
  pages_.clear();
  buffers_.clear();
  freeIds_.clear();
  pool_.clear();
  lastWrite_.clear();
  storedChunks_ = 0;
}

void SparseStore::Place(uint64_t chunk, uint32_t id) {
  auto page = pages_.find(chunk / kPageChunks);
  if (page == pages_.end()) {
    // Zeros for a chunk without a page are already the state wanted, so no page is made.
    if (id == 0) return;
    page = pages_.emplace(chunk / kPageChunks, Page{}).first;
  }
  uint32_t& at = page->second.ids[chunk % kPageChunks];
  const uint32_t before = at;
  if (before == id) return;
  // The new buffer gains its use before the old one is released. The old number was copied to
  // `before`, since `at` dies with the page if that is erased below.
  if (id != 0) ++buffers_[id - 1].uses;
  at = id;
  if (before == 0) {
    ++page->second.used;
    ++storedChunks_;
  } else if (id == 0) {
    --page->second.used;
    --storedChunks_;
  }
  if (page->second.used == 0) pages_.erase(page);
  if (before != 0) Release(before);
}

void SparseStore::Release(uint32_t id) {
  Held& held = buffers_[id - 1];
  if (--held.uses != 0) return;
  // Several buffers can share a hash, so the entry is picked by number; one left behind would lead
  // Intern to a buffer without data.
  auto range = pool_.equal_range(held.hash);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == id) {
      pool_.erase(it);
      break;
    }
  }
  held.data.reset();
  freeIds_.push_back(id);
}

uint32_t SparseStore::Intern(const uint8_t* bytes, std::vector<uint8_t>* owned, size_t place) {
  if (place >= lastWrite_.size()) lastWrite_.resize(place + 1, 0);
  // The buffer the same place of the last write held, if it is still held (its
  // number may since name another buffer: the bytes decide).
  if (const uint32_t last = lastWrite_[place]; last != 0 && last <= buffers_.size()) {
    const Held& held = buffers_[last - 1];
    // A freed number has no data and fails this test. On a match neither the hash nor the pool is
    // needed.
    if (held.data && std::memcmp(held.data->data(), bytes, kChunkBytes) == 0) return last;
  }
  uint64_t h = HashBytes(bytes, kChunkBytes);
  auto range = pool_.equal_range(h);
  for (auto it = range.first; it != range.second; ++it) {
    // An equal hash only nominates a buffer; the full comparison decides.
    if (std::memcmp(buffers_[it->second - 1].data->data(), bytes, kChunkBytes) == 0) {
      lastWrite_[place] = it->second;
      return it->second;
    }
  }
  Chunk data = owned ? PoolBytes(std::move(*owned), h) : PoolBytes(bytes, kChunkBytes, h);
  uint32_t id;
  if (!freeIds_.empty()) {
    id = freeIds_.back();
    freeIds_.pop_back();
  } else {
    buffers_.emplace_back();
    id = static_cast<uint32_t>(buffers_.size());
  }
  // Starts with no uses; the caller's Place adds the first.
  buffers_[id - 1] = Held{std::move(data), 0, h};
  pool_.emplace(h, id);
  lastWrite_[place] = id;
  return id;
}

}  // namespace sim
