// A device on the simulated line as the transport sees it: it takes one SCSI
// command block with its data phase and answers with a SCSI status (and sense).
#pragma once

#include <cstdint>
#include <string>

#include "platform/Transport.h"

namespace sim {

class SimDevice {
 public:
  virtual ~SimDevice() = default;
  virtual void Execute(const plat::ScsiRequest& request, plat::ScsiResult& result) = 0;
  // Size the host's disk-size query reports, in bytes (0 when no medium).
  virtual uint64_t CapacityBytes() = 0;
  // How long the last command leaves the host waiting before its answer arrives
  // (the line waits it with the slot unlocked); taking it clears it.
  virtual uint32_t TakeHostWaitMs() { return 0; }
};

// Sense keys used in replies.
inline constexpr uint8_t kSenseNotReady = 0x02;
inline constexpr uint8_t kSenseIllegalRequest = 0x05;
inline constexpr uint8_t kSenseAbortedCommand = 0x0B;

// SCSI status 2 with fixed-format sense (key, ASC, ASCQ).
void CheckCondition(plat::ScsiResult& result, uint8_t key, uint8_t asc, uint8_t ascq);
// Copies `size` bytes of `reply` into the request's buffer (data in only), zero after.
void ReplyData(const plat::ScsiRequest& request, const uint8_t* reply, uint32_t size);
// Standard 36-byte INQUIRY data.
void InquiryData(uint8_t out[36], const std::string& vendor, const std::string& product, const std::string& revision,
                 bool removable);

}  // namespace sim
