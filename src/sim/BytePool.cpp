#include "sim/BytePool.h"

#include "sim/ChunkBytes.h"

#include <array>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace sim {
namespace {

// Buffers by hash in shards, so that drives on many threads seldom wait for each
// other. An entry names its buffer weakly: the buffer's last holder takes the entry
// out (its deleter) before it frees the bytes.
class Pool {
 public:
  PooledBytes Get(const uint8_t* data, size_t size, uint64_t hash, std::vector<uint8_t>* owned) {
    Shard& shard = shards_[hash % kShards];
    // Buffers looked at and not taken are let go after the lock: the last holder's
    // deleter takes the lock itself.
    std::vector<PooledBytes> passed;
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto range = shard.entries.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
      // An entry whose buffer is being freed no longer locks; its deleter removes it.
      PooledBytes held = it->second.buffer.lock();
      if (!held) continue;
      if (held->size() == size && (size == 0 || std::memcmp(held->data(), data, size) == 0)) return held;
      passed.push_back(std::move(held));
    }
    auto* bytes = owned ? new std::vector<uint8_t>(std::move(*owned)) : new std::vector<uint8_t>(data, data + size);
    PooledBytes made(bytes, [this, hash](const std::vector<uint8_t>* gone) {
      Forget(hash, gone);
      delete gone;
    });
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
