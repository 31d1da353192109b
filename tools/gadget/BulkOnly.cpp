/*
 * Turns bytes from the bulk-out pipe into a checked command, lets the target carry it out, and
 * answers with data, stalls and a status wrapper. ServeOne drives this in a fixed order: read,
 * parse, take in the host's data, execute, send the reply, send the status. The state kept between
 * calls is awaitingReset_, set by a refused wrapper or a command that never ends and cleared by
 * Reset, plus the last refusal for reporting. An interrupted transfer leaves ServeOne at once,
 * with no status sent.
 */
#include "gadget/BulkOnly.h"

#include <algorithm>

namespace gadget {
namespace {

// Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would not
// fit a signed int. Bytes 55 53 42 43 give 0x43425355, on a host of either byte order.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

CbwFault ParseCommandWrapper(const uint8_t* bytes, size_t size, CommandWrapper& out) {
  // Cleared first, so a refused wrapper leaves only zeros and defaults behind.
  out = {};
  // The size must be checked before any field is read, since the places below reach up to byte 30.
  if (size != cbw::kBytes) return CbwFault::WrongSize;
  if (Le32(bytes + cbw::kSignature) != cbw::kMagic) return CbwFault::WrongSignature;
  const uint8_t flags = bytes[cbw::kFlags];
  // Bits 0-6 of the flags, the high nibble of the LUN byte and the high three bits
  // of the block length are reserved and must be zero.
  if ((flags & 0x7F) != 0 || (bytes[cbw::kLun] & 0xF0) != 0 || (bytes[cbw::kBlockLength] & 0xE0) != 0)
    return CbwFault::ReservedBits;
  // Comes after the reserved bits: a LUN byte of 0x10 is reported as ReservedBits, 0x01 as
  // NoSuchLun.
  if (bytes[cbw::kLun] != 0) return CbwFault::NoSuchLun;
  const uint8_t length = bytes[cbw::kBlockLength];
  if (length < 1 || length > 16) return CbwFault::WrongBlockLength;
  out.tag = Le32(bytes + cbw::kTag);
  out.dataLength = Le32(bytes + cbw::kDataLength);
  out.dataIn = (flags & cbw::kFlagDataIn) != 0;
  out.lun = 0;
  out.blockLength = length;
  // Only the stated length is copied; the rest of the 16 bytes stays zero from the clearing above.
  std::copy(bytes + cbw::kBlock, bytes + cbw::kBlock + length, out.block.begin());
  return CbwFault::None;
}

std::array<uint8_t, cbw::kBytes> LayCommandWrapper(const CommandWrapper& wrapper) {
  std::array<uint8_t, cbw::kBytes> bytes{};
  PutLe32(bytes.data() + cbw::kSignature, cbw::kMagic);
  PutLe32(bytes.data() + cbw::kTag, wrapper.tag);
  PutLe32(bytes.data() + cbw::kDataLength, wrapper.dataLength);
  bytes[cbw::kFlags] = wrapper.dataIn ? cbw::kFlagDataIn : 0;
  bytes[cbw::kLun] = wrapper.lun;
  bytes[cbw::kBlockLength] = wrapper.blockLength;
  // All 16 block bytes go out whatever blockLength says: 15 + 16 fills the 31 bytes exactly.
  std::copy(wrapper.block.begin(), wrapper.block.end(), bytes.begin() + cbw::kBlock);
  return bytes;
}

std::array<uint8_t, csw::kBytes> LayStatusWrapper(uint32_t tag, uint32_t residue, CswStatus status) {
  std::array<uint8_t, csw::kBytes> bytes{};
  PutLe32(bytes.data() + csw::kSignature, csw::kMagic);
  PutLe32(bytes.data() + csw::kTag, tag);
  PutLe32(bytes.data() + csw::kResidue, residue);
  bytes[csw::kStatus] = static_cast<uint8_t>(status);
  return bytes;
}

const char* CbwFaultText(CbwFault fault) {
  switch (fault) {
    case CbwFault::None: return "valid";
    case CbwFault::WrongSize: return "not 31 bytes";
    case CbwFault::WrongSignature: return "no USBC signature";
    case CbwFault::ReservedBits: return "reserved bits set";
    case CbwFault::NoSuchLun: return "no such LUN";
    case CbwFault::WrongBlockLength: return "command block length not 1 to 16";
  }
  return "?";
}

BulkOnlyFunction::Step BulkOnlyFunction::Refuse(CbwFault fault) {
  lastRefusal_ = fault;
  awaitingReset_ = true;
  pipes_.StallIn();
  pipes_.StallOut();
  return Step::Refused;
}

BulkOnlyFunction::Step BulkOnlyFunction::ServeOne() {
  // Room for a whole high-speed packet: a host that sends more than a CBW is
  // seen, and refused, rather than cut to 31 bytes.
  uint8_t received[512];
  size_t got = 0;
  if (pipes_.ReadOut(received, sizeof received, got) == BulkPipes::Io::Interrupted) return Step::Interrupted;
  // Tested after the read, so what the host sent is taken off the pipe and dropped.
  if (awaitingReset_) {
    // Until the reset recovery the device answers nothing but stalls.
    pipes_.StallIn();
    pipes_.StallOut();
    return Step::Ignored;
  }
  CommandWrapper wrapper;
  const CbwFault fault = ParseCommandWrapper(received, got, wrapper);
  if (fault != CbwFault::None) return Refuse(fault);

  const uint32_t length = wrapper.dataLength;
  // Every status wrapper goes out through here and carries the tag of the command it answers.
  auto sendStatus = [&](uint32_t residue, CswStatus status) {
    const auto bytes = LayStatusWrapper(wrapper.tag, residue, status);
    return pipes_.WriteIn(bytes.data(), bytes.size()) == BulkPipes::Io::Done ? Step::Served : Step::Interrupted;
  };
  // Tested before the buffer is allocated, because the host's 32-bit length could ask for almost 4
  // GiB. Exactly 16 MiB still passes.
  if (length > kMaxDataLength) {
    if (wrapper.dataIn) pipes_.StallIn();
    else pipes_.StallOut();
    return sendStatus(length, CswStatus::PhaseError);
  }

  // Zero-filled, so bytes that neither the host nor the target writes are zero.
  std::vector<uint8_t> data(length);
  if (!wrapper.dataIn && length != 0) {
    size_t have = 0;
    while (have < length) {
      size_t part = 0;
      if (pipes_.ReadOut(data.data() + have, length - have, part) == BulkPipes::Io::Interrupted)
        return Step::Interrupted;
      // An empty transfer ends the data early; the target still gets a buffer of the full length.
      if (part == 0) break;
      have += part;
    }
  }

  const CommandOutcome outcome = target_.Execute(wrapper, data);
  switch (outcome.kind) {
    // No stall and no status here: the flag makes later calls drop what arrives until Reset.
    case CommandOutcome::Kind::NeverEnds: awaitingReset_ = true; return Step::AwaitReset;
    case CommandOutcome::Kind::Disconnect: return Step::Disconnect;
    case CommandOutcome::Kind::PhaseError:
      if (wrapper.dataIn && length != 0) pipes_.StallIn();
      return sendStatus(length, CswStatus::PhaseError);
    case CommandOutcome::Kind::Status: break;
  }
  // Capped so that length - residue cannot wrap. With length 512, a residue of 100 sends 412
  // bytes, then stalls; a residue of 600 counts as 512 and sends none.
  const uint32_t residue = std::min(outcome.residue, length);
  if (wrapper.dataIn && length != 0) {
    const uint32_t moved = length - residue;
    // Execute gets the buffer by reference and must leave at least this many bytes in it.
    if (moved != 0 && pipes_.WriteIn(data.data(), moved) == BulkPipes::Io::Interrupted) return Step::Interrupted;
    if (moved < length) pipes_.StallIn();
  }
  // Any SCSI status other than 0 is reported as Failed; the status itself is not sent.
  return sendStatus(residue, outcome.scsiStatus == 0 ? CswStatus::Passed : CswStatus::Failed);
}

}  // namespace gadget
