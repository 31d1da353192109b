/*
 * Builds the two byte blocks that UsbSlot::Start writes to ep0, descriptors first and strings
 * second. Each starts with little-endian 32-bit words, and its payload is appended behind them.
 * The total size is known only at the end, so the second word starts as zero and is overwritten at
 * offset 4.
 */
#include "gadget/FfsDescriptors.h"

#include <cstring>

namespace gadget {
namespace {

constexpr uint32_t kDescriptorsMagicV2 = 3;
constexpr uint32_t kStringsMagic = 2;
constexpr uint32_t kHasFullSpeed = 1;
constexpr uint32_t kHasHighSpeed = 2;
constexpr uint8_t kInterfaceType = 4;
constexpr uint8_t kEndpointType = 5;
constexpr uint8_t kBulk = 2;
constexpr uint8_t kBulkOutAddress = 0x01;
constexpr uint8_t kBulkInAddress = 0x82;

void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Overwrites in place and never grows the vector, so the four bytes from `at` must already exist.
void SetLe32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void Interface(std::vector<uint8_t>& out) {
  // The 2 is the endpoint count and must match the Endpoint calls that follow each Interface call;
  // the closing 1 is the index of the interface's string.
  const uint8_t d[9] = {9, kInterfaceType, 0, 0, 2, kMassStorageClass, kScsiTransparent, kBulkOnlyProtocol, 1};
  out.insert(out.end(), d, d + sizeof d);
}

void Endpoint(std::vector<uint8_t>& out, uint8_t address, uint16_t maxPacket) {
  const uint8_t d[7] = {
      7, kEndpointType, address, kBulk, static_cast<uint8_t>(maxPacket & 0xFF), static_cast<uint8_t>(maxPacket >> 8),
      0};
  out.insert(out.end(), d, d + sizeof d);
}

}  // namespace

std::vector<uint8_t> MassStorageDescriptors() {
  std::vector<uint8_t> out;
  PutLe32(out, kDescriptorsMagicV2);
  PutLe32(out, 0);  // length, set below
  PutLe32(out, kHasFullSpeed | kHasHighSpeed);
  PutLe32(out, 3);  // full-speed descriptors
  PutLe32(out, 3);  // high-speed descriptors
  Interface(out);
  Endpoint(out, kBulkOutAddress, 64);
  Endpoint(out, kBulkInAddress, 64);
  Interface(out);
  Endpoint(out, kBulkOutAddress, 512);
  Endpoint(out, kBulkInAddress, 512);
  // Five header words and two sets of 9 + 7 + 7 bytes: 20 + 46 = 66.
  SetLe32(out, 4, static_cast<uint32_t>(out.size()));
  return out;
}

std::vector<uint8_t> MassStorageStrings(const char* interfaceName) {
  std::vector<uint8_t> out;
  PutLe32(out, kStringsMagic);
  PutLe32(out, 0);      // length, set below
  PutLe32(out, 1);      // strings
  PutLe32(out, 1);      // languages
  out.push_back(0x09);  // US English, 0x0409, little-endian
  out.push_back(0x04);
  // The + 1 copies the terminating NUL, which ends the string in the block.
  out.insert(out.end(), interfaceName, interfaceName + std::strlen(interfaceName) + 1);
  SetLe32(out, 4, static_cast<uint32_t>(out.size()));
  return out;
}

}  // namespace gadget
