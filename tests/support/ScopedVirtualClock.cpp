/*
 * Installs a shared VirtualClock through plat::SetClock; the destructor passes null, so an earlier
 * clock is not restored.
 */
#include "support/ScopedVirtualClock.h"

namespace testsupport {

ScopedVirtualClock::ScopedVirtualClock(uint64_t startMs, plat::CalendarTime start)
    : clock_(std::make_shared<plat::VirtualClock>(startMs, start)) {
  plat::SetClock(clock_);
}

ScopedVirtualClock::~ScopedVirtualClock() { plat::SetClock(nullptr); }

}  // namespace testsupport
