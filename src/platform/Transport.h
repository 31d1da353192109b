// Device transport: open a device path, send one SCSI command block with a
// direction, a buffer, a length and a time-out, read the OS error and SCSI status,
// close. Three implementations: Linux SG_IO (real drives), a scripted mock (tests)
// and the simulated line. The one in use is chosen once at start-up from the
// platform configuration; nothing above the platform layer picks one.
//
// Errors are reported with the Windows error numbers the rest of the tool tests
// and prints (31 general failure, 121 time-out, 1167 no device, 5 access denied,
// 87 bad argument, 1117 I/O device error, 2 not found).
//
// The implementation in use is installed by InstallConfiguredTransport
// (TransportRegistry.h) on first use, or explicitly by SetTransport (tests).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// The Windows error numbers used across the transports.
inline constexpr uint32_t kErrorInvalidFunction = 1;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorGenFailure = 31;
inline constexpr uint32_t kErrorNotSupported = 50;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorSemTimeout = 121;
inline constexpr uint32_t kErrorIoDevice = 1117;
inline constexpr uint32_t kErrorDeviceNotConnected = 1167;

enum class DataDirection : uint8_t { Out = 0, In = 1, None = 2 };

struct ScsiRequest {
  uint8_t cdb[16] = {};
  uint8_t cdbLength = 16;
  DataDirection direction = DataDirection::None;
  uint8_t* data = nullptr;  // caller's buffer, used in place
  uint32_t length = 0;
  uint32_t timeoutSeconds = 0;
};

struct ScsiResult {
  uint32_t osError = 0;  // 0 when the request itself went through
  uint8_t scsiStatus = 0;
  std::vector<uint8_t> sense;  // kept for debug output only
  // false when the request failed; osError may then still be 0 (the caller must
  // not take that for success).
  bool succeeded = true;
  // Bytes of the data phase that were not moved (0: all of them).
  uint32_t residual = 0;
  // true only when the request provably never reached the device (refused before
  // it was queued, or sent back unstarted): only such a request may be sent again.
  bool notStarted = false;
};

// Where a disk sits in the PC and what it says it is: the sysfs path of its
// device (which names the USB port it hangs on) and the product text it reports.
// Drive numbers move when disks come and go; this does not.
struct DiskIdentity {
  std::string devicePath;
  std::string product;
  bool empty() const { return devicePath.empty(); }
  bool operator==(const DiskIdentity&) const = default;
};

// Disk geometry as the geometry query reports it (fixed 255 heads, 63 sectors
// per track on this platform; only diskSize and bytesPerSector are real).
struct DiskGeometry {
  int64_t cylinders = 0;
  uint32_t mediaType = 0;  // 11 removable, 12 fixed
  uint32_t tracksPerCylinder = 0;
  uint32_t sectorsPerTrack = 0;
  uint32_t bytesPerSector = 0;
  int64_t diskSize = 0;  // bytes
};

class IDeviceHandle {
 public:
  virtual ~IDeviceHandle() = default;
  virtual ScsiResult Send(const ScsiRequest& request) = 0;
  // Dismount of the volume before close (outcome ignored by callers).
  virtual void Dismount() {}
  // The identity of the device this handle holds; false when the transport
  // cannot tell.
  virtual bool Identity(DiskIdentity& identity) const {
    identity = {};
    return false;
  }
};

class IDeviceTransport {
 public:
  virtual ~IDeviceTransport() = default;
  // Opens `path` (a system device path such as "\\.\PhysicalDrive3" or a mapping
  // link). On failure returns nullptr and sets osError.
  virtual std::unique_ptr<IDeviceHandle> Open(const std::string& path, uint32_t& osError) = 0;

  // Storage device number of the disk behind `path` (the N of "\\.\PhysicalDriveN").
  // Default: not supported.
  virtual bool QueryDeviceNumber(const std::string& path, uint32_t& number, uint32_t& osError) {
    (void)path;
    number = 0;
    osError = kErrorNotSupported;
    return false;
  }
  // Identity of the disk behind `path`. Default: not supported.
  virtual bool QueryIdentity(const std::string& path, DiskIdentity& identity, uint32_t& osError) {
    (void)path;
    identity = {};
    osError = kErrorNotSupported;
    return false;
  }
  // The path that opens the disk with `identity` at this moment (its current
  // "\\.\PhysicalDriveN"); empty when no disk present has it.
  virtual std::string PathOfIdentity(const DiskIdentity& identity) {
    (void)identity;
    return {};
  }
  // Geometry and size of the disk behind `path`. Default: not supported.
  virtual bool QueryGeometry(const std::string& path, DiskGeometry& geometry, uint32_t& osError) {
    (void)path;
    geometry = {};
    osError = kErrorNotSupported;
    return false;
  }
  // True for the simulated line, whose runs must come out the same every time:
  // the run layer then fixes what a real line leaves to the threads (the order of
  // the serial-number draw). Default: a real line.
  virtual bool Simulated() const { return false; }
  // A pass of the station over the slots has ended (every slot's worker ended).
  // The simulated line keeps its drives then; a real line has nothing to do.
  // Returns what could not be kept (the message naming the file and the error),
  // empty when all went well: the pass must then not end as a plain pass.
  virtual std::string PassEnded() { return {}; }
};

// The installed transport (installing the configured one on first use).
IDeviceTransport& Transport();
// The same as a shared pointer; every transport ever installed is kept alive for the
// life of the process, so it stays valid even if another one is installed meanwhile.
std::shared_ptr<IDeviceTransport> CurrentTransport();
// Installs `transport` for the whole process (nullptr: the configured one on next use).
void SetTransport(std::shared_ptr<IDeviceTransport> transport);

}  // namespace plat
