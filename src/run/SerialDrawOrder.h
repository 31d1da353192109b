// The order in which the slots of one pass draw their serial numbers, for a line
// whose runs must come out the same every time (the simulated line). Without it
// the slots draw in the order they reach the draw, which depends on the threads.
//
// A slot at the draw waits until every lower-numbered slot of the pass has left
// the order: it drew, its test ended (passed, failed, or ended without reaching
// the draw), or it overran its cap. The cap runs on the slot's own timeline of
// the platform clock from Started; a slot still short of the draw when it runs
// out no longer holds up the higher slots, and a debug line says so. So one stuck
// drive delays the others by at most the cap, never for ever, and on virtual time
// the cap comes at the same point of the slot's work on every run. A slot that has
// reached the draw waits only for lower slots, each of them bounded the same way.
//
// Only a slot's first draw is ordered: once it has left the order (a loop run's
// next drive) it draws at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CSerialDrawOrder {
 public:
  static constexpr uint64_t kDefaultCapMs = 120'000;

  // `slots`: the slot numbers of the pass, in any order.
  explicit CSerialDrawOrder(const std::vector<int>& slots, uint64_t capMs = kDefaultCapMs);
  ~CSerialDrawOrder();
  CSerialDrawOrder(const CSerialDrawOrder&) = delete;
  CSerialDrawOrder& operator=(const CSerialDrawOrder&) = delete;

  // The slot's worker began; the caller works on the slot's timeline, where the
  // slot's cap starts now.
  void Started(int slot);
  // Waits until no lower slot holds the slot up (see above).
  void WaitTurn(int slot);
  // True when no lower slot holds the slot up.
  bool IsTurn(int slot) const;
  // The slot leaves the order: it drew, its test ended, or its worker ended (or
  // never ran). Later calls change nothing.
  void Leave(int slot);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The slot's place at the draw: waits for the slot's turn (no order: at once) and
// leaves the order at the end of the scope, the draw over.
class CSerialDrawTurn {
 public:
  CSerialDrawTurn(CSerialDrawOrder* order, int slot) : order_(order), slot_(slot) {
    if (order_) order_->WaitTurn(slot_);
  }
  ~CSerialDrawTurn() {
    if (order_) order_->Leave(slot_);
  }
  CSerialDrawTurn(const CSerialDrawTurn&) = delete;
  CSerialDrawTurn& operator=(const CSerialDrawTurn&) = delete;

 private:
  CSerialDrawOrder* order_;
  int slot_;
};
