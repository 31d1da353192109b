#include "run/WorkerPool.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/DeviceThreadSignals.h"

namespace {

// What happened to the jobs of one test.
struct JobLog {
  explicit JobLog(int jobs) : runs(static_cast<size_t>(jobs)), releases(static_cast<size_t>(jobs)) {}
  std::vector<std::atomic<int>> runs;
  std::vector<std::atomic<int>> releases;
  std::mutex mutex;
  std::multiset<int> threadArgs;

  int TotalRuns() const {
    int n = 0;
    for (const auto& r : runs) n += r.load();
    return n;
  }
  int TotalReleases() const {
    int n = 0;
    for (const auto& r : releases) n += r.load();
    return n;
  }
};

class LoggedJob : public CPoolJob {
 public:
  LoggedJob(JobLog& log, int id, std::function<void()> body = {}) : log_(log), id_(id), body_(std::move(body)) {}
  void Run(int threadArg) override {
    {
      std::lock_guard lock(log_.mutex);
      log_.threadArgs.insert(threadArg);
    }
    if (body_) body_();
    ++log_.runs[static_cast<size_t>(id_)];
    delete this;
  }
  void Release() override {
    ++log_.releases[static_cast<size_t>(id_)];
    delete this;
  }

 private:
  JobLog& log_;
  int id_;
  std::function<void()> body_;
};

// Holds every arriving job until `count` of them have arrived, so that each
// thread takes exactly one (bounded in real time so a fault fails, not hangs).
class Gate {
 public:
  explicit Gate(int count) : count_(count) {}
  void Arrive() {
    std::unique_lock lock(mutex_);
    if (--count_ == 0) opened_.notify_all();
    opened_.wait_for(lock, std::chrono::seconds(120), [this] { return count_ <= 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  int count_;
};

TEST(WorkerPoolTest, EveryJobRunsOnceOnItsOwnThread) {
  constexpr int kSlots = 32;
  JobLog log(kSlots);
  Gate gate(kSlots);
  std::vector<int> args(kSlots);
  for (int i = 0; i < kSlots; ++i) args[static_cast<size_t>(i)] = 100 + i;

  CWorkerPool pool;
  ASSERT_TRUE(pool.Create(kSlots, args.data()));
  EXPECT_EQ(pool.ThreadCount(), static_cast<unsigned>(kSlots));
  for (int i = 0; i < kSlots; ++i) ASSERT_TRUE(pool.PostJob(new LoggedJob(log, i, [&] { gate.Arrive(); })));
  pool.Shutdown();

  for (int i = 0; i < kSlots; ++i) {
    EXPECT_EQ(log.runs[static_cast<size_t>(i)].load(), 1) << "job " << i;
    EXPECT_EQ(log.releases[static_cast<size_t>(i)].load(), 0) << "job " << i;
  }
  // All 32 jobs were in Run at once, so each thread ran one, with its argument.
  std::multiset<int> expected(args.begin(), args.end());
  EXPECT_EQ(log.threadArgs, expected);
}

TEST(WorkerPoolTest, ShutdownRightAfterPostingStillRunsEveryJob) {
  constexpr int kJobs = 64;
  JobLog log(kJobs);
  CWorkerPool pool;
  ASSERT_TRUE(pool.Create(4));
  for (int i = 0; i < kJobs; ++i) ASSERT_TRUE(pool.PostJob(new LoggedJob(log, i)));
  pool.Shutdown();
  for (int i = 0; i < kJobs; ++i) EXPECT_EQ(log.runs[static_cast<size_t>(i)].load(), 1) << "job " << i;
  EXPECT_EQ(log.TotalReleases(), 0);
  EXPECT_EQ(log.threadArgs.count(0), static_cast<size_t>(kJobs)) << "no arguments: every thread gets 0";
}

TEST(WorkerPoolTest, JobsNoThreadCanTakeAreReleased) {
  JobLog log(3);
  CWorkerPool pool;
  ASSERT_TRUE(pool.Create(0));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.PostJob(new LoggedJob(log, i)));
  pool.Shutdown();
  EXPECT_EQ(log.TotalRuns(), 0);
  EXPECT_EQ(log.TotalReleases(), 3);
}

// One thread is busy when the shutdown starts and five jobs wait behind it:
// draining runs them, discarding releases them (the stop wins over queued jobs).
TEST(WorkerPoolTest, StopWinsOverQueuedJobsOnlyWhenDiscarding) {
  struct Case {
    CWorkerPool::ShutdownMode mode;
    int runs, releases;
  };
  for (const Case& c : {Case{CWorkerPool::ShutdownMode::Drain, 6, 0}, Case{CWorkerPool::ShutdownMode::Discard, 1, 5}}) {
    JobLog log(6);
    CWorkerPool pool;
    ASSERT_TRUE(pool.Create(1));
    std::atomic<bool> started{false};
    ASSERT_TRUE(pool.PostJob(new LoggedJob(log, 0, [&] {
      started = true;
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (!pool.Stopping() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    })));
    while (!started) std::this_thread::yield();
    for (int i = 1; i < 6; ++i) ASSERT_TRUE(pool.PostJob(new LoggedJob(log, i)));
    pool.Shutdown(c.mode);
    EXPECT_EQ(log.runs[0].load(), 1);
    EXPECT_EQ(log.TotalRuns(), c.runs);
    EXPECT_EQ(log.TotalReleases(), c.releases);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(log.runs[static_cast<size_t>(i)] + log.releases[static_cast<size_t>(i)], 1)
          << "job " << i << " ran or was released, once";
  }
}

TEST(WorkerPoolTest, ThreadsHaveA3MiBStack) {
  JobLog log(1);
  size_t stack = 0;
  CWorkerPool pool;
  ASSERT_TRUE(pool.Create(1));
  ASSERT_TRUE(pool.PostJob(new LoggedJob(log, 0, [&] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  })));
  pool.Shutdown();
  EXPECT_GE(stack, CWorkerPool::kThreadStackBytes);
}

// A worker's device requests are never cut short by a signal, and hold none of
// their own: the worker holds every signal all its life.
TEST(WorkerPoolTest, WorkersHoldEverySignalForTheirDeviceRequests) {
  JobLog log(1);
  bool marked = false;
  int heldInterrupt = 0, heldUser = 0;
  CWorkerPool pool;
  ASSERT_TRUE(pool.Create(1));
  ASSERT_TRUE(pool.PostJob(new LoggedJob(log, 0, [&] {
    marked = plat::HoldsSignalsForDeviceWork();
    sigset_t held;
    pthread_sigmask(SIG_BLOCK, nullptr, &held);
    heldInterrupt = sigismember(&held, SIGINT);
    heldUser = sigismember(&held, SIGUSR1);
  })));
  pool.Shutdown();
  EXPECT_TRUE(marked);
  EXPECT_EQ(heldInterrupt, 1);
  EXPECT_EQ(heldUser, 1);
  EXPECT_FALSE(plat::HoldsSignalsForDeviceWork()) << "the thread that made the pool is not a worker";
}

TEST(WorkerPoolTest, PostingOutsideARunIsRefusedAndThePoolCanBeMadeAgain) {
  JobLog log(2);
  CWorkerPool pool;
  auto* early = new LoggedJob(log, 0);
  EXPECT_FALSE(pool.PostJob(early)) << "not created";
  EXPECT_FALSE(pool.PostJob(nullptr));
  ASSERT_TRUE(pool.Create(2));
  EXPECT_FALSE(pool.Create(2)) << "already running";
  EXPECT_FALSE(pool.PostJob(nullptr));
  pool.Shutdown();
  EXPECT_FALSE(pool.PostJob(early)) << "shut down";
  EXPECT_EQ(pool.ThreadCount(), 0u);

  ASSERT_TRUE(pool.Create(1));
  EXPECT_TRUE(pool.PostJob(early));
  pool.Shutdown();
  EXPECT_EQ(log.runs[0].load(), 1);
  EXPECT_EQ(log.TotalReleases(), 0);
}

// Whoever calls Shutdown, it returns only once the workers have ended: a second
// caller during a running shutdown waits for the first one's joins, and a job of
// the pool that calls it while the pool drains does not wait for itself.
TEST(WorkerPoolTest, ASecondShutdownWaitsForTheWorkers) {
  JobLog log(2);
  CWorkerPool pool;
  ASSERT_TRUE(pool.Create(2));
  std::atomic<bool> release{false}, jobEnded{false}, secondReturned{false};
  ASSERT_TRUE(pool.PostJob(new LoggedJob(log, 0, [&] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!release && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    jobEnded = true;
  })));
  ASSERT_TRUE(pool.PostJob(new LoggedJob(log, 1, [&] {
    while (!pool.Stopping()) std::this_thread::yield();
    pool.Shutdown();  // returns: a worker cannot wait for its own thread
  })));

  std::thread first([&] { pool.Shutdown(); });
  while (!pool.Stopping()) std::this_thread::yield();
  bool endedWhenSecondReturned = false;
  std::thread second([&] {
    pool.Shutdown();
    endedWhenSecondReturned = jobEnded;
    secondReturned = true;
  });
  // The second caller is still waiting while the job runs.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (!secondReturned && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  release = true;
  second.join();
  first.join();
  EXPECT_TRUE(endedWhenSecondReturned) << "the second Shutdown returned while a worker still ran";
  EXPECT_EQ(log.TotalRuns(), 2);
  EXPECT_EQ(pool.ThreadCount(), 0u);
}

}  // namespace
