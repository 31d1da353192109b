/*
 * Blocks signals in the calling thread's mask and restores the former mask at the end of the
 * scope, so holds may nest but must end in reverse order, on the thread that made them.
 */
#include "platform/DeviceThreadSignals.h"

#include <pthread.h>

namespace plat {

namespace {

thread_local bool holdsForDeviceWork = false;

bool HoldAll(sigset_t& previous) {
  sigset_t all;
  sigfillset(&all);
  return pthread_sigmask(SIG_BLOCK, &all, &previous) == 0;
}

}  // namespace

DeviceWorkSignals::DeviceWorkSignals() : held_(HoldAll(previous_)), wasMarked_(holdsForDeviceWork) {
  holdsForDeviceWork = held_ || wasMarked_;
}

DeviceWorkSignals::~DeviceWorkSignals() {
  holdsForDeviceWork = wasMarked_;
  if (held_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool HoldsSignalsForDeviceWork() { return holdsForDeviceWork; }

// On a marked thread HoldAll is not called and previous_ stays unset; held_ then keeps the
// destructor from restoring it.
RequestSignalHold::RequestSignalHold() : held_(!holdsForDeviceWork && HoldAll(previous_)) {}

RequestSignalHold::~RequestSignalHold() {
  if (held_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace plat
