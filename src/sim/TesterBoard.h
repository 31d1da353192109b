// A simulated SATA tester board: seen by the host as a SCSI disk, it answers
// INQUIRY and its 528-byte information page, carries the board control sub-codes
// (card detect with the drive's latched registers, power, currents, voltage,
// DEVSLP pin, firmware version, IC firmware name), its power supply
// (BoardPowerSupply: power switch, resets, short test), and passes ATA
// taskfiles (tunnel) and sector transfers (block I/O) to the drive in its socket.
#pragma once

#include <cstdint>
#include <string>

#include "sim/BoardPowerSupply.h"
#include "sim/SimDevice.h"
#include "sim/SimDrive.h"

namespace sim {

struct BoardConfig {
  std::string inquiryVendor = "VORTEL";
  std::string inquiryProduct = "SATA3-TESTER";  // or "SATA TESTER-S"
  uint8_t kind = 4;                             // 1 2.5" 5 V, 2 1.8" 3.3 V, 3 SATA V2.5, 4 SATAIII (layout B)
  uint8_t fwMajor = 3;
  uint8_t fwMinor = 0x08;  // shown "%d.%02x": 3.08
  uint16_t vendorId = 0x0D7D;
  uint16_t productId = 0x144F;
  std::string makerTag = "VORTEL";
  char slotDigits[2] = {'0', '1'};            // slot number as two hexadecimal characters
  std::string pageNamePrefix = "SATATESTER";  // 10 characters before the slot digits
  uint8_t usbGeneration = 3;
  uint8_t sataGeneration = 3;
  int sataPowerOn = -1;        // page byte 258; -1 = 1 while the card is powered
  int outputVoltage = -1;      // page byte 486; -1 = from the kind and the socket
  bool calibrationTag = true;  // "TUCR" at 458
  double calibrationMA = 1.3;
  double idleMA = 150.0;
  double maxMA = 420.0;
  bool short5V = false;
  bool short3V3 = false;
  bool detectTimeout = false;  // card detect reports state 5 (polling time-out)
  bool detectPinOpen = false;  // card detect reports no device (state 4) with a drive in the socket
  bool voltageFails = false;   // voltage adjust answers with a nonzero byte 11
};

class TesterBoard : public SimDevice {
 public:
  TesterBoard(BoardConfig config, SimDrive& drive)
      : config_(std::move(config)), drive_(drive), supply_(config_, drive_) {}
  TesterBoard(const TesterBoard&) = delete;
  TesterBoard& operator=(const TesterBoard&) = delete;

  void Execute(const plat::ScsiRequest& request, plat::ScsiResult& result) override;
  uint64_t CapacityBytes() override;

  const BoardConfig& Config() const { return config_; }
  BoardConfig& MutableConfig() { return config_; }
  bool CardPowered() const { return drive_.State().powered; }
  uint8_t VoltageLevel() const { return voltageLevel_; }
  uint8_t SupplyMode() const { return supply_.LastSwitch().supplyMode; }
  const BoardPowerSupply& Supply() const { return supply_; }

  // Reply records, exposed for tests.
  void BuildPage(uint8_t out[528]) const;
  void BuildCardDetect(uint8_t out[16]);
  // Raw A/D reading that converts to `mA` on this board's kind.
  uint16_t RawForMilliamps(double mA) const;

 private:
  void Tunnel(const plat::ScsiRequest& request, plat::ScsiResult& result);
  void BlockIo(const plat::ScsiRequest& request, plat::ScsiResult& result);
  void Control(const plat::ScsiRequest& request, plat::ScsiResult& result);
  void Power(const plat::ScsiRequest& request, plat::ScsiResult& result);

  BoardConfig config_;
  SimDrive& drive_;
  BoardPowerSupply supply_;
  uint8_t voltageLevel_ = 1;
};

}  // namespace sim
