// Hand-overs between threads through code the thread sanitizer cannot see into.
// Qt's libraries are not built with it, so a call queued to another thread's event
// loop carries no happens-before edge it knows of: everything the posting thread
// wrote before the call would read as a race on the thread that runs it. The
// posting side releases at an address once the call is built, the running side
// acquires that address first thing; both are empty in every other build.
#pragma once

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define FERRO_HANDOVER_VISIBLE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FERRO_HANDOVER_VISIBLE 1
#endif
#endif

#ifdef FERRO_HANDOVER_VISIBLE
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define FERRO_HANDOVER_RELEASE(addr) __tsan_release(const_cast<void*>(static_cast<const volatile void*>(addr)))
#define FERRO_HANDOVER_ACQUIRE(addr) __tsan_acquire(const_cast<void*>(static_cast<const volatile void*>(addr)))
#else
#define FERRO_HANDOVER_RELEASE(addr) static_cast<void>(addr)
#define FERRO_HANDOVER_ACQUIRE(addr) static_cast<void>(addr)
#endif

namespace plat {

// A callable handed to another thread: each copy of it (the one a queue keeps
// included) releases its own address once it is made and once it has run, and
// acquires it before it runs and before it is destroyed, so what the maker wrote
// is seen as written before the call, and what the call did before the copy is
// destroyed, on whichever thread each happens.
template <typename F>
class HandedOver {
 public:
  explicit HandedOver(F f) : f_(std::move(f)) { FERRO_HANDOVER_RELEASE(this); }
  HandedOver(const HandedOver& other) : f_(other.f_) { FERRO_HANDOVER_RELEASE(this); }
  HandedOver(HandedOver&& other) noexcept(std::is_nothrow_move_constructible_v<F>) : f_(std::move(other.f_)) {
    FERRO_HANDOVER_RELEASE(this);
  }
  HandedOver& operator=(const HandedOver&) = delete;
  HandedOver& operator=(HandedOver&&) = delete;
  ~HandedOver() { FERRO_HANDOVER_ACQUIRE(this); }

  decltype(auto) operator()() {
    FERRO_HANDOVER_ACQUIRE(this);
    // Released again once run: the queue may destroy this copy on the thread
    // that posted it.
    struct ReleaseOnExit {
      HandedOver* self;
      ~ReleaseOnExit() { FERRO_HANDOVER_RELEASE(self); }
    } releaseOnExit{this};
    return f_();
  }

 private:
  F f_;
};

template <typename F>
HandedOver<std::decay_t<F>> HandOver(F&& f) {
  return HandedOver<std::decay_t<F>>(std::forward<F>(f));
}

}  // namespace plat
