// The standard descriptors of one slot's USB device when the device end is ours
// alone (no kernel gadget framework writes them): the device descriptor, the one
// configuration with its mass-storage interface (SCSI transparent command set,
// Bulk-Only Transport) and the bulk-out and bulk-in endpoints, and the strings.
// The device runs at full speed, so it works on a root port and behind a
// full-speed hub alike (64-byte packets on every endpoint).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gadget/KernelSetup.h"

namespace redir {

inline constexpr uint8_t kBulkOut = 0x01;
inline constexpr uint8_t kBulkIn = 0x82;
inline constexpr uint16_t kMaxPacket = 64;
inline constexpr uint8_t kConfigurationValue = 1;

// Descriptor types of GET_DESCRIPTOR (the high byte of wValue).
inline constexpr uint8_t kDeviceDescriptor = 1;
inline constexpr uint8_t kConfigurationDescriptor = 2;
inline constexpr uint8_t kStringDescriptor = 3;

std::vector<uint8_t> DeviceDescriptor(const gadget::DeviceIdentity& identity);
// The configuration with its interface and endpoints (wTotalLength bytes).
std::vector<uint8_t> ConfigurationDescriptor();
// String `index`: 0 the languages (US English), 1 the manufacturer, 2 the
// product, 3 the serial number; nothing for any other index.
std::optional<std::vector<uint8_t>> StringDescriptor(const gadget::DeviceIdentity& identity, uint8_t index);

// What GET_DESCRIPTOR with `value` (type << 8 | index) answers; nothing where
// the device has no such descriptor (the request is stalled).
std::optional<std::vector<uint8_t>> Descriptor(const gadget::DeviceIdentity& identity, uint16_t value);

}  // namespace redir
