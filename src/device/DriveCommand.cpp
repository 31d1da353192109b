/*
 * Carries a 16-byte command block to a drive or tester board and reduces the outcome to one
 * integer. Each try resolves the device path afresh, opens it, sends one request, records status
 * and sense, and closes the handle before the result is judged. The path comes from the board or
 * port binding held by the object, or from the plain index when there is no binding. In U2A mode
 * the shared mapping table is read under its mutex, and its generation number tells whether a link
 * found earlier still holds.
 */
#include "device/DriveCommand.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "device/CommandBlocks.h"
#include "device/Globals.h"
#include "device/TesterBinding.h"
#include "platform/Clock.h"
#include "platform/Debug.h"

namespace {

// The mapping table marks an entry without a disk by this text, not by an empty link.
constexpr const char* kNoDiskLink = "NULL";

std::string PhysicalDrivePathOf(int driveIndex) {
  char path[64];
  std::snprintf(path, sizeof path, "\\\\.\\PhysicalDrive%d", driveIndex);
  return path;
}

// The usable link of a mapping entry: empty for no disk.
std::string UsableLink(const ROOT_MapEntry& entry) {
  std::string link = RootText(entry.link);
  return link == kNoDiskLink ? std::string() : link;
}

}  // namespace

TransportMode ProcessTransportMode() { return g_bU2AMode != 0 ? TransportMode::U2A : TransportMode::Tester; }

CDriveCommand::CDriveCommand(int driveIndex) : CDriveCommand(driveIndex, ProcessTransportMode()) {}

CDriveCommand::CDriveCommand(int driveIndex, TransportMode mode) : m_DriveIndex(driveIndex), m_Mode(mode) {
  // Drive indexes count from 1 and the table from 0, so index 1 reads map[0]. An index outside the
  // table leaves the port empty, and later opens then find no path.
  if (IsU2A() && driveIndex >= 1 && driveIndex <= static_cast<int>(kRootMaxPorts)) {
    std::lock_guard<std::mutex> lock(RootDeviceMutex());
    m_BoundPort = RootText(g_RootDevice.map[driveIndex - 1].name);
  }
  if (!IsU2A()) m_BoundBoard = TesterBindingOf(driveIndex);
}

CDriveCommand::~CDriveCommand() = default;

void CDriveCommand::BindPort(const std::string& portCode) {
  if (!IsU2A() || portCode.empty()) return;
  m_BoundPort = portCode;
  m_BoundLink.clear();
  // Generation 0 means "not looked up", so the next open searches the table for the new port
  // instead of reusing the former port's link.
  m_LinkGeneration = 0;
}

std::string CDriveCommand::ResolveDevicePath(int driveIndex) const {
  if (!IsU2A()) {
    // Only the object's own index follows the binding; any other index is opened by its number.
    if (driveIndex == m_DriveIndex && m_BoundBoard) return plat::CurrentTransport()->PathOfIdentity(*m_BoundBoard);
    return PhysicalDrivePathOf(driveIndex);
  }
  const bool bound = driveIndex == m_DriveIndex && !m_BoundPort.empty();
  // The bound port's link as last found, while the table has not changed since.
  if (bound && m_LinkGeneration != 0 && m_LinkGeneration == RootDeviceGeneration()) return m_BoundLink;
  std::lock_guard<std::mutex> lock(RootDeviceMutex());
  if (bound) {
    // Taken under the table's mutex, so that the number belongs to the entries searched below. An
    // empty link is remembered as well, until the table changes.
    m_LinkGeneration = RootDeviceGeneration();
    m_BoundLink.clear();  // the port has left the table
    for (const ROOT_MapEntry& entry : g_RootDevice.map) {
      if (RootText(entry.name) == m_BoundPort) {
        m_BoundLink = UsableLink(entry);
        break;
      }
    }
    return m_BoundLink;
  }
  if (driveIndex < 1 || driveIndex > static_cast<int>(kRootMaxPorts)) return {};
  return UsableLink(g_RootDevice.map[driveIndex - 1]);
}

