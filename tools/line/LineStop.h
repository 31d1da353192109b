// Ctrl-C (SIGINT) and SIGTERM on the line runner stop its run the way the window's
// close stops the window's: the pass under way is stopped through the run layer's
// StopRun, every slot ends with the outcome it had settled or as stopped (H_S01),
// the pass ends as every pass does (the line's drives saved, or the folder marked
// unsaved), and the runner says what happened and ends with status 128 + the
// signal's number. The burn-in rack stops its wait the same way and saves the line.
//
// The two signals are held on every thread of the process (they are held before
// the first thread is made, and every thread inherits that) and read from a
// signalfd by a watch thread of its own: no work is done in a signal handler, and
// no device request's wait is cut short. A signal that comes before the run
// begins stops it as it begins.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace line {

class StopSignals {
 public:
  // Holds SIGINT and SIGTERM on the calling thread (call it before any other
  // thread is made) and starts the watch thread. Watching() is false when the
  // signalfd could not be made; the signals are then left as they were.
  StopSignals();
  // Ends the watch thread and lets the signals go again.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool Watching() const { return fd_ >= 0; }
  // The action the next signal runs, on the watch thread: at once when a signal
  // came before. Empty: none. The action is never run after OnStop returned with
  // another one (or none) in its place.
  void OnStop(std::function<void()> action);
  // The signal that stopped the run; 0 while none came.
  int Signal() const { return signal_.load(); }
  // The signal that stopped the run, or one that came and the watch thread has not
  // read yet; 0 while none came. What came before the call is never missed.
  int Arrived();

 private:
  void Watch();

  int fd_ = -1;
  int wake_ = -1;  // an eventfd that ends the watch thread
  std::atomic<int> signal_{0};
  std::mutex mutex_;
  std::function<void()> action_;
  std::thread thread_;
  bool wasHeld_[2] = {false, false};
};

// The end of a run a signal stopped: says on standard error which signal stopped
// it and what became of the line's drives (`unsaved` empty: they were saved), and
// returns the exit status 128 + the signal's number.
int StoppedExit(int signal, const std::string& unsaved);

}  // namespace line
