/*
 * Runs the SCSI commands of one slot. Execute first offers each command to AnswersItself, which
 * builds replies locally; the rest go through a device handle that is opened on first use and kept
 * until Drop or until the device is gone. The transport's result is then mapped to a
 * CommandOutcome. Sense data from a failed device command waits in sense_ for the next REQUEST
 * SENSE.
 */
#include "gadget/SlotTarget.h"

#include <algorithm>
#include <cstring>

namespace gadget {
namespace {

constexpr uint8_t kRequestSense = 0x03;
constexpr uint8_t kReadCapacity10 = 0x25;
constexpr uint8_t kServiceActionIn16 = 0x9E;
constexpr uint8_t kReadCapacity16Action = 0x10;
constexpr uint8_t kModeSense6 = 0x1A;
constexpr uint8_t kModeSense10 = 0x5A;
constexpr uint8_t kPreventAllow = 0x1E;
constexpr uint8_t kSynchronizeCache10 = 0x35;
constexpr uint8_t kStartStopUnit = 0x1B;
constexpr uint32_t kBlockBytes = 512;

constexpr uint8_t kSenseAbortedCommand = 0x0B;

// Most significant byte first, as SCSI fields are: 512 in four bytes is 00 00 02 00.
void PutBe(uint8_t* p, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

// Copies `reply` into the host's buffer; the residue is the host's length less
// what fitted.
CommandOutcome Reply(std::vector<uint8_t>& data, const std::vector<uint8_t>& reply) {
  const size_t n = std::min(data.size(), reply.size());
  std::copy(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(n), data.begin());
  CommandOutcome outcome;
  // If the host asks for 96 bytes and the reply has 18, the residue is 78.
  outcome.residue = static_cast<uint32_t>(data.size() - n);
  return outcome;
}

}  // namespace

std::vector<uint8_t> FixedSense(uint8_t key, uint8_t asc, uint8_t ascq) {
  std::vector<uint8_t> sense(18, 0);
  sense[0] = 0x70;
  sense[2] = key;
  // Additional length: the bytes that follow byte 7, 18 - 8 = 10.
  sense[7] = 10;
  sense[12] = asc;
  sense[13] = ascq;
  return sense;
}

void SlotTarget::Drop() {
  std::lock_guard<std::mutex> lock(handleMutex_);
  handle_.reset();
}

// Returns 0 when the geometry can't be read or is negative; the capacity replies check for zero
// blocks before subtracting one.
uint64_t SlotTarget::DiskBytes() {
  plat::DiskGeometry geometry;
  uint32_t osError = 0;
  if (!transport_->QueryGeometry(path_, geometry, osError) || geometry.diskSize < 0) return 0;
  return static_cast<uint64_t>(geometry.diskSize);
}

bool SlotTarget::AnswersItself(const CommandWrapper& wrapper, std::vector<uint8_t>& data, CommandOutcome& outcome) {
  const uint8_t* cdb = wrapper.block.data();
  switch (cdb[0]) {
    case kRequestSense: {
      // With nothing pending, the reply is sense key 0, meaning no error to report.
      std::vector<uint8_t> reply = sense_.empty() ? FixedSense(0, 0, 0) : sense_;
      // The allocation length of the block bounds the reply as well.
      reply.resize(std::min<size_t>(reply.size(), cdb[4]));
      // Sense is handed out once; a second REQUEST SENSE gets the empty form.
      sense_.clear();
      outcome = Reply(data, reply);
      return true;
    }
    case kReadCapacity10: {
      const uint64_t blocks = DiskBytes() / kBlockBytes;
      std::vector<uint8_t> reply(8, 0);
      // The field holds the last block's address, not the count: 1 MiB is 2048 blocks and gives
      // 2047. Larger disks are capped at 0xFFFFFFFF, which tells the host to use READ
      // CAPACITY(16).
      PutBe(reply.data(), blocks == 0 ? 0 : std::min<uint64_t>(blocks - 1, 0xFFFFFFFFu), 4);
      PutBe(reply.data() + 4, kBlockBytes, 4);
      outcome = Reply(data, reply);
      return true;
    }
    case kServiceActionIn16: {
      // The low five bits select the service action; other actions go to the device.
      if ((cdb[1] & 0x1F) != kReadCapacity16Action) return false;
      const uint64_t blocks = DiskBytes() / kBlockBytes;
      std::vector<uint8_t> reply(32, 0);
      PutBe(reply.data(), blocks == 0 ? 0 : blocks - 1, 8);
      PutBe(reply.data() + 8, kBlockBytes, 4);
      outcome = Reply(data, reply);
      return true;
    }
    case kModeSense6:
      // Header only: no block descriptor, no pages, not write-protected.
      outcome = Reply(data, {3, 0, 0, 0});
      return true;
    // The length field leaves out its own two bytes: 8 - 2 = 6. In the 6-byte form above it is 4 -
    // 1 = 3.
    case kModeSense10: outcome = Reply(data, {0, 6, 0, 0, 0, 0, 0, 0}); return true;
    case kPreventAllow:
    case kSynchronizeCache10:
    case kStartStopUnit: outcome = Reply(data, {}); return true;
    default: return false;
  }
}

CommandOutcome SlotTarget::Execute(const CommandWrapper& wrapper, std::vector<uint8_t>& data) {
  CommandOutcome outcome;
  if (AnswersItself(wrapper, data, outcome)) {
    if (wrapper.block[0] != kRequestSense) sense_.clear();
    return outcome;
  }

  // Held until the command returns, so Drop waits for a running Send and cannot destroy the handle
  // under it.
  std::unique_lock<std::mutex> lock(handleMutex_);
  if (handle_ == nullptr) {
    uint32_t osError = 0;
    handle_ = transport_->Open(path_, osError);
    if (handle_ == nullptr) {
      // The slot's device is not there (any more): it is off the bus.
      outcome.kind = CommandOutcome::Kind::Disconnect;
      return outcome;
    }
  }
  plat::ScsiRequest request;
  std::memcpy(request.cdb, wrapper.block.data(), sizeof request.cdb);
  request.cdbLength = wrapper.blockLength;
  // An empty buffer means no data phase, whatever the wrapper's direction flag says.
  request.direction = data.empty()     ? plat::DataDirection::None
                      : wrapper.dataIn ? plat::DataDirection::In
                                       : plat::DataDirection::Out;
  request.data = data.empty() ? nullptr : data.data();
  request.length = static_cast<uint32_t>(data.size());
  request.timeoutSeconds = kDeviceWaitSeconds;
  const plat::ScsiResult result = handle_->Send(request);

  if (result.osError == plat::kErrorSemTimeout) {
    outcome.kind = CommandOutcome::Kind::NeverEnds;
    return outcome;
  }
  if (result.osError == plat::kErrorDeviceNotConnected) {
    // Discarding the handle makes the next command open the device afresh.
    handle_.reset();
    outcome.kind = CommandOutcome::Kind::Disconnect;
    return outcome;
  }
  // Host errors are sorted out before the status is used. A failed call with status 0 has no SCSI
  // error to pass on, so it becomes a phase error; one with a non-zero status continues below.
  if (result.osError != 0 || (!result.succeeded && result.scsiStatus == 0)) {
    outcome.kind = CommandOutcome::Kind::PhaseError;
    return outcome;
  }
  outcome.scsiStatus = result.scsiStatus;
  // Capped so that the residue never exceeds the length asked for.
  outcome.residue = std::min<uint32_t>(result.residual, request.length);
  if (result.scsiStatus == 0) {
    sense_.clear();
  } else {
    // A failure without sense from the device gets "aborted command", so the host's REQUEST SENSE
    // still finds an error.
    sense_ = !result.sense.empty() ? result.sense : FixedSense(kSenseAbortedCommand, 0, 0);
  }
  return outcome;
}

}  // namespace gadget