CDriveCommand::DeviceHandle CDriveCommand::OpenDrive(int driveIndex) {
  std::shared_ptr<plat::IDeviceTransport> transport = plat::CurrentTransport();
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    // Resolved again on each try, so that a disk that was renumbered or came back during the waits
    // can still be found.
    const std::string path = ResolveDevicePath(driveIndex);
    uint32_t error = plat::kErrorFileNotFound;
    if (!path.empty()) {
      std::unique_ptr<plat::IDeviceHandle> handle = transport->Open(path, error);
      if (handle && !HoldsBoundBoard(*handle, driveIndex)) {
        // The numbers moved between the look-up and the open: not this slot's board.
        handle.reset();
        error = plat::kErrorDeviceNotConnected;
      }
      if (handle) return DeviceHandle(transport, std::move(handle));
    }
    m_LastError = error;
    // The wait also follows the last failure, so ten failed tries sleep about 50 ms in total.
    plat::SleepMs(kOpenRetryMs);
  }
  return {};
}

bool CDriveCommand::HoldsBoundBoard(const plat::IDeviceHandle& handle, int driveIndex) const {
  if (IsU2A() || driveIndex != m_DriveIndex || !m_BoundBoard) return true;
  plat::DiskIdentity held;
  // A handle that cannot report its identity is accepted; only one that reports a different disk
  // is turned away.
  return !handle.Identity(held) || held == *m_BoundBoard;
}

void CDriveCommand::CloseDrive(DeviceHandle& handle) {
  if (!handle) return;
  try {
    handle->Dismount();
  } catch (...) {
    // The dismount's outcome is ignored; the handle is closed all the same.
  }
  handle.reset();
}

int CDriveCommand::BuildPassThrough(PassThroughBlock& block, uint32_t cdbLength, const uint8_t* cdb, uint8_t direction,
                                    uint32_t transferLength, uint32_t timeoutSeconds) {
  if (cdbLength > 16) return -1;
  // Zeroing the whole block leaves the sense area empty and pads a short command: a 12-byte one is
  // followed by four zero bytes.
  std::memset(&block, 0, sizeof block);
  block.header.Length = sizeof(PassThroughHeader);
  block.header.CdbLength = static_cast<uint8_t>(cdbLength);
  block.header.SenseInfoLength = kPassThroughSenseLength;
  block.header.DataIn = direction;
  block.header.DataTransferLength = transferLength;
  block.header.TimeOutValue = timeoutSeconds;
  block.header.SenseInfoOffset = kPassThroughSenseOffset;
  if (cdbLength) std::memcpy(block.header.Cdb, cdb, cdbLength);
  return 0;
}

