// A simulated USB-to-ATA bridge: takes ATA PASS-THROUGH (12) and (16) blocks and
// passes their taskfile to the drive behind it. It has no board: raw 08 F2 blocks
// are answered with CHECK CONDITION.
//
// Two ways of reading the pass-through blocks (BridgeConfig, scenario key
// `bridge_sat`):
//   lenient  protocol 15 (return response information) answers the 14-byte register
//            reply as data with status GOOD; CK_COND is ignored; the data phase is
//            whatever the host gives.
//   strict   as the SCSI/ATA translation standard has it: protocol 15, and any
//            command with CK_COND that completes, end with CHECK CONDITION
//            (RECOVERED ERROR, 00/1D) and the registers in descriptor-format sense
//            data, protocol 15 moving no data; a refused command carries the
//            registers too (ABORTED COMMAND, 00/1D). The data phase is sized from
//            T_LENGTH, BYT_BLOK and the count or feature field (a count of 0 moves
//            nothing): a T_DIR or host direction that contradicts the protocol, a
//            data phase without a length (T_LENGTH 0, count 0), a host buffer longer
//            than the length, and T_LENGTH 3 are refused (ILLEGAL REQUEST, 24/00);
//            when the host gives less than the length, the bridge waits for the
//            rest until the request's time-out (121).
#pragma once

#include <cstdint>

#include "sim/SimDevice.h"
#include "sim/SimDrive.h"

namespace sim {

enum class SatHandling : uint8_t { Lenient, Strict };

struct BridgeConfig {
  SatHandling sat = SatHandling::Lenient;
};

class UsbAtaBridge : public SimDevice {
 public:
  explicit UsbAtaBridge(SimDrive& drive, BridgeConfig config = {}) : drive_(drive), config_(config) {}

  void Execute(const plat::ScsiRequest& request, plat::ScsiResult& result) override;
  uint64_t CapacityBytes() override;
  uint32_t TakeHostWaitMs() override;

  // The ATA status return descriptor of the last command (14 bytes).
  void BuildDescriptor(uint8_t out[14]);

  const BridgeConfig& Config() const { return config_; }

 private:
  void PassThrough(const plat::ScsiRequest& request, plat::ScsiResult& result, bool sixteen);
  // Strict reading: false when the block is refused (result set).
  bool StrictDataPhase(const plat::ScsiRequest& request, plat::ScsiResult& result, bool sixteen);
  // CHECK CONDITION with the registers of the last command in descriptor sense data.
  void RegistersInSense(plat::ScsiResult& result, uint8_t key);

  SimDrive& drive_;
  BridgeConfig config_;
  bool lastExtend_ = false;
  uint32_t hostWaitMs_ = 0;
};

}  // namespace sim
