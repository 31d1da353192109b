// The port and disk record that crosses the boundary between Ferrodan and Tarnel.
// The caller owns the bytes; Tarnel clears and fills them. Packed, little-endian,
// 133,392 bytes. Header-only: both sides include it, neither links the other.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct ROOT_PortEntry {
  uint8_t massStorage;  // 1: a mass-storage device is connected on the port
  uint8_t isHub;        // 1: the port carries a hub
  char name[260];       // port location code, e.g. "13" or "1305"
  char link[260];       // disk link of a mass-storage port; empty when no disk was found
};

// A disk link on Linux is the sysfs path of the disk's block device below the
// configured sysfs root followed by the disk-interface marker, for example
// "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host3/target3:0:0/3:0:0:0/block/sdb"
// "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}" (platform/DiskLink.h). Every field
// stays terminated: a text longer than 259 characters is never cut into it (it
// would name another port or disk) but left out, the field empty.

struct ROOT_MapEntry {
  char name[260];  // port location code
  char link[260];  // disk link, or "NULL" when no disk is mapped to the port
};

struct ROOT_Device {
  uint8_t reserved0[2];
  uint8_t logEnabled;  // set by the caller: nonzero writes the log files and full trace
  uint8_t reserved3;
  uint32_t portCount;
  uint32_t mapCount;
  uint32_t diskCount;
  ROOT_PortEntry ports[128];
  ROOT_MapEntry map[128];
};

#pragma pack(pop)

inline constexpr size_t kRootMaxPorts = 128;
inline constexpr size_t kRootTextSize = 260;

static_assert(sizeof(ROOT_PortEntry) == 522);
static_assert(offsetof(ROOT_PortEntry, massStorage) == 0);
static_assert(offsetof(ROOT_PortEntry, isHub) == 1);
static_assert(offsetof(ROOT_PortEntry, name) == 2);
static_assert(offsetof(ROOT_PortEntry, link) == 262);
static_assert(sizeof(ROOT_MapEntry) == 520);
static_assert(offsetof(ROOT_MapEntry, name) == 0);
static_assert(offsetof(ROOT_MapEntry, link) == 260);
static_assert(offsetof(ROOT_Device, logEnabled) == 2);
static_assert(offsetof(ROOT_Device, portCount) == 4);
static_assert(offsetof(ROOT_Device, mapCount) == 8);
static_assert(offsetof(ROOT_Device, diskCount) == 12);
static_assert(offsetof(ROOT_Device, ports) == 16);
static_assert(offsetof(ROOT_Device, map) == 66832);
static_assert(sizeof(ROOT_Device) == 133392);
