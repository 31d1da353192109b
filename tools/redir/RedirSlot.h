// One slot as a USB device on the far end of a usbredir connection: the
// emulator's USB device ("usb-redir", at any port of its root hubs or hubs)
// sends us the guest's transfers, and we answer them as the device would. We are
// the protocol's "usb-host" side: we announce the device (interface and endpoint
// information, then the connect), answer its control requests (descriptors,
// configuration, the class requests, clearing a halt) and run the Bulk-Only
// Transport on the bulk pipes against the slot's command target.
//
// Threads: the I/O thread accepts the emulator's connection on a Unix socket
// (again after it ends: a guest booted once more connects anew), reads and
// writes the protocol and answers control requests at once; the command thread
// serves one command at a time (BulkOnly.h). Bulk transfers wait in queues: an
// OUT transfer is answered when the command thread takes its data, an IN
// transfer when it has data or a status for it. A halted endpoint answers every
// transfer with a stall until the host clears the halt.
//
// A port reset, the class reset, a new configuration, the device leaving the bus
// and the connection ending each start a new epoch: the command thread drops the
// command it was serving (its waits end at once), as the host expects after a
// reset. Every wait is bounded by the slot's stop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <usbredirparser.h>

#include "gadget/BulkOnly.h"
#include "gadget/KernelSetup.h"

namespace redir {

class RedirSlot {
 public:
  RedirSlot(int number, std::string socketPath);
  ~RedirSlot();
  RedirSlot(const RedirSlot&) = delete;
  RedirSlot& operator=(const RedirSlot&) = delete;

  // Listens on the socket (a stale socket file is replaced) and starts the
  // threads. False with the reason.
  bool Start(std::string& error);
  void Stop();

  // Puts a device on the bus: announced now, or as soon as the emulator is
  // connected. `present` says whether a device that left the bus is back.
  void Plug(const gadget::DeviceIdentity& identity, std::shared_ptr<gadget::CommandTarget> target,
            std::function<bool()> present);
  // Takes the device off the bus for good (until the next Plug).
  void Unplug();

  int Number() const { return number_; }
  // Whether the emulator is connected and the device announced to it.
  bool OnBus() const;
  uint64_t Commands() const { return commands_; }
  uint64_t Resets() const { return resets_; }
  uint64_t Disconnects() const { return disconnects_; }

 private:
  class Pipes;
  struct OutTransfer {
    uint64_t id;
    std::vector<uint8_t> data;
  };
  struct InTransfer {
    uint64_t id;
    uint32_t length;
  };

  void IoLoop();
  void Serve(int fd);
  void CommandLoop();
  void ServeEpoch(uint64_t epoch, gadget::CommandTarget& target);

  // With mutex_ held.
  void Announce();
  void LeaveBus();
  void NewEpoch();
  void Flush();
  void ReplyBulk(uint64_t id, uint8_t endpoint, uint8_t status, const uint8_t* data, uint32_t length);
  void StallQueued(uint8_t endpoint);

  // The protocol's callbacks (the I/O thread, mutex_ held).
  static int ReadCallback(void* priv, uint8_t* data, int count);
  static int WriteCallback(void* priv, uint8_t* data, int count);
  static void LogCallback(void* priv, int level, const char* message);
  static void HelloCallback(void* priv, struct usb_redir_hello_header* hello);
  static void ResetCallback(void* priv);
  static void SetConfigurationCallback(void* priv, uint64_t id, struct usb_redir_set_configuration_header* header);
  static void GetConfigurationCallback(void* priv, uint64_t id);
  static void SetAltSettingCallback(void* priv, uint64_t id, struct usb_redir_set_alt_setting_header* header);
  static void GetAltSettingCallback(void* priv, uint64_t id, struct usb_redir_get_alt_setting_header* header);
  static void CancelCallback(void* priv, uint64_t id);
  static void ControlCallback(void* priv, uint64_t id, struct usb_redir_control_packet_header* header, uint8_t* data,
                              int length);
  static void BulkCallback(void* priv, uint64_t id, struct usb_redir_bulk_packet_header* header, uint8_t* data,
                           int length);
  void Control(uint64_t id, struct usb_redir_control_packet_header header, const uint8_t* data, int length);

  int number_;
  std::string socketPath_;
  int listen_ = -1;
  int wake_ = -1;  // eventfd: the command thread has something to send
  std::thread io_, command_;
  std::atomic<bool> stop_{false};

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  usbredirparser* parser_ = nullptr;
  int fd_ = -1;
  bool closed_ = false;     // the connection ended (read or write failed)
  bool helloSeen_ = false;  // the emulator's hello came: announcements may go
  bool wanted_ = false;     // Plug was called, no Unplug since
  bool onBus_ = false;      // announced on a live connection
  bool leftBus_ = false;    // the device left the bus by itself (a disconnect outcome)
  uint8_t configuration_ = 0;
  bool haltOut_ = false, haltIn_ = false;
  uint64_t epoch_ = 0;
  std::deque<OutTransfer> out_;
  size_t outTaken_ = 0;  // bytes of out_.front() the command thread has already taken
  std::deque<InTransfer> in_;
  gadget::DeviceIdentity identity_;
  std::shared_ptr<gadget::CommandTarget> target_;
  std::function<bool()> present_;

  std::atomic<uint64_t> commands_{0}, resets_{0}, disconnects_{0};
};

}  // namespace redir