int CDriveCommand::SendCommand(int driveIndex, const uint8_t* cdb, bool dataIn, void* buffer, uint32_t length,
                               uint32_t timeoutSeconds) {
  // Cleared before anything can fail, so that a refused or unopened command does not show the
  // registers or residual of the one before.
  m_ReturnedRegisters.reset();
  m_LastResidual = 0;
  if (length != 0 && buffer == nullptr) return RefuseBadArgument();
  for (int attempt = 0; attempt < kSendTries; ++attempt) {
    DeviceHandle handle = OpenDrive(driveIndex);
    // OpenDrive has already made its own ten tries, so a failed open ends the command here, with
    // the OS error left in m_LastError.
    if (!handle) return kResultOpenFailed;

    const uint8_t direction = length == 0 ? kPassThroughNoData : (dataIn ? kPassThroughDataIn : kPassThroughDataOut);
    PassThroughBlock block;
    BuildPassThrough(block, 16, cdb, direction, length, timeoutSeconds);

    plat::ScsiRequest request;
    // The request is filled from the block, so the record kept in m_LastRequest shows the same
    // command bytes that were sent.
    std::memcpy(request.cdb, block.header.Cdb, sizeof request.cdb);
    request.cdbLength = block.header.CdbLength;
    request.direction = direction == kPassThroughNoData   ? plat::DataDirection::None
                        : direction == kPassThroughDataIn ? plat::DataDirection::In
                                                          : plat::DataDirection::Out;
    request.data = length != 0 ? static_cast<uint8_t*>(buffer) : nullptr;
    request.length = length;
    request.timeoutSeconds = timeoutSeconds;

    plat::ScsiResult result;
    try {
      result = handle->Send(request);
    } catch (...) {
      plat::DebugPrintf("Drive %d: the request raised an exception\n", driveIndex);
      CloseDrive(handle);
      return 1;
    }
    m_LastError = result.osError;
    block.header.ScsiStatus = result.scsiStatus;
    if (!result.sense.empty()) {
      std::memcpy(block.sense, result.sense.data(), std::min<size_t>(result.sense.size(), sizeof block.sense));
    }
    // Stored once status and sense are in; a try that ends in an exception leaves the earlier
    // record in place.
    m_LastRequest = block;
    const SenseSummary sense = DecodeSense(result.sense);
    m_ReturnedRegisters = sense.registers;
    CloseDrive(handle);
    // This test only adds a debug line; the caller still gets status 2 from the return at the end
    // of the loop.
    if (result.osError == 0 && result.scsiStatus == scsisense::kCheckCondition && IsAtaPassThrough(cdb) &&
        sense.key == scsisense::kIllegalRequest && sense.asc == scsisense::kAscInvalidOperationCode &&
        sense.ascq == 0) {
      // The device behind the port has no SCSI/ATA translation (a plain USB disk,
      // or a bridge that does not implement it): no ATA command will reach a drive.
      plat::DebugPrintf(
          "Drive %d: the bridge does not pass ATA commands (ATA PASS-THROUGH %02X answered as an "
          "unknown command)\n",
          driveIndex, cdb[0]);
    }

    m_LastResidual = result.residual;
    if (result.notStarted) {
      // Sent back before it reached the device: sending it again cannot repeat it.
      plat::SleepMs(kSendRetryMs);
      continue;
    }
    // The OS error is judged before the SCSI status, since a request that failed in the system may
    // carry no meaningful status.
    if (result.osError != 0) return static_cast<int>(result.osError);
    if (!result.succeeded) return 1;  // failed although the OS named no error
    // Must come before the final return, which would report this completed command as status 2.
    if (result.scsiStatus == scsisense::kCheckCondition && sense.ReportsCompletion()) {
      // The registers came back in the sense data; the command itself completed
      // (and moved no data: its residual says nothing).
      return 0;
    }
    // With length 4096 and residual 1024, the trace says 3072 of 4096 bytes and the result is
    // 1117, although the status was good. The std::min keeps the unsigned subtraction from
    // wrapping if the residual exceeds the length.
    if (result.scsiStatus == 0 && length != 0 && result.residual != 0) {
      plat::DebugPrintf("Drive %d: %u of %u bytes moved; the command fails\n", driveIndex,
                        length - std::min(result.residual, length), length);
      m_LastError = plat::kErrorIoDevice;
      return static_cast<int>(plat::kErrorIoDevice);
    }
    return result.scsiStatus;
  }
  // Reached when all ten tries came back unstarted, after about 500 ms of waiting.
  return 1;
}

void CDriveCommand::GetLastCommand(uint8_t* cdbOut16, uint32_t& lastError) const {
  std::memset(cdbOut16, 0, 16);
  std::memcpy(cdbOut16, m_Cdb, sizeof m_Cdb);
  lastError = m_LastError;
}

void CDriveCommand::ConvertCdbForU2A(uint8_t* cdb, BlockIoLayout layout) { ConvertCdbForU2AInPlace(cdb, layout); }

int CDriveCommand::RefuseBadArgument() {
  m_LastError = plat::kErrorInvalidParameter;
  plat::DebugPrintf("Drive %d: command refused, an argument does not fit its field\n", m_DriveIndex);
  // The code is nonzero (87), so a builder that tests its result against 0 returns false just as
  // after a failed send.
  return static_cast<int>(plat::kErrorInvalidParameter);
}
