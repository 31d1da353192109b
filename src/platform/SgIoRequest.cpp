/*
 * Fills the SG_IO header before the ioctl and turns the completed one into a ScsiResult. The
 * header only borrows the command block, data buffer and sense area, so all three must live until
 * the ioctl ends. The same header and sense area then go to the second step.
 */
#include "platform/SgIoRequest.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/LinuxErrors.h"

namespace plat {

void BuildSgIoHeader(const ScsiRequest& request, uint8_t* sense, sg_io_hdr_t& header) {
  std::memset(&header, 0, sizeof header);
  header.interface_id = 'S';
  header.cmd_len = request.cdbLength;
  header.cmdp = const_cast<unsigned char*>(request.cdb);
  header.mx_sb_len = kSgSenseSize;
  header.sbp = sense;
  if (request.length == 0 || request.direction == DataDirection::None) {
    header.dxfer_direction = SG_DXFER_NONE;
    header.dxfer_len = 0;
    header.dxferp = nullptr;
  } else {
    header.dxfer_direction = request.direction == DataDirection::In ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    header.dxfer_len = request.length;
    header.dxferp = request.data;
  }
  // Multiplied in 64 bits so that a long time-out is capped, not wrapped: 4294968 s would become
  // 704 ms in 32 bits.
  const uint64_t ms = static_cast<uint64_t>(request.timeoutSeconds) * 1000u;
  header.timeout = ms > std::numeric_limits<unsigned int>::max() ? std::numeric_limits<unsigned int>::max()
                                                                 : static_cast<unsigned int>(ms);
}

ScsiResult InterpretSgIoHeader(const sg_io_hdr_t& header, const uint8_t* sense) {
  ScsiResult result;
  uint32_t error = WindowsErrorFromHostStatus(header.host_status);
  if (error == 0) error = WindowsErrorFromDriverStatus(header.driver_status);
  result.osError = error;
  // The SCSI status byte plays no part here, so callers must check scsiStatus as well.
  result.succeeded = error == 0;
  result.notStarted = SentBackUnstarted(header.host_status, header.driver_status);
  result.scsiStatus = header.status;
  // A negative resid leaves the residual untouched; a positive one is held to the length asked
  // for.
  if (header.dxfer_direction != SG_DXFER_NONE && header.resid > 0)
    result.residual = std::min<uint32_t>(static_cast<uint32_t>(header.resid), header.dxfer_len);
  if (sense && header.sb_len_wr) {
    size_t written = header.sb_len_wr < kSgSenseSize ? header.sb_len_wr : kSgSenseSize;
    result.sense.assign(sense, sense + written);
  }
  return result;
}

}  // namespace plat
