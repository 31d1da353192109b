// The drive command object: every command the tool sends to a drive, or to the
// tester board in front of it, is built in m_Cdb by one of the builders below and
// sent with SendCommand, which opens the device, sends one pass-through request,
// records the OS error, closes the device and returns one result code:
//
//   0            request done, SCSI status 0
//   status byte  request done, the device or board reported that status (2 = CHECK CONDITION)
//   OS error     the request failed with that error (not 31)
//   1            10 tries all failed with error 31, the request failed without an
//                error number, or an exception was raised during a try
//   -256         the device could not be opened
//
// Tester mode (g_bU2AMode 0): the device is "\\.\PhysicalDrive<index>".
// U2A mode (g_bU2AMode 1): the device is the link of mapping entry index - 1 of
// g_RootDevice. The object binds at construction to the port location code of
// that entry and opens that port's current link at every open, so a refill of
// g_RootDevice that shifts the mapping table cannot redirect a running slot to a
// neighbour's drive. Without a port code (index out of range, empty entry) the
// entry at index - 1 is used as it stands at each open.
//
// Builders clear m_Cdb, fill it, convert it in U2A mode (ConvertCdbForU2A), send
// it with SendCommand(m_DriveIndex, m_Cdb, ...) and return true exactly when the
// result is 0. A builder that meets a count or address that does not fit its field
// refuses with RefuseBadArgument() instead of sending a truncated block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device/PassThroughBlock.h"
#include "device/U2AConversion.h"
#include "platform/Transport.h"

// An open device: the transport's handle, kept together with the transport it
// came from so that the transport outlives it.
class DriveHandle {
 public:
  DriveHandle() = default;
  DriveHandle(std::shared_ptr<plat::IDeviceTransport> transport, std::unique_ptr<plat::IDeviceHandle> handle)
      : transport_(std::move(transport)), handle_(std::move(handle)) {}
  explicit operator bool() const { return handle_ != nullptr; }
  plat::IDeviceHandle* operator->() const { return handle_.get(); }
  void reset() {
    handle_.reset();
    transport_.reset();
  }

 private:
  std::shared_ptr<plat::IDeviceTransport> transport_;
  std::unique_ptr<plat::IDeviceHandle> handle_;
};

class CDriveCommand {
 public:
  using DeviceHandle = DriveHandle;

  static constexpr int kOpenTries = 10;
  static constexpr uint32_t kOpenRetryMs = 5;
  static constexpr int kSendTries = 10;
  static constexpr uint32_t kSendRetryMs = 50;
  static constexpr uint32_t kErrorGenFailure = 31;
  static constexpr uint32_t kErrorInvalidParameter = 87;
  static constexpr int kResultOpenFailed = -256;
  static constexpr uint32_t kDefaultTimeoutSeconds = 900;

  explicit CDriveCommand(int driveIndex);
  ~CDriveCommand();
  CDriveCommand(const CDriveCommand&) = delete;
  CDriveCommand& operator=(const CDriveCommand&) = delete;

  // Up to 10 tries, 5 ms apart; nullptr when every try failed (m_LastError then
  // holds the OS error of the last try).
  DeviceHandle OpenDrive(int driveIndex);
  // Dismounts (outcome ignored) and closes; the handle is empty afterwards.
  void CloseDrive(DeviceHandle& handle);

  // Fills the 80-byte request block; -1 (block untouched) when cdbLength > 16.
  static int BuildPassThrough(PassThroughBlock& block, uint32_t cdbLength, const uint8_t* cdb,
                              uint8_t direction, uint32_t transferLength, uint32_t timeoutSeconds);

  // See the result codes above. `cdb` is 16 bytes; length 0 sends no data and no
  // buffer whatever dataIn says.
  int SendCommand(int driveIndex, const uint8_t* cdb, bool dataIn, void* buffer, uint32_t length,
                  uint32_t timeoutSeconds);

  // Copies m_Cdb (the block as sent, converted in U2A mode) and m_LastError.
  void GetLastCommand(uint8_t* cdbOut16, uint32_t& lastError) const;

  // In place; block I/O blocks are read by the given layout.
  static void ConvertCdbForU2A(uint8_t* cdb, BlockIoLayout layout = BlockIoLayout::B);

  // For builders: records the bad-argument error (87) without sending and returns
  // a nonzero result code to hand back in place of SendCommand's.
  int RefuseBadArgument();

  // Port location code this object opens in U2A mode; empty when it follows the
  // mapping index.
  const std::string& BoundPort() const { return m_BoundPort; }

  // The 80-byte block of the last try (header, status and sense as returned);
  // kept for debug output.
  const PassThroughBlock& LastRequestBlock() const { return m_LastRequest; }

  // ---- command builders ----
  // ---- end of command builders ----

  uint8_t m_Cdb[16] = {};
  uint32_t m_LastError = 0;
  int m_DriveIndex = 0;

 private:
  // The device path of `driveIndex` at this moment; empty when there is none.
  std::string ResolveDevicePath(int driveIndex) const;

  std::string m_BoundPort;
  PassThroughBlock m_LastRequest = {};
};
