// What a FunctionFS function writes to its ep0 before the kernel binds it: the
// descriptors of one mass-storage interface (SCSI transparent command set,
// Bulk-Only Transport) with a bulk-out and a bulk-in endpoint, at full and high
// speed, and its one string. The kernel names the endpoint files in the order of
// the endpoint descriptors: ep1 is bulk-out, ep2 bulk-in.
#pragma once

#include <cstdint>
#include <vector>

namespace gadget {

inline constexpr uint8_t kMassStorageClass = 0x08;
inline constexpr uint8_t kScsiTransparent = 0x06;
inline constexpr uint8_t kBulkOnlyProtocol = 0x50;

// The descriptor block (FunctionFS "v2" header with full- and high-speed sets).
std::vector<uint8_t> MassStorageDescriptors();
// The string block: one string, `interfaceName`, in US English.
std::vector<uint8_t> MassStorageStrings(const char* interfaceName);

}  // namespace gadget
