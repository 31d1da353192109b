// The slot order of the serial-number draw: who holds whom up, the cap on each
// slot's own timeline, and the wait itself.
#include "run/SerialDrawOrder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Debug.h"
#include "support/ScopedVirtualClock.h"
#include "support/TempDir.h"

namespace {

constexpr uint64_t kCapMs = 5'000;

// Moves `slot`'s timeline ahead by `ms`, as the slot's own work would.
void Work(plat::VirtualClock& clock, int slot, uint64_t ms) {
  plat::TimelineScope scope(slot);
  clock.Advance(ms);
}

void Start(CSerialDrawOrder& order, int slot) {
  plat::TimelineScope scope(slot);
  order.Started(slot);
}

TEST(SerialDrawOrderTest, ALowerSlotHoldsHigherOnesUpUntilItLeaves) {
  testsupport::ScopedVirtualClock clock;
  CSerialDrawOrder order({5, 1, 3}, kCapMs);  // the legacy page passes only slots with drives
  for (int slot : {1, 3, 5}) Start(order, slot);
  EXPECT_TRUE(order.IsTurn(1));
  EXPECT_FALSE(order.IsTurn(3));
  EXPECT_FALSE(order.IsTurn(5));
  EXPECT_TRUE(order.IsTurn(2)) << "a slot outside the pass is not ordered";

  // Slot 1 at the draw still holds the others up until its draw is over.
  order.WaitTurn(1);
  EXPECT_FALSE(order.IsTurn(3));
  order.Leave(1);
  EXPECT_TRUE(order.IsTurn(3));
  EXPECT_FALSE(order.IsTurn(5));

  // Slot 3 ends without reaching the draw (a failure before it): slot 5 goes on.
  order.Leave(3);
  EXPECT_TRUE(order.IsTurn(5));
  order.WaitTurn(5);
  order.Leave(5);

  // A loop run's next drive: the slots have left, so each draws at once.
  order.WaitTurn(3);
  order.Leave(3);
  EXPECT_TRUE(order.IsTurn(5));
}

TEST(SerialDrawOrderTest, AStuckLowerSlotIsPassedOverAfterItsCapOnItsOwnTimeline) {
  testsupport::TempDir dir;
  const std::string debugFile = dir.path() + "/debug.txt";
  plat::SetDebugTarget(plat::DebugTarget::File, debugFile);
  testsupport::ScopedVirtualClock clock;
  {
    CSerialDrawOrder order({1, 2, 3}, kCapMs);
    Start(order, 1);
    // Other timelines moving do not age slot 1.
    Work(clock.clock(), 2, 10 * kCapMs);
    Work(clock.clock(), 3, 10 * kCapMs);
    EXPECT_FALSE(order.IsTurn(2));
    Start(order, 2);
    Start(order, 3);

    Work(clock.clock(), 1, kCapMs - 1);
    EXPECT_FALSE(order.IsTurn(2));
    Work(clock.clock(), 1, 1);
    EXPECT_TRUE(order.IsTurn(2)) << "slot 1 is past its cap";
    EXPECT_FALSE(order.IsTurn(3));

    // A slot that reached the draw is not passed over by its own cap: it waits only
    // for slots below it, and slot 3 waits for it.
    order.WaitTurn(2);
    Work(clock.clock(), 2, 10 * kCapMs);
    EXPECT_FALSE(order.IsTurn(3));
    order.Leave(2);
    EXPECT_TRUE(order.IsTurn(3));

    // The late slot draws when it gets there, holding nobody up.
    order.WaitTurn(1);
    order.Leave(1);
  }
  plat::ResetDebugTarget();
  std::ifstream in(debugFile);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Slot 1 did not reach the serial-number draw within 5000 ms"), std::string::npos)
      << text.str();
  EXPECT_EQ(text.str().find("Slot 2"), std::string::npos) << text.str();
}

TEST(SerialDrawOrderTest, ASlotThatLeavesOrAnOrderThatIsGoneFiresNoCap) {
  testsupport::ScopedVirtualClock clock;
  {
    CSerialDrawOrder order({1, 2}, kCapMs);
    Start(order, 1);
    Start(order, 2);
    order.Leave(1);
    Work(clock.clock(), 1, 2 * kCapMs);
    EXPECT_TRUE(order.IsTurn(2));
  }
  // Slot 2's alarm went with the order; its timeline may move on.
  Work(clock.clock(), 2, 2 * kCapMs);
}

TEST(SerialDrawOrderTest, WaitingSlotsDrawInSlotOrderWhateverTheirArrival) {
  testsupport::ScopedVirtualClock clock;
  constexpr int kSlots = 6;
  std::vector<int> numbers;
  for (int n = 1; n <= kSlots; ++n) numbers.push_back(n);
  CSerialDrawOrder order(numbers, kCapMs);
  for (int n = 1; n <= kSlots; ++n) Start(order, n);

  std::mutex mutex;
  std::vector<int> drawn;
  std::vector<std::thread> threads;
  // The highest slots arrive first; slot 1 arrives last, on this thread.
  for (int n = kSlots; n >= 2; --n) {
    threads.emplace_back([&, n] {
      plat::TimelineScope scope(n);
      CSerialDrawTurn turn(&order, n);
      std::lock_guard lock(mutex);
      drawn.push_back(n);
    });
  }
  {
    CSerialDrawTurn turn(&order, 1);
    std::lock_guard lock(mutex);
    drawn.push_back(1);
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(drawn, numbers);
}

}  // namespace
