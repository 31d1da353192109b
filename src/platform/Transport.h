// Device transport: open a device path, send one SCSI command block with a
// direction, a buffer, a length and a time-out, read the OS error and SCSI status,
// close. Three implementations: Linux SG_IO (real drives), a scripted mock (tests)
// and the simulated line. The one in use is chosen once at start-up from the
// platform configuration; nothing above the platform layer picks one.
//
// Errors are reported with the Windows error numbers the rest of the tool tests
// and prints (31 general failure, 121 time-out, 1167 no device, 5 access denied,
// 87 bad argument, 1117 I/O device error, 2 not found).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

enum class DataDirection : uint8_t { Out = 0, In = 1, None = 2 };

struct ScsiRequest {
  uint8_t cdb[16] = {};
  uint8_t cdbLength = 16;
  DataDirection direction = DataDirection::None;
  uint8_t* data = nullptr;     // caller's buffer, used in place
  uint32_t length = 0;
  uint32_t timeoutSeconds = 0;
};

struct ScsiResult {
  uint32_t osError = 0;        // 0 when the request itself went through
  uint8_t scsiStatus = 0;
  std::vector<uint8_t> sense;  // kept for debug output only
};

class IDeviceHandle {
 public:
  virtual ~IDeviceHandle() = default;
  virtual ScsiResult Send(const ScsiRequest& request) = 0;
  // Dismount of the volume before close (outcome ignored by callers).
  virtual void Dismount() {}
};

class IDeviceTransport {
 public:
  virtual ~IDeviceTransport() = default;
  // Opens `path` (a system device path such as "\\.\PhysicalDrive3" or a mapping
  // link). On failure returns nullptr and sets osError.
  virtual std::unique_ptr<IDeviceHandle> Open(const std::string& path, uint32_t& osError) = 0;
};

IDeviceTransport& Transport();
void SetTransport(std::shared_ptr<IDeviceTransport> transport);

}  // namespace plat
