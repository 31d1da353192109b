/*
 * Answers two questions about a disk by asking the current transport and reshaping its reply. Both
 * functions refuse an empty path before they reach the transport, and both drop its error number,
 * so a caller learns only that a query failed.
 */
#include "device/DriveHelpers.h"

#include <bit>
#include <cstring>

#include "platform/Transport.h"

// The record is copied out as it lies in memory.
static_assert(std::endian::native == std::endian::little);

bool GetStorageDeviceNumber(const std::string& devicePath, int& number) {
  // Set before any check, so each failing return leaves -1 and not the caller's old value.
  number = -1;
  uint32_t value = 0;
  uint32_t error = 0;
  if (devicePath.empty()) return false;
  if (!plat::CurrentTransport()->QueryDeviceNumber(devicePath, value, error)) return false;
  number = static_cast<int>(value);
  return true;
}

int GetDriveGeometryEx(const std::string& devicePath, void* buffer40) {
  if (buffer40 == nullptr || devicePath.empty()) return 0;
  plat::DiskGeometry geometry;
  uint32_t error = 0;
  if (!plat::CurrentTransport()->QueryGeometry(devicePath, geometry, error)) return 0;
  DiskGeometryExRecord record = {};
  record.Cylinders = geometry.cylinders;
  record.MediaType = geometry.mediaType;
  record.TracksPerCylinder = geometry.tracksPerCylinder;
  record.SectorsPerTrack = geometry.sectorsPerTrack;
  record.BytesPerSector = geometry.bytesPerSector;
  record.DiskSize = geometry.diskSize;
  std::memcpy(buffer40, &record, sizeof record);
  return 1;
}
