/*
 * Pins how the two signal holders treat the calling thread's mask: RequestSignalHold for one
 * request, DeviceWorkSignals for a worker's whole life. Each case runs on a fresh thread with a
 * known mask, reads the mask inside and after the holder's scope, and compares it with the start.
 */
#include "platform/DeviceThreadSignals.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

namespace {

sigset_t HeldNow() {
  sigset_t held;
  // With a null new set the first argument is ignored, so this reads the mask and changes nothing.
  pthread_sigmask(SIG_BLOCK, nullptr, &held);
  return held;
}

bool SameSet(const sigset_t& a, const sigset_t& b) {
  for (int s = 1; s < SIGRTMAX; ++s) {
    if (sigismember(&a, s) != sigismember(&b, s)) return false;
  }
  return true;
}

// Each case on a thread of its own, whose mask starts with SIGUSR2 held only.
template <typename Body>
void OnFreshThread(Body body) {
  std::thread([&] {
    sigset_t start;
    sigemptyset(&start);
    // One held signal makes the starting mask differ from an empty one, so a holder that ended by
    // unblocking everything would fail the comparison.
    sigaddset(&start, SIGUSR2);
    pthread_sigmask(SIG_SETMASK, &start, nullptr);
    body(start);
  }).join();
}

TEST(DeviceThreadSignalsTest, ARequestHoldsEverySignalAndGivesTheThreadItsMaskBack) {
  OnFreshThread([](const sigset_t& start) {
    {
      const plat::RequestSignalHold hold;
      const sigset_t held = HeldNow();
      EXPECT_EQ(sigismember(&held, SIGINT), 1);
      EXPECT_EQ(sigismember(&held, SIGTERM), 1);
    }
    EXPECT_TRUE(SameSet(HeldNow(), start));
  });
}

TEST(DeviceThreadSignalsTest, AWorkersRequestsLeaveItsMaskAsItIsAndItsEndGivesTheMaskBack) {
  OnFreshThread([](const sigset_t& start) {
    EXPECT_FALSE(plat::HoldsSignalsForDeviceWork());
    {
      const plat::DeviceWorkSignals worker;
      EXPECT_TRUE(plat::HoldsSignalsForDeviceWork());
      const sigset_t all = HeldNow();
      EXPECT_EQ(sigismember(&all, SIGINT), 1);
      { const plat::RequestSignalHold hold; }
      EXPECT_TRUE(SameSet(HeldNow(), all)) << "a request gave a worker signals back";
      {
        const plat::DeviceWorkSignals inner;  // nested: the outer one still holds
      }
      EXPECT_TRUE(plat::HoldsSignalsForDeviceWork());
      EXPECT_TRUE(SameSet(HeldNow(), all));
    }
    EXPECT_FALSE(plat::HoldsSignalsForDeviceWork());
    EXPECT_TRUE(SameSet(HeldNow(), start));
  });
}

}  // namespace
