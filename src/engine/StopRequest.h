// A per-run stop request. The run owner makes one, hands copies to every engine
// of the run and raises it when the run must end (the tool closes, the operator
// stops). Engine waits check it and end early, so nothing hangs on a drive that
// stopped answering. Copies share one flag; a default-made request is never raised.
#pragma once

#include <atomic>
#include <memory>

class CStopRequest {
 public:
  CStopRequest() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  void Request() { flag_->store(true, std::memory_order_release); }
  bool IsRequested() const { return flag_->load(std::memory_order_acquire); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};
