#include "sim/BytePool.h"

#include "sim/ChunkBytes.h"

#include <array>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace sim {
namespace {

// Buffers by hash in shards, so that drives on many threads seldom wait for each
// other. An entry names its buffer weakly; the buffer's last holder takes the entry
// out (its deleter, under the shard's lock) before it frees the bytes, so the bytes
// of an entry found under the lock are there to compare. No buffer is let go under
// the lock: the deleter takes it.
class Pool {
 public:
  PooledBytes Get(const uint8_t* data, size_t size, uint64_t hash, std::vector<uint8_t>* owned) {
    Shard& shard = shards_[hash % kShards];
    {
      std::lock_guard<std::mutex> lock(shard.mutex);
      if (PooledBytes held = Find(shard, data, size, hash)) return held;
    }
    // Made outside the lock: a buffer dropped here takes the lock in its deleter.
    auto* bytes = owned ? new std::vector<uint8_t>(std::move(*owned)) : new std::vector<uint8_t>(data, data + size);
    PooledBytes made(bytes, [this, hash](const std::vector<uint8_t>* gone) {
      Forget(hash, gone);
      delete gone;
    });
    std::lock_guard<std::mutex> lock(shard.mutex);
    // Another drive may have offered the same bytes meanwhile: that buffer is
    // taken, and `made` (declared before the lock) goes after the lock.
    if (PooledBytes held = Find(shard, bytes->data(), size, hash)) return held;
    shard.entries.emplace(hash, Entry{bytes, made});
    return made;
  }

  size_t Count() {
    size_t n = 0;
    for (Shard& shard : shards_) {
      std::lock_guard<std::mutex> lock(shard.mutex);
      n += shard.entries.size();
    }
    return n;
  }

 private:
  static constexpr size_t kShards = 16;
  struct Entry {
    const std::vector<uint8_t>* bytes;
    std::weak_ptr<const std::vector<uint8_t>> buffer;
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_multimap<uint64_t, Entry> entries;
  };

  // The live buffer of `shard` holding these bytes (the caller holds its lock).
  static PooledBytes Find(Shard& shard, const uint8_t* data, size_t size, uint64_t hash) {
    auto range = shard.entries.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
      const std::vector<uint8_t>& bytes = *it->second.bytes;
      if (bytes.size() != size || (size != 0 && std::memcmp(bytes.data(), data, size) != 0)) continue;
      // Null when its last holder is on its way to take the entry out.
      if (PooledBytes held = it->second.buffer.lock()) return held;
    }
    return nullptr;
  }

  void Forget(uint64_t hash, const std::vector<uint8_t>* gone) {
    Shard& shard = shards_[hash % kShards];
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto range = shard.entries.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second.bytes == gone) {
        shard.entries.erase(it);
        return;
      }
    }
  }

  std::array<Shard, kShards> shards_;
};

// Never destroyed: a drive that outlives the end of main still lets its buffers go.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

}  // namespace

PooledBytes PoolBytes(const uint8_t* data, size_t size, uint64_t hash) {
  return ThePool().Get(data, size, hash, nullptr);
}

PooledBytes PoolBytes(std::vector<uint8_t>&& bytes, uint64_t hash) {
  return ThePool().Get(bytes.data(), bytes.size(), hash, &bytes);
}

PooledBytes PoolBytes(std::vector<uint8_t>&& bytes) {
  const uint64_t hash = HashBytes(bytes.data(), bytes.size());
  return PoolBytes(std::move(bytes), hash);
}

size_t PooledBufferCount() { return ThePool().Count(); }

}  // namespace sim
