// The command target of one slot's USB function: the simulated tester board or
// USB-to-ATA bridge of that slot, reached through a device transport (the
// simulated line's, with the slot's fault rules in front), as a USB disk.
//
// It keeps what only the USB device itself has: the sense data of the last
// failed command, which the host fetches with REQUEST SENSE after a CSW that says
// "failed" (a bulk-only device cannot send sense with its status); and the disk
// commands the kernel's disk driver sends while it sets the disk up (READ
// CAPACITY, MODE SENSE, PREVENT/ALLOW MEDIUM REMOVAL, SYNCHRONIZE CACHE, START
// STOP UNIT), answered from the device's disk size. Everything else goes to the
// device.
//
// How the device's outcome shows on the bus:
//   status (good, check condition, ...)  a CSW with the status; data moved less
//                                        the device's residual
//   time-out (121)                       the command never ends (the host's own
//                                        time-out and reset end it)
//   device gone (1167)                   the device leaves the bus
//   any other host error                 a phase error (the host resets the device)
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gadget/BulkOnly.h"
#include "platform/Transport.h"

namespace gadget {

class SlotTarget : public CommandTarget {
 public:
  // How long the device lets a data phase that never comes keep it (the
  // simulated bridge's wait for missing data): the host has its own time-out.
  static constexpr uint32_t kDeviceWaitSeconds = 1;

  SlotTarget(std::shared_ptr<plat::IDeviceTransport> transport, std::string path)
      : transport_(std::move(transport)), path_(std::move(path)) {}

  CommandOutcome Execute(const CommandWrapper& wrapper, std::vector<uint8_t>& data) override;

  // The sense data REQUEST SENSE would give now.
  std::vector<uint8_t> PendingSense() const { return sense_; }
  // Drops the open handle (the device left the bus; the next command opens again).
  void Drop();

 private:
  bool AnswersItself(const CommandWrapper& wrapper, std::vector<uint8_t>& data, CommandOutcome& outcome);
  uint64_t DiskBytes();

  std::shared_ptr<plat::IDeviceTransport> transport_;
  std::string path_;
  std::mutex handleMutex_;
  std::unique_ptr<plat::IDeviceHandle> handle_;
  std::vector<uint8_t> sense_;
};

// Fixed-format sense data (18 bytes) with `key`, ASC and ASCQ.
std::vector<uint8_t> FixedSense(uint8_t key, uint8_t asc, uint8_t ascq);

}  // namespace gadget
