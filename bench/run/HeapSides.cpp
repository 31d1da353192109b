/*
 * Replaces the program's global new and delete to keep live bytes, peaks and block counts per
 * side. Allocate writes the charge, side and counting window into a head before the block; Release
 * reads them back, so a block comes off the side that allocated it, whichever thread frees it. The
 * side follows a per-thread depth, which the wrapping transport and handle raise around their
 * calls into the simulated line. StartCounting has to precede the work measured, and CountedNow
 * the freeing of its blocks.
 */
#include "run/HeapSides.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace benchsupport {
namespace {

constexpr size_t kHead = 16;      // keeps the block 16-byte aligned, as malloc's
constexpr size_t kChunkHead = 8;  // malloc's own head of an in-use chunk
// Stored in the low two bits of head[1], so a value must stay below 4. It also indexes g_sides,
// where entry 0 is never charged.
enum Side : uint64_t { kUncounted = 0, kTool = 1, kSim = 2 };

struct SideCount {
  std::atomic<int64_t> bytes{0};
  std::atomic<int64_t> peak{0};
  std::atomic<int64_t> blocks{0};
};

// These globals are constant-initialized, so operator new can already use them while other static
// objects are being constructed.
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_window{0};  // blocks of an earlier window are not taken off
SideCount g_sides[3];
// A new thread starts at 0, so its allocations count as the tool's until it opens a scope itself.
thread_local int t_simDepth = 0;

void Charge(SideCount& side, int64_t bytes) {
  const int64_t now = side.bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  side.blocks.fetch_add(1, std::memory_order_relaxed);
  int64_t peak = side.peak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends once this thread has stored its value or
  // another has stored one at least as high.
  while (now > peak && !side.peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
}

// Must not use operator new itself, directly or through a container, or it would call itself
// without end.
void* Allocate(size_t bytes) {
  void* raw = std::malloc(bytes + kHead);
  if (!raw) throw std::bad_alloc();
  auto* head = static_cast<uint64_t*>(raw);
  head[0] = 0;
  head[1] = kUncounted;
  if (g_counting.load(std::memory_order_relaxed)) {
    const uint64_t side = t_simDepth > 0 ? kSim : kTool;
    // With glibc on 64-bit, a request for 100 bytes becomes malloc(116) with 120 usable: 120 + 8 -
    // 16 = 112, the chunk malloc(100) would take.
    const uint64_t charge = ::malloc_usable_size(raw) + kChunkHead - kHead;
    head[0] = charge;
    // A simulator block of window 3 gets 2 | (3 << 2) = 14; Release recovers side 14 & 3 = 2 and
    // window 14 >> 2 = 3.
    head[1] = side | (g_window.load(std::memory_order_relaxed) << 2);
    Charge(g_sides[side], static_cast<int64_t>(charge));
  }
  return static_cast<char*>(raw) + kHead;
}

void Release(void* block) {
  if (!block) return;
  void* raw = static_cast<char*>(block) - kHead;
  const auto* head = static_cast<const uint64_t*>(raw);
  const uint64_t side = head[1] & 3;
  // Blocks of an earlier window were zeroed out of the totals, so taking them off now would drive
  // the counts below zero.
  if (side != kUncounted && g_counting.load(std::memory_order_relaxed) &&
      (head[1] >> 2) == g_window.load(std::memory_order_relaxed)) {
    g_sides[side].bytes.fetch_sub(static_cast<int64_t>(head[0]), std::memory_order_relaxed);
    g_sides[side].blocks.fetch_sub(1, std::memory_order_relaxed);
  }
  std::free(raw);
}

class CountingHandle : public plat::IDeviceHandle {
 public:
  explicit CountingHandle(std::unique_ptr<plat::IDeviceHandle> inner) : inner_(std::move(inner)) {}
  ~CountingHandle() override {
    // Reset by hand because members are destroyed after this body, when the scope has already
    // closed.
    SimSideScope scope;
    inner_.reset();
  }
  plat::ScsiResult Send(const plat::ScsiRequest& request) override {
    SimSideScope scope;
    return inner_->Send(request);
  }
  void Dismount() override {
    SimSideScope scope;
    inner_->Dismount();
  }
  bool Identity(plat::DiskIdentity& identity) const override {
    SimSideScope scope;
    return inner_->Identity(identity);
  }

 private:
  std::unique_ptr<plat::IDeviceHandle> inner_;
};

class CountingTransport : public plat::IDeviceTransport {
 public:
  explicit CountingTransport(std::shared_ptr<plat::IDeviceTransport> inner) : inner_(std::move(inner)) {}
  std::unique_ptr<plat::IDeviceHandle> Open(const std::string& path, uint32_t& osError) override {
    // The wrapper is the bench's, so it goes to the simulator's side too.
    SimSideScope scope;
    auto handle = inner_->Open(path, osError);
    if (!handle) return nullptr;
    return std::make_unique<CountingHandle>(std::move(handle));
  }
  bool QueryDeviceNumber(const std::string& path, uint32_t& number, uint32_t& osError) override {
    SimSideScope scope;
    return inner_->QueryDeviceNumber(path, number, osError);
  }
  bool QueryIdentity(const std::string& path, plat::DiskIdentity& identity, uint32_t& osError) override {
    SimSideScope scope;
    return inner_->QueryIdentity(path, identity, osError);
  }
  std::string PathOfIdentity(const plat::DiskIdentity& identity) override {
    SimSideScope scope;
    return inner_->PathOfIdentity(identity);
  }
  bool QueryGeometry(const std::string& path, plat::DiskGeometry& geometry, uint32_t& osError) override {
    SimSideScope scope;
    return inner_->QueryGeometry(path, geometry, osError);
  }
  bool Simulated() const override { return inner_->Simulated(); }
  std::string PassEnded() override {
    SimSideScope scope;
    return inner_->PassEnded();
  }

 private:
  std::shared_ptr<plat::IDeviceTransport> inner_;
};

}  // namespace

void StartCounting() {
  // Counting is off while the window moves on and the totals are cleared, and resumes only once
  // they are all zero.
  g_counting.store(false);
  g_window.fetch_add(1);
  for (SideCount& side : g_sides) {
    side.bytes.store(0);
    side.peak.store(0);
    side.blocks.store(0);
  }
  g_counting.store(true);
}

HeapSideBytes CountedNow() {
  HeapSideBytes now;
  now.tool = static_cast<double>(g_sides[kTool].bytes.load());
  now.sim = static_cast<double>(g_sides[kSim].bytes.load());
  now.toolPeak = static_cast<double>(g_sides[kTool].peak.load());
  now.simPeak = static_cast<double>(g_sides[kSim].peak.load());
  // 1000 live blocks give 16000 bytes of heads.
  now.heads = static_cast<double>(kHead * (g_sides[kTool].blocks.load() + g_sides[kSim].blocks.load()));
  return now;
}

void StopCounting() { g_counting.store(false); }

// A depth and not a flag, so closing an inner scope leaves the thread on the simulator's side
// while an outer one is open.
SimSideScope::SimSideScope() { ++t_simDepth; }
SimSideScope::~SimSideScope() { --t_simDepth; }

std::shared_ptr<plat::IDeviceTransport> SideCountingTransport(std::shared_ptr<plat::IDeviceTransport> inner) {
  // This wrapper is charged to whichever side the calling thread is on.
  return std::make_shared<CountingTransport>(std::move(inner));
}

}  // namespace benchsupport

void* operator new(size_t bytes) { return benchsupport::Allocate(bytes); }
void* operator new[](size_t bytes) { return benchsupport::Allocate(bytes); }
void operator delete(void* block) noexcept { benchsupport::Release(block); }
void operator delete[](void* block) noexcept { benchsupport::Release(block); }
// The size is not needed: the head holds the amount charged.
void operator delete(void* block, size_t) noexcept { benchsupport::Release(block); }
void operator delete[](void* block, size_t) noexcept { benchsupport::Release(block); }
// The nothrow forms too (std::stable_sort's buffer takes one): a sanitizer's
// runtime answers them itself, and its block would then come back to Release.
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  // An exception leaving a noexcept function would end the program, so failure becomes the null
  // that nothrow callers test for.
  try {
    return benchsupport::Allocate(bytes);
  } catch (const std::bad_alloc&) { return nullptr; }
}
void* operator new[](size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
// Called when a constructor throws inside a nothrow new expression.
void operator delete(void* block, const std::nothrow_t&) noexcept { benchsupport::Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { benchsupport::Release(block); }
