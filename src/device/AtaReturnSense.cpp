/*
 * Decodes SCSI sense data into a SenseSummary and builds descriptor-format sense that carries ATA
 * registers. DecodeSense picks the format from the response code, and both formats end in the same
 * 14-byte register reply, so callers need not care which one arrived. Each decoder checks the
 * length before it reads, and what a short buffer doesn't reach keeps its default.
 */
#include "device/AtaReturnSense.h"

#include <algorithm>

namespace {

constexpr uint8_t kFixedCurrent = 0x70;
constexpr uint8_t kFixedDeferred = 0x71;
constexpr uint8_t kDescriptorCurrent = 0x72;
constexpr uint8_t kDescriptorDeferred = 0x73;

// Descriptor format: header of 8 bytes, then descriptors.
constexpr size_t kDescriptorKey = 1;
constexpr size_t kDescriptorAsc = 2;
constexpr size_t kDescriptorAscq = 3;
constexpr size_t kAdditionalLength = 7;
constexpr size_t kDescriptorsStart = 8;

// Fixed format.
constexpr size_t kFixedKey = 2;
constexpr size_t kFixedAsc = 12;
constexpr size_t kFixedAscq = 13;
constexpr size_t kFixedError = 3;
constexpr size_t kFixedStatus = 4;
constexpr size_t kFixedDevice = 5;
constexpr size_t kFixedCount = 6;
constexpr size_t kFixedExtendFlags = 8;
constexpr uint8_t kFixedExtendBit = 0x80;
constexpr size_t kFixedLbaLow = 9;
constexpr size_t kFixedLbaMid = 10;
constexpr size_t kFixedLbaHigh = 11;

void DecodeDescriptorFormat(const uint8_t* s, size_t length, SenseSummary& out) {
  if (length < kDescriptorsStart) return;
  out.key = s[kDescriptorKey] & 0x0F;
  out.asc = s[kDescriptorAsc];
  out.ascq = s[kDescriptorAscq];
  // The sense data's own length claim is capped by the buffer: with 18 bytes and an additional
  // length of 14, end is 18, not 22, and a 14-byte descriptor at 8 is then dropped as cut off.
  const size_t end = std::min(length, kDescriptorsStart + s[kAdditionalLength]);
  for (size_t at = kDescriptorsStart; at + 2 <= end;) {
    // The size counts the code and length bytes too, so it is at least 2 and the walk moves on
    // even past a descriptor of length 0.
    const size_t size = 2u + s[at + 1];
    if (at + size > end) break;
    // The size test keeps the fixed 14-byte copy inside the descriptor, and so inside end.
    if (s[at] == atareturn::kDescriptorCode && size >= atareturn::kBytes) {
      AtaRegisterReply r{};
      std::copy(s + at, s + at + atareturn::kBytes, r.begin());
      out.registers = r;
      return;
    }
    at += size;
  }
}

void DecodeFixedFormat(const uint8_t* s, size_t length, SenseSummary& out) {
  if (length <= kFixedKey) return;
  out.key = s[kFixedKey] & 0x0F;
  // Past this check every fixed offset used below, 13 at most, is within length. A shorter buffer
  // keeps its key but gets no registers.
  if (length <= kFixedAscq) return;
  out.asc = s[kFixedAsc];
  out.ascq = s[kFixedAscq];
  // Without 00/1D these bytes hold other information, not registers.
  if (!out.AtaInformationAvailable()) return;
  AtaRegisterReply r{};
  r[atareturn::kCode] = atareturn::kDescriptorCode;
  r[atareturn::kLength] = atareturn::kDescriptorLength;
  r[atareturn::kExtend] = (s[kFixedExtendFlags] & kFixedExtendBit) != 0 ? 1 : 0;
  r[atareturn::kError] = s[kFixedError];
  r[atareturn::kCount] = s[kFixedCount];
  r[atareturn::kLbaLow] = s[kFixedLbaLow];
  r[atareturn::kLbaMid] = s[kFixedLbaMid];
  r[atareturn::kLbaHigh] = s[kFixedLbaHigh];
  r[atareturn::kDevice] = s[kFixedDevice];
  r[atareturn::kStatus] = s[kFixedStatus];
  out.registers = r;
}

}  // namespace

SenseSummary DecodeSense(const uint8_t* sense, size_t length) {
  SenseSummary out;
  if (sense == nullptr || length == 0) return out;
  // Bit 7 is not part of the response code: 0xF0 is read as 0x70.
  const uint8_t code = sense[0] & 0x7F;
  if (code == kDescriptorCurrent || code == kDescriptorDeferred) {
    out.known = true;
    out.descriptorFormat = true;
    DecodeDescriptorFormat(sense, length, out);
  } else if (code == kFixedCurrent || code == kFixedDeferred) {
    out.known = true;
    DecodeFixedFormat(sense, length, out);
  }
  return out;
}

std::vector<uint8_t> DescriptorSenseWithRegisters(uint8_t key, uint8_t asc, uint8_t ascq,
                                                  const AtaRegisterReply& registers) {
  std::vector<uint8_t> sense(kDescriptorsStart + atareturn::kBytes, 0);
  sense[0] = kDescriptorCurrent;
  sense[kDescriptorKey] = key & 0x0F;
  sense[kDescriptorAsc] = asc;
  sense[kDescriptorAscq] = ascq;
  sense[kAdditionalLength] = static_cast<uint8_t>(atareturn::kBytes);
  for (size_t i = 0; i < atareturn::kBytes; ++i) sense[kDescriptorsStart + i] = registers[i];
  // Written after the copy, so the descriptor is recognised by DecodeSense whatever the caller
  // left in the first two register bytes.
  sense[kDescriptorsStart + atareturn::kCode] = atareturn::kDescriptorCode;
  sense[kDescriptorsStart + atareturn::kLength] = atareturn::kDescriptorLength;
  return sense;
}
