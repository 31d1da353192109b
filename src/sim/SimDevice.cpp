/*
 * Shapes the answers a simulated SCSI device gives: error status with sense, reply data fitted to
 * the host's buffer, and INQUIRY data.
 */
#include "sim/SimDevice.h"

#include <algorithm>
#include <cstring>

#include "device/layouts/FixedSenseLayout.h"

namespace sim {

void CheckCondition(plat::ScsiResult& result, uint8_t key, uint8_t asc, uint8_t ascq) {
  result.scsiStatus = 2;
  namespace s = fixedsense;
  result.sense.assign(s::kBytes, 0);
  result.sense[s::kResponseCode] = s::kCurrent;
  result.sense[s::kKey] = key;
  // The field counts only the bytes that follow it, hence the size less its own index and one
  // more.
  result.sense[s::kAdditionalLength] = static_cast<uint8_t>(s::kBytes - s::kAdditionalLength - 1);
  result.sense[s::kAsc] = asc;
  result.sense[s::kAscq] = ascq;
}

void ReplyData(const plat::ScsiRequest& request, const uint8_t* reply, uint32_t size) {
  if (request.direction != plat::DataDirection::In || request.data == nullptr) return;
  // Sizes need not match: a 36-byte reply to a 96-byte request copies 36 bytes and zeroes 60; a
  // 5-byte request gets the first 5.
  uint32_t n = std::min(size, request.length);
  if (n > 0) std::memcpy(request.data, reply, n);
  if (request.length > n) std::memset(request.data + n, 0, request.length - n);
}

void InquiryData(uint8_t out[36], const std::string& vendor, const std::string& product, const std::string& revision,
                 bool removable) {
  std::memset(out, 0, 36);
  out[0] = 0x00;  // direct-access block device
  out[1] = removable ? 0x80 : 0x00;
  out[2] = 0x06;
  out[3] = 0x02;
  // The bytes after this one: 36 - 5.
  out[4] = 31;
  auto put = [&](int offset, int size, const std::string& text) {
    for (int i = 0; i < size; ++i) {
      out[offset + i] = static_cast<uint8_t>(i < static_cast<int>(text.size()) ? text[i] : ' ');
    }
  };
  put(8, 8, vendor);
  put(16, 16, product);
  put(32, 4, revision);
}

}  // namespace sim
