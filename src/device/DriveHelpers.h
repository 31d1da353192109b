// The drive queries shared by the pages and the engine: the storage device
// number of a device path and the geometry and size of its disk. A path is a
// "\\.\PhysicalDrive<N>" text or a mapping link; the installed transport answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)
// The 40-byte geometry reply (little-endian): geometry, disk size in bytes, and
// 8 bytes that stay zero.
struct DiskGeometryExRecord {
  int64_t Cylinders;
  uint32_t MediaType;  // 11 removable, 12 fixed
  uint32_t TracksPerCylinder;
  uint32_t SectorsPerTrack;
  uint32_t BytesPerSector;
  int64_t DiskSize;
  uint8_t Data[8];
};
#pragma pack(pop)

static_assert(sizeof(DiskGeometryExRecord) == 40);
static_assert(offsetof(DiskGeometryExRecord, MediaType) == 8);
static_assert(offsetof(DiskGeometryExRecord, BytesPerSector) == 20);
static_assert(offsetof(DiskGeometryExRecord, DiskSize) == 24);

inline constexpr size_t kDiskGeometryExSize = 40;

// True and the device number, or false and -1.
bool GetStorageDeviceNumber(const std::string& devicePath, int& number);

// Fills the caller's 40-byte buffer; nonzero when the geometry was read (the
// buffer is then the record above), 0 otherwise (buffer untouched).
int GetDriveGeometryEx(const std::string& devicePath, void* buffer40);
