// Building the Linux SG_IO request for one command and reading its outcome.
#pragma once

#include <scsi/sg.h>

#include <cstdint>

#include "platform/Transport.h"

namespace plat {

inline constexpr uint8_t kSgSenseSize = 32;

// Fills `header` for `request`: interface 'S', the block and its length, the
// direction (no data and a null buffer when the length is 0), the caller's buffer
// in place, the time-out in milliseconds (seconds x 1000, capped), the sense area.
void BuildSgIoHeader(const ScsiRequest& request, uint8_t* sense, sg_io_hdr_t& header);

// The outcome of a completed SG_IO: OS error from the host and driver status
// (LinuxErrors.h), SCSI status byte, sense bytes written.
ScsiResult InterpretSgIoHeader(const sg_io_hdr_t& header, const uint8_t* sense);

}  // namespace plat
