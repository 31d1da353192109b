// Read-only byte buffers shared by content between every simulated drive of the
// process. A store that keeps what the host wrote asks the pool for its bytes: when
// another drive already keeps the same bytes, both hold that one buffer, else a new
// one is made and offered to the others. A buffer is never changed in place (a
// store that changes its data takes another buffer), and it leaves the pool with
// its last holder, so the pool keeps no bytes of its own and nothing passes from
// one line (or test) to the next but equal bytes. Safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

using PooledBytes = std::shared_ptr<const std::vector<uint8_t>>;

// The buffer holding these `size` bytes (`hash`: HashBytes of them).
PooledBytes PoolBytes(const uint8_t* data, size_t size, uint64_t hash);
// The same, taking `bytes` for a new buffer when no buffer holds them yet.
PooledBytes PoolBytes(std::vector<uint8_t>&& bytes, uint64_t hash);
PooledBytes PoolBytes(std::vector<uint8_t>&& bytes);

// Buffers the pool offers now (for tests).
size_t PooledBufferCount();

}  // namespace sim
