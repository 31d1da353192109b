// Register access (write, read through an SRAM request, and the combined form of
// the timing-window scan), the dynamic CE map, and the volumes of the drive under
// test (drive letter lookup, hold and dismount).
#include <bit>
#include <cstring>

#include "device/ByteOrder.h"
#include "device/DriveCommand.h"
#include "device/DriveHelpers.h"
#include "device/layouts/RegisterBlockLayout.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "platform/DiskLink.h"
#include "platform/DriveNumbering.h"
#include "platform/Paths.h"
#include "platform/VolumeTable.h"

namespace {

constexpr uint32_t kBlockBytes = 512;
constexpr uint32_t kRegisterRequestTarget = regblock::kReadRequestTarget;

void PutRequest(uint8_t* block, uint32_t address, uint32_t value) {
  std::memset(block, 0, kBlockBytes);
  byteorder::PutLe32(block + regblock::kAddress, address);
  byteorder::PutLe32(block + regblock::kValue, value);
}

uint32_t Selector(int selector) { return selector < 0 ? 0x100u : static_cast<uint32_t>(selector); }

}  // namespace

bool CMPEngine::Write4ByteReg(uint32_t address, uint32_t value, int selector) {
  PutRequest(m_CmdBuffer.data(), address, value);
  if (!SetAPKeyWithRetry(1, 300)) return false;
  if (!m_Command->Write4ByteReg(m_CmdBuffer.data(), Selector(selector))) {
    SetError("I_x33", "Issue Write4ByteReg command Failed !!");
    return false;
  }
  return true;
}

bool CMPEngine::Read4ByteReg(uint32_t address, int selector) {
  PutRequest(m_PageBuffer, address, 0);
  if (!SetAPKeyWithRetry(1, 300)) return false;
  if (!m_Command->DirectWriteSRAM(m_PageBuffer, 1, 0, kRegisterRequestTarget)) {
    SetError("I_x20", "Issue DirectWriteSRAM command Failed !!");
    return false;
  }
  if (!SetAPKeyWithRetry(1, 300)) return false;
  std::memset(m_CmdBuffer.data(), 0, kBlockBytes);
  if (!m_Command->Read4ByteReg(m_CmdBuffer.data(), Selector(selector))) {
    SetError("I_x34", "Read4ByteReg command Failed !!");
    return false;
  }
  return true;
}

bool CMPEngine::Access4ByteReg(int mode, uint32_t address, uint32_t value, int selector) {
  if (mode == 0) {
    PutRequest(m_RegBuffer, address, value);
    if (!SetAPKeyWithRetry(1, 300)) return false;
    if (!m_Command->Write4ByteReg(m_RegBuffer, Selector(selector)))
      return FailStep("I_x33", "Failed! Write4ByteReg command Failed !!", true);
    return true;
  }
  if (mode == 1) {
    PutRequest(m_PageBuffer, address, 0);
    if (!SetAPKeyWithRetry(1, 300)) return false;
    if (!m_Command->DirectWriteSRAM(m_PageBuffer, 1, 0, kRegisterRequestTarget))
      return FailStep("I_x33", "Failed! DirectWriteSRAM command Failed !!", true);
    if (!SetAPKeyWithRetry(1, 300)) return false;
    std::memset(m_RegBuffer, 0, sizeof m_RegBuffer);
    if (!m_Command->Read4ByteReg(m_RegBuffer, Selector(selector)))
      return FailStep("I_x33", "Failed! Read4ByteReg command Failed !!", true);
    return true;
  }
  return true;
}

bool CMPEngine::SetDynamicCEMap(uint16_t uiMap, bool merge) {
  WriteReport(FormatText("Original CE Map=%x, UI CE Map=%x, Compare=%d", m_Drive.ceMap, uiMap, merge ? 1 : 0), true);
  if (!merge) {
    m_Drive.ceMap = uiMap;
  } else if (uiMap != 0) {
    m_Drive.ceMap = m_Drive.ceMap != 0 ? static_cast<uint16_t>(m_Drive.ceMap & uiMap) : uiMap;
  }
  WriteReport(FormatText("Set CE Map=%x", m_Drive.ceMap), true);
  if (m_Drive.ceMap == 0) return true;
  m_Drive.ceCount = std::popcount(m_Drive.ceMap);

  uint8_t block[kBlockBytes] = {};
  block[0] = static_cast<uint8_t>(m_Drive.ceMap);
  block[1] = static_cast<uint8_t>(m_Drive.ceMap >> 8);
  const bool rdtStation = m_Slot.stationCode == 1 || m_Slot.stationCode == 8;
  block[2] = static_cast<uint8_t>(rdtStation ? recipe::Number("02_RDT", "RDT_DynamicCE_En")
                                             : recipe::Number("Options", "AutoCapacity_DynamicCE_En"));
  if (!SetAPKeyWithRetry(1, 300)) return false;
  return m_Command->SetCEMap(block);
}

bool CMPEngine::FindDriveLetterByDeviceNumber(uint32_t logicalDriveMask, int deviceNumber, char& letter) {
  const std::string sysfs = plat::ConfiguredSysfsRoot();
  for (char candidate = 'D'; candidate <= 'Z'; ++candidate) {
    if (((logicalDriveMask >> (candidate - 'A')) & 1) == 0) continue;
    // The letter's folder lives on some file system; that file system's block
    // device leads to its disk.
    std::string disk = plat::DiskOfDeviceId(sysfs, plat::DeviceIdOfPath(plat::DriveRoot(candidate)));
    if (disk.empty() || disk.rfind("sr", 0) == 0) continue;  // none, or an optical drive
    if (plat::DriveNumberOfDisk(sysfs, disk) == deviceNumber) {
      letter = candidate;
      return true;
    }
  }
  return false;
}

bool CMPEngine::LockDeviceVolume() {
  m_VolumeHandle.Release();  // a lock from before is never left open
  // The volume is resolved from this engine's own drive, the device its command
  // object opens, and only a disk proven to be that drive is held.
  const std::string path = m_Command->CurrentDevicePath();
  int deviceNumber = -1;
  if (path.empty() || !GetStorageDeviceNumber(path, deviceNumber)) return false;
  const std::string sysfs = plat::ConfiguredSysfsRoot();
  const std::string disk = plat::DiskOfDriveNumber(sysfs, deviceNumber);
  if (disk.empty()) return false;
  if (m_Command->IsU2A()) {
    if (plat::DiskLinkDiskName(path) != disk) return false;
  } else if (m_Command->BoundBoard()) {
    // The disk must still be the board that discovery gave this slot.
    plat::DiskIdentity identity;
    uint32_t error = 0;
    if (!plat::CurrentTransport()->QueryIdentity(path, identity, error) || identity != *m_Command->BoundBoard())
      return false;
  } else {
    // Drive 0 is the PC's own disk, never a tester slot.
    if (deviceNumber != m_Slot.port || deviceNumber == 0) return false;
  }
  return m_VolumeHandle.Lock(disk);
}

bool CMPEngine::DismountDeviceVolume() { return m_VolumeHandle.Dismount(); }

void CMPEngine::ReleaseDeviceVolume() { m_VolumeHandle.Release(); }
