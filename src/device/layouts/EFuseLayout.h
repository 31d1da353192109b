// The controller's one-time-programmable fuses (eFuse) and version registers, as
// the register reads see them. The fuse registers read their fuses only while the
// access register holds kAccessOpen; the engine decodes them (CMPEngine's eFuse
// steps) and the simulated drive produces them, both from this table.
#pragma once

#include <cstdint>

namespace efuse {

// Register addresses (32-bit register space).
inline constexpr uint32_t kRegAccess = 0x04002400;      // kAccessOpen before the fuse reads, 0 after
inline constexpr uint32_t kRegFuseBits = 0x04002440;    // debug-port fuses and the trim flag
inline constexpr uint32_t kRegDieId = 0x0400247C;       // die position and lot fields
inline constexpr uint32_t kRegLotIc = 0x040024BC;       // rest of the lot fields, IC version
inline constexpr uint32_t kRegCtlVersion = 0x0400303E;  // read with kCtlVersionSelector

inline constexpr uint32_t kAccessOpen = 3;
inline constexpr int kFuseSelector = 4;  // selector of every register access here
inline constexpr int kCtlVersionSelector = 1;

// kRegFuseBits.
inline constexpr uint32_t kJtagDisabled = 1u << 0;
inline constexpr uint32_t kUartDisabled = 1u << 1;
inline constexpr uint32_t kTrimGoodDie = 1u << 16;

// Fuse selectors of the fuse-cut command.
inline constexpr uint32_t kCutUart = 0;
inline constexpr uint32_t kCutJtag = 1;
inline constexpr uint32_t kCutAes = 9;

// One bit field of a register.
struct Field {
  int shift;
  int width;
  constexpr uint32_t Get(uint32_t reg) const { return (reg >> shift) & ((1u << width) - 1u); }
  constexpr uint32_t Put(uint32_t value) const { return (value & ((1u << width) - 1u)) << shift; }
};

// kRegDieId.
inline constexpr Field kY{0, 6};
inline constexpr Field kX{6, 7};
inline constexpr Field kWaferId{13, 5};
inline constexpr Field kLotId4{18, 6};
inline constexpr Field kLotId3{24, 6};
inline constexpr Field kLotId2Low{30, 2};  // lot ID 2 bits 0-1
// kRegLotIc.
inline constexpr Field kLotId2High{0, 4};  // lot ID 2 bits 2-5
inline constexpr Field kLotId1{4, 6};
inline constexpr Field kIcVersion{16, 2};
inline constexpr Field kIcVersionByte{16, 8};  // what the unknown-version line prints
// kRegCtlVersion.
inline constexpr Field kCtlVersion{0, 8};

// The die identity in the order the reports print it.
struct DieIdentity {
  uint32_t y = 0;
  uint32_t x = 0;
  uint32_t waferId = 0;
  uint32_t lotId4 = 0;
  uint32_t lotId3 = 0;
  uint32_t lotId2 = 0;
  uint32_t lotId1 = 0;
};

constexpr DieIdentity DecodeDieIdentity(uint32_t dieIdReg, uint32_t lotIcReg) {
  DieIdentity d;
  d.y = kY.Get(dieIdReg);
  d.x = kX.Get(dieIdReg);
  d.waferId = kWaferId.Get(dieIdReg);
  d.lotId4 = kLotId4.Get(dieIdReg);
  d.lotId3 = kLotId3.Get(dieIdReg);
  d.lotId2 = kLotId2Low.Get(dieIdReg) | (kLotId2High.Get(lotIcReg) << kLotId2Low.width);
  d.lotId1 = kLotId1.Get(lotIcReg);
  return d;
}

// The two registers that hold a die identity (the IC version bits of kRegLotIc
// are left 0).
constexpr uint32_t EncodeDieIdRegister(const DieIdentity& d) {
  return kY.Put(d.y) | kX.Put(d.x) | kWaferId.Put(d.waferId) | kLotId4.Put(d.lotId4) | kLotId3.Put(d.lotId3) |
         kLotId2Low.Put(d.lotId2);
}
constexpr uint32_t EncodeLotIcRegister(const DieIdentity& d) {
  return kLotId2High.Put(d.lotId2 >> kLotId2Low.width) | kLotId1.Put(d.lotId1);
}

}  // namespace efuse
