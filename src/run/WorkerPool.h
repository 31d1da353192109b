// A fixed set of threads fed from one first-in first-out queue of jobs.
//
// A page creates one pool per run pass with one thread per slot that takes part,
// posts one job per slot and shuts the pool down when the pass is over. The pool
// knows nothing of slots, drives or results.
//
// Ownership: the pool never owns a job. A job taken by a thread belongs to that
// thread's Run call (a run worker deletes itself at the end of Run); a job that
// will never run is handed to its own Release, which must dispose of it and may
// tell its owner that it did not run.
//
// Shutdown drains by default: threads go on taking queued jobs until the queue
// is empty, then end, so every job posted before the shutdown runs. Jobs that no
// thread can take (a pool of 0 threads) are released. The discarding form ends
// idle threads at once and releases every job still queued; a thread inside Run
// ends when that job returns. Neither form has a time-out: a shutdown lasts as
// long as the longest job.
//
// Each thread has a 3 MiB stack and gets its own int argument.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class CPoolJob {
 public:
  // Carry out the job on the calling pool thread; `threadArg` is the argument
  // the thread was created with.
  virtual void Run(int threadArg) = 0;
  // Dispose of a job that will never run.
  virtual void Release() = 0;

 protected:
  virtual ~CPoolJob() = default;
};

class CWorkerPool {
 public:
  enum class ShutdownMode {
    Drain,    // every queued job runs first (released only when no thread exists)
    Discard,  // idle threads end at once; queued jobs are released
  };

  static constexpr size_t kThreadStackBytes = 0x300000;

  CWorkerPool() = default;
  // Shuts a pool that is still running down (draining).
  ~CWorkerPool();
  CWorkerPool(const CWorkerPool&) = delete;
  CWorkerPool& operator=(const CWorkerPool&) = delete;

  // Starts `count` threads; thread i gets args[i], or 0 when args is null. False
  // when the pool already runs or a thread could not be started (the threads
  // that did start are stopped again).
  bool Create(unsigned count, const int* args = nullptr);
  // Appends the job to the queue. False (the job stays the caller's) for a null
  // job, or when the pool was not created or is shutting down.
  bool PostJob(CPoolJob* job);
  // Stops the threads as described above and waits for every one of them; the
  // pool may be created again afterwards. Does nothing on a pool not created. A
  // second caller during a shutdown waits until the first has joined every
  // thread and released the queue (a job of the pool calling it returns at once:
  // it cannot wait for its own thread).
  void Shutdown(ShutdownMode mode = ShutdownMode::Drain);

  unsigned ThreadCount() const;
  // True from the start of a shutdown until the pool is created again.
  bool Stopping() const;

 private:
  struct ThreadArg;
  static void* ThreadProc(void* arg);
  void Work(int threadArg);
  // Takes the first queued job; the caller holds mutex_ and has seen one.
  CPoolJob* PopJob();
  // True when the calling thread is one of the pool's; the caller holds mutex_.
  bool CalledFromWorker() const;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable ended_;  // a shutdown has joined its threads
  std::deque<CPoolJob*> queue_;
  std::vector<pthread_t> threads_;
  bool created_ = false;
  bool stopping_ = false;
  uint64_t shutdownsEnded_ = 0;  // counts the shutdowns that joined their threads
  ShutdownMode mode_ = ShutdownMode::Drain;
};
