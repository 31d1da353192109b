#include "run/WorkerPool.h"

#include <memory>

#include "platform/DeviceThreadSignals.h"
#include "platform/LargeBuffers.h"

struct CWorkerPool::ThreadArg {
  CWorkerPool* pool;
  int arg;
};

CWorkerPool::~CWorkerPool() { Shutdown(); }

bool CWorkerPool::Create(unsigned count, const int* args) {
  plat::KeepLargeBuffersOutOfArenas();
  {
    std::lock_guard lock(mutex_);
    if (created_) return false;
    created_ = true;
    stopping_ = false;
    mode_ = ShutdownMode::Drain;
    queue_.clear();
    threads_.clear();
  }

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    Shutdown();
    return false;
  }
  bool started = pthread_attr_setstacksize(&attr, kThreadStackBytes) == 0;
  std::vector<pthread_t> threads;
  for (unsigned i = 0; started && i < count; ++i) {
    auto block = std::make_unique<ThreadArg>(ThreadArg{this, args ? args[i] : 0});
    pthread_t thread;
    if (pthread_create(&thread, &attr, &CWorkerPool::ThreadProc, block.get()) != 0) {
      started = false;
      break;
    }
    block.release();  // the thread frees it
    threads.push_back(thread);
  }
  pthread_attr_destroy(&attr);

  {
    std::lock_guard lock(mutex_);
    threads_ = std::move(threads);
  }
  if (!started) {
    Shutdown();
    return false;
  }
  return true;
}

bool CWorkerPool::PostJob(CPoolJob* job) {
  if (!job) return false;
  {
    std::lock_guard lock(mutex_);
    if (!created_ || stopping_) return false;
    queue_.push_back(job);
  }
  wake_.notify_one();
  return true;
}

CPoolJob* CWorkerPool::PopJob() {
  CPoolJob* job = queue_.front();
  queue_.pop_front();
  return job;
}

void* CWorkerPool::ThreadProc(void* arg) {
  std::unique_ptr<ThreadArg> block(static_cast<ThreadArg*>(arg));
  // A worker sends device requests all its life: it holds every signal once, and
  // its requests need no hold of their own.
  const plat::DeviceWorkSignals signals;
  block->pool->Work(block->arg);
  return nullptr;
}

void CWorkerPool::Work(int threadArg) {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Draining, a stop ends a thread only once the queue is empty; discarding,
    // the stop wins over queued jobs.
    if (stopping_ && (mode_ == ShutdownMode::Discard || queue_.empty())) return;
    CPoolJob* job = PopJob();
    lock.unlock();
    job->Run(threadArg);
    lock.lock();
  }
}

bool CWorkerPool::CalledFromWorker() const {
  const pthread_t self = pthread_self();
  for (pthread_t thread : threads_)
    if (pthread_equal(thread, self)) return true;
  return false;
}

void CWorkerPool::Shutdown(ShutdownMode mode) {
  std::vector<pthread_t> threads;
  {
    std::unique_lock lock(mutex_);
    if (!created_) return;
    if (stopping_) {
      // Another caller runs the shutdown: wait until it has joined every thread.
      // A job of this pool cannot wait for its own thread.
      const uint64_t ending = shutdownsEnded_;
      if (!CalledFromWorker()) ended_.wait(lock, [&] { return shutdownsEnded_ != ending; });
      return;
    }
    stopping_ = true;
    mode_ = mode;
    threads = threads_;
  }
  wake_.notify_all();
  for (pthread_t thread : threads) pthread_join(thread, nullptr);

  std::deque<CPoolJob*> left;
  {
    std::lock_guard lock(mutex_);
    left.swap(queue_);
    threads_.clear();
    created_ = false;
  }
  for (CPoolJob* job : left) job->Release();
  {
    std::lock_guard lock(mutex_);
    ++shutdownsEnded_;
  }
  ended_.notify_all();
}

unsigned CWorkerPool::ThreadCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<unsigned>(threads_.size());
}

bool CWorkerPool::Stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}
