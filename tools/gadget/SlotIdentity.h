// How a slot of the simulated line shows itself on USB: the tester board's
// 0d7d:144f with the board's maker and INQUIRY product, or the bridge's
// f1a0:0577 "USB to ATA Bridge", as the simulated USB tree shows them; the
// serial number "FERROSLOTnn" names the slot.
#pragma once

#include <cstdio>
#include <string>

#include "gadget/KernelSetup.h"
#include "sim/SimLine.h"

namespace gadget {

inline constexpr uint16_t kBoardVendor = 0x0D7D, kBoardProduct = 0x144F;
inline constexpr uint16_t kBridgeVendor = 0xF1A0, kBridgeProduct = 0x0577;

inline std::string SlotSerial(int slot) {
  char text[24];
  std::snprintf(text, sizeof text, "FERROSLOT%02d", slot);
  return text;
}

inline DeviceIdentity SlotIdentity(sim::SimSlot& slot, int number) {
  DeviceIdentity identity;
  identity.serial = SlotSerial(number);
  if (slot.Board() != nullptr) {
    identity.vendorId = kBoardVendor;
    identity.productId = kBoardProduct;
    identity.manufacturer = slot.Board()->Config().makerTag;
    identity.product = slot.Board()->Config().inquiryProduct;
  } else {
    identity.vendorId = kBridgeVendor;
    identity.productId = kBridgeProduct;
    identity.manufacturer = "Ferrodan";
    identity.product = "USB to ATA Bridge";
  }
  return identity;
}

}  // namespace gadget
