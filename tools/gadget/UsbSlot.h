// One slot as a USB device: a configfs gadget with a FunctionFS function, bound
// to its own virtual device controller, served by two threads. The control
// thread reads ep0's events and answers the class requests (Get Max LUN, and the
// Bulk-Only Mass Storage Reset); the command thread runs the Bulk-Only Transport
// on ep1 (bulk-out) and ep2 (bulk-in) against the slot's command target.
//
// A reset of the function (the class reset, or the host disabling and enabling
// the configuration after a port reset) interrupts the command thread's transfer
// (a signal ends the blocking call; the kernel takes the transfer back), so no
// data or status of a command from before the reset reaches the host after it.
// When a command takes the device off the bus, the slot unbinds the gadget from
// its controller and binds it again once `present` says the device is back;
// every wait ends when the server stops.
#pragma once

#include <pthread.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "gadget/BulkOnly.h"
#include "gadget/KernelSetup.h"

namespace gadget {

class UsbSlot {
 public:
  // The signal that interrupts the threads' blocking calls. InstallInterruptSignal
  // installs its handler (without restarting calls) once in the process.
  static void InstallInterruptSignal();

  UsbSlot(int number, std::string mountRoot, std::shared_ptr<CommandTarget> target, std::function<bool()> present);
  ~UsbSlot();
  UsbSlot(const UsbSlot&) = delete;
  UsbSlot& operator=(const UsbSlot&) = delete;

  // Makes the gadget, writes the descriptors, starts the threads and binds to `udc`.
  bool Start(const DeviceIdentity& identity, const std::string& udc, std::string& error);
  void Stop();

  int Number() const { return number_; }
  // What the slot went through, for the server's log.
  uint64_t Commands() const { return commands_; }
  uint64_t Resets() const { return resets_; }
  uint64_t Disconnects() const { return disconnects_; }

 private:
  class Pipes;
  void ControlLoop();
  void CommandLoop();
  void BumpEpoch();
  void Interrupt(std::thread& thread);

  int number_;
  std::string name_;
  ConfigfsGadget gadget_;
  std::shared_ptr<CommandTarget> target_;
  std::function<bool()> present_;
  int ep0_ = -1, out_ = -1, in_ = -1;
  std::thread control_, command_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> controlDone_{false}, commandDone_{false};
  // Grows at every reset, disable and enable of the function; the command thread
  // serves each command within one epoch and acknowledges a new one.
  std::atomic<uint64_t> epoch_{0};
  std::atomic<uint64_t> seenEpoch_{0};
  std::atomic<uint64_t> commands_{0}, resets_{0}, disconnects_{0};
};

}  // namespace gadget
