/*
 * Builds the descriptor bytes a USB host reads during enumeration, from fixed values and the
 * slot's identity. Descriptor splits the request value into type and index and passes it to the
 * matching builder; an empty optional means there is nothing to answer with. The string indices
 * put in the device descriptor are the ones StringDescriptor resolves, so both must change
 * together. No state is kept between calls.
 */
#include "redir/UsbDescriptors.h"

#include <algorithm>

#include "gadget/FfsDescriptors.h"

namespace redir {
namespace {

constexpr uint8_t kInterfaceDescriptor = 4;
constexpr uint8_t kEndpointDescriptor = 5;
constexpr uint8_t kBulk = 2;
constexpr uint8_t kManufacturerIndex = 1, kProductIndex = 2, kSerialIndex = 3;
constexpr uint16_t kUsb11 = 0x0110;
constexpr uint16_t kDeviceRelease = 0x0100;
// Bit 7 is reserved and must be set; bit 6 says the device is self-powered.
constexpr uint8_t kSelfPoweredAttributes = 0xC0;
constexpr uint8_t kMaxPower100mA = 50;  // in 2 mA units

// USB sends 16-bit fields low byte first, so 0x0110 goes out as 0x10, 0x01.
uint8_t Low(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }
uint8_t High(uint16_t v) { return static_cast<uint8_t>(v >> 8); }

// Appends the 7 bytes of one bulk endpoint. Bit 7 of the address gives the direction: 0x82 is
// endpoint 2 towards the host.
void Endpoint(std::vector<uint8_t>& out, uint8_t address) {
  out.insert(out.end(), {7, kEndpointDescriptor, address, kBulk, Low(kMaxPacket), High(kMaxPacket), 0});
}

}  // namespace

std::vector<uint8_t> DeviceDescriptor(const gadget::DeviceIdentity& identity) {
  return {18,
          kDeviceDescriptor,
          Low(kUsb11),
          High(kUsb11),
          0,  // class, subclass, protocol: given by the interface
          0,
          0,
          static_cast<uint8_t>(kMaxPacket),
          Low(identity.vendorId),
          High(identity.vendorId),
          Low(identity.productId),
          High(identity.productId),
          Low(kDeviceRelease),
          High(kDeviceRelease),
          kManufacturerIndex,
          kProductIndex,
          kSerialIndex,
          1};  // one configuration
}

std::vector<uint8_t> ConfigurationDescriptor() {
  // The two zeros after the type hold the total length, filled in once everything is appended.
  std::vector<uint8_t> out = {
      9, kConfigurationDescriptor, 0, 0, 1, kConfigurationValue, 0, kSelfPoweredAttributes, kMaxPower100mA};
  out.insert(out.end(), {9, kInterfaceDescriptor, 0, 0, 2, gadget::kMassStorageClass, gadget::kScsiTransparent,
                         gadget::kBulkOnlyProtocol, 0});
  Endpoint(out, kBulkOut);
  Endpoint(out, kBulkIn);
  // The total covers all the descriptors: 9 + 9 + 7 + 7 = 32, stored as 0x20, 0x00.
  out[2] = Low(static_cast<uint16_t>(out.size()));
  out[3] = High(static_cast<uint16_t>(out.size()));
  return out;
}

std::optional<std::vector<uint8_t>> StringDescriptor(const gadget::DeviceIdentity& identity, uint8_t index) {
  // Index 0 returns language 0x0409, low byte first, instead of a text.
  if (index == 0) return std::vector<uint8_t>{4, kStringDescriptor, 0x09, 0x04};
  const std::string* text = index == kManufacturerIndex ? &identity.manufacturer
                            : index == kProductIndex    ? &identity.product
                            : index == kSerialIndex     ? &identity.serial
                                                        : nullptr;
  if (text == nullptr) return std::nullopt;
  // UTF-16LE of an ASCII text; a descriptor holds at most 126 characters.
  const size_t chars = std::min<size_t>(text->size(), 126);
  // The length byte counts the two header bytes too: 126 characters give 254, while 127 would give
  // 256 and wrap to 0.
  std::vector<uint8_t> out = {static_cast<uint8_t>(2 + 2 * chars), kStringDescriptor};
  for (size_t i = 0; i < chars; ++i) {
    const auto c = static_cast<unsigned char>((*text)[i]);
    out.push_back(c < 0x80 ? c : '?');
    out.push_back(0);
  }
  return out;
}

std::optional<std::vector<uint8_t>> Descriptor(const gadget::DeviceIdentity& identity, uint16_t value) {
  // For example, 0x0302 is type 3, index 2: the product string.
  switch (High(value)) {
    case kDeviceDescriptor: return DeviceDescriptor(identity);
    case kConfigurationDescriptor:
      if (Low(value) != 0) return std::nullopt;
      return ConfigurationDescriptor();
    case kStringDescriptor: return StringDescriptor(identity, Low(value));
    default: return std::nullopt;  // device qualifier, BOS, ...: a full-speed device has none
  }
}

}  // namespace redir
