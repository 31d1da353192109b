// The progress bar a step advances. The engine never touches a widget: it reads
// and sets a position through this interface, and the page shows the position of
// its model (CProgressPosition) on its own thread. A step that gets no target
// (nullptr) shows no progress.
#pragma once

#include <atomic>

class CProgressTarget {
 public:
  virtual ~CProgressTarget() = default;
  virtual int GetPos() const = 0;
  virtual void SetPos(int position) = 0;
};

// A position shared between a worker thread (which sets it) and the UI (which
// reads it).
class CProgressPosition : public CProgressTarget {
 public:
  explicit CProgressPosition(int start = 0) : position_(start) {}
  int GetPos() const override { return position_.load(std::memory_order_acquire); }
  void SetPos(int position) override { position_.store(position, std::memory_order_release); }

 private:
  std::atomic<int> position_;
};
