#pragma once

// Signals on the threads that send device requests. No signal may cut a request's
// wait short: the request would be left running on the device with its outcome
// unknown. A thread that sends requests all its life (a slot's worker) holds every
// signal once, for as long as a `DeviceWorkSignals` lives on it; any other thread
// holds them around each request (`RequestSignalHold`). The process's own signals
// (an interrupt from the terminal) still reach the threads that do not hold them.

#include <signal.h>

namespace plat {

// Holds every signal on the calling thread for its lifetime, and marks the thread
// as one whose requests need no hold of their own.
class DeviceWorkSignals {
 public:
  DeviceWorkSignals();
  ~DeviceWorkSignals();
  DeviceWorkSignals(const DeviceWorkSignals&) = delete;
  DeviceWorkSignals& operator=(const DeviceWorkSignals&) = delete;

 private:
  bool held_;
  bool wasMarked_;
  sigset_t previous_;
};

// Whether a DeviceWorkSignals holds every signal on the calling thread.
bool HoldsSignalsForDeviceWork();

// Holds every signal for its lifetime, unless the thread already holds them all.
class RequestSignalHold {
 public:
  RequestSignalHold();
  ~RequestSignalHold();
  RequestSignalHold(const RequestSignalHold&) = delete;
  RequestSignalHold& operator=(const RequestSignalHold&) = delete;

 private:
  bool held_;
  sigset_t previous_;
};

}  // namespace plat
