// Installs a VirtualClock as the process clock for a test's scope; the real
// clock is back afterwards.
#pragma once

#include <memory>

#include "platform/Clock.h"

namespace testsupport {

class ScopedVirtualClock {
 public:
  explicit ScopedVirtualClock(uint64_t startMs = 1'000'000, plat::CalendarTime start = {2026, 12, 12, 10, 0, 0, 0, 6});
  ~ScopedVirtualClock();
  ScopedVirtualClock(const ScopedVirtualClock&) = delete;
  ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

  plat::VirtualClock& clock() { return *clock_; }
  plat::VirtualClock* operator->() { return clock_.get(); }

 private:
  std::shared_ptr<plat::VirtualClock> clock_;
};

}  // namespace testsupport
