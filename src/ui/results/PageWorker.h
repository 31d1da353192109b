// The one worker thread a result page may run at a time. Start refuses while a
// worker runs (the running flag, not the state of the page's controls, keeps a
// second one from starting, so leaving and re-entering a tab cannot start two);
// Join waits for it; the destructor joins, so a page is never destroyed under its
// worker.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace results {

class CPageWorker {
 public:
  CPageWorker() = default;
  ~CPageWorker() { Join(); }
  CPageWorker(const CPageWorker&) = delete;
  CPageWorker& operator=(const CPageWorker&) = delete;

  // Runs `job` on a new thread, then `done` on that thread; false (and nothing
  // runs) while an earlier worker has not been joined.
  bool Start(std::function<void()> job, std::function<void()> done = {}) {
    if (thread_.joinable()) return false;
    running_ = true;
    thread_ = std::thread([this, job = std::move(job), done = std::move(done)] {
      job();
      running_ = false;
      if (done) done();
    });
    return true;
  }
  // A worker has been started and not yet joined.
  bool Running() const { return thread_.joinable(); }
  // The worker's job has ended (it may still be finishing its `done`).
  bool JobEnded() const { return !running_; }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::atomic<bool> running_{false};
};

}  // namespace results
