// The drive's records built from its state: IDENTIFY DEVICE, the system
// information, the scan-all flash ID table and the default info block. Kept in one
// place so that geometry, capacity and identity agree in every reply.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "device/layouts/SystemInfoLayout.h"
#include "sim/DriveState.h"

namespace sim {

inline constexpr uint32_t kRecordBytes = 512;

// Register addresses the drive gives a meaning to.
inline constexpr uint32_t kRegBootSelect = 0x04000044;  // 2: the next jump enters the boot code
// The fuse and version registers: EFuseBank.h (addresses in device/layouts/EFuseLayout.h).

// The replies are laid through the names of device/layouts/ (IDENTIFY, system
// information, info block).

std::vector<uint8_t> BuildIdentify(const DriveState& state, const std::string& runningName);
std::vector<uint8_t> BuildSystemInfo(const DriveState& state, const std::string& runningName);
std::vector<uint8_t> BuildScanAllTable(const DriveState& state);
std::vector<uint8_t> BuildDefaultInfoBlock(const DriveState& state);
std::map<uint32_t, uint32_t> DefaultRegisters();

// User sectors the drive exports now: the info block's count when one was written
// (bytes 100-103 nonzero), else the geometry's.
uint64_t ExportedSectors(const DriveState& state);
// The same without a host protected area (READ NATIVE MAX ADDRESS).
uint64_t NativeSectors(const DriveState& state);

}  // namespace sim
