// Everything a simulated QX7310 drive remembers, in one struct. The drive's
// behaviour (SimDrive) and its vendor sub-operation handlers (vendor/) read and
// change this state; scenarios fill it; tests inspect it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device/AccessKey.h"
#include "sim/AfterReady.h"
#include "sim/BbtRegion.h"
#include "sim/BurnInLogs.h"
#include "sim/DriveFeatures.h"
#include "sim/EFuseBank.h"
#include "sim/FactoryBadBlocks.h"
#include "sim/FlashGeometry.h"
#include "sim/PatternStore.h"
#include "sim/SparseStore.h"
#include "sim/TimingScanState.h"

namespace sim {

// The code the controller runs (or will run once its start is over).
enum class CodeState : uint8_t { BootCode, Burner, Production, BurnIn };

const char* CodeStateName(CodeState state);

// Output taskfile registers of the last ATA command, latched for card detect and the
// bridge's status descriptor.
struct AtaRegisters {
  uint8_t error = 0;
  uint16_t count = 0;
  uint64_t lba = 0;  // LBA low in bits 0-7, mid 8-15, high 16-23 (and 48-bit above)
  uint8_t device = 0xA0;
  uint8_t status = 0x50;

  uint8_t LbaLow() const { return static_cast<uint8_t>(lba); }
  uint8_t LbaMid() const { return static_cast<uint8_t>(lba >> 8); }
  uint8_t LbaHigh() const { return static_cast<uint8_t>(lba >> 16); }
};

// The named drive faults a scenario can give (`state_fault`); a handler that
// consults a new one adds its name here, so that a misspelt name is refused.
inline constexpr const char* kStateFaults[] = {
    "bbt-bad-crc",     // one table byte no longer matches the record's CRC
    "bbt-bad-header",  // the table header has the wrong magic
    "dram-bit-flip",   // DRAM reads of the boot-code test flip one bit
    "rdt-no-record",   // the record sector holds no burn-in record
    "rdt-not-built",   // the burn-in record does not say it built the table
};

struct DriveState {
  // Socket and power.
  bool present = true;  // a drive sits in the socket / behind the bridge
  bool powered = true;
  uint64_t readyAtMs = 0;  // while now < readyAtMs the drive is starting or busy (D0)
  uint8_t statusAfterBusy = 0x50;
  uint8_t statusAfterStart = 0x50;  // card state once a start is over (51 once, 00 no answer)
  AfterReady afterReady;            // leaves the ready state on its own after a start
  // A drive that comes back in another state after a reset: the card state once a
  // start other than the first is over (power-on, card reset, bridge reset; a drive
  // powered when the line is built counts as started then).
  bool restartStatusSet = false;
  uint8_t statusAfterRestart = 0x50;
  uint32_t starts = 0;  // starts since the line was built
  // A drive whose card state sticks: the state a start or after_ready leaves, when
  // not 50, stays until the next start or loss of power; the commands it takes
  // (the access key among them) do not clear it.
  bool statusSticks = false;
  bool statusHeld = false;
  uint8_t heldStatus = 0x50;
  bool startPending = false;  // the busy time running is a start's

  // Durations on the platform clock (already scaled by the line's time scale).
  uint32_t bootMs = 1500;  // start after power-on or card reset
  uint32_t jumpMs = 1000;  // start of the new code after a jump

  // Firmware.
  CodeState code = CodeState::Production;
  bool flashFirmwareValid = true;                       // a start without it enters the boot code
  CodeState flashFirmwareKind = CodeState::Production;  // what the flash holds
  std::string bootName = "SBRM03.0";
  std::string burnerName = "SBBM00.6";
  std::string productionName = "SBFM1.03";
  std::string burnInName = "RDTS1.03";
  bool pramLoaded = false;                // a burner was downloaded and CRC-checked since the last power-on
  bool flashProgrammedInSession = false;  // ISPProgramFlash succeeded since the burner started

  // The flash now holds valid firmware of an image's tag kind ('R' burn-in, any
  // other production) and name.
  void HoldFlashFirmware(char kind, const std::string& name) {
    flashFirmwareValid = true;
    if (kind == 'R') {
      flashFirmwareKind = CodeState::BurnIn;
      burnInName = name;
    } else {
      flashFirmwareKind = CodeState::Production;
      productionName = name;
    }
  }

  // Vendor lock: open once the access key was accepted since the last start, card
  // reset, tester reset or jump.
  bool unlocked = false;
  AccessKeyPattern accessKey = kDefaultAccessKey;  // the line sets the pattern in force
  bool refuseKey = false;                          // state fault: the drive never accepts the key

  // Identity.
  std::string serial = "SIM0000000000001";
  std::string model = "QX7310 SATA SSD";
  std::string bootModel = "QX00-7310 BOOT";
  uint8_t sataSpeed = 3;  // 1, 2, 3
  bool devslpSupported = true;
  bool devslpEnabled = false;
  bool devslpAsserted = false;  // the board's DEVSLP pin
  // DEVSLP timing: with the feature enabled, the drive sleeps (card state D0, no
  // command taken) once the pin was asserted for devslpSleepMs, and answers again
  // devslpWakeMs after the pin is released. Faults: it never sleeps, never wakes.
  enum class DevSlpFault : uint8_t { None, NeverSleeps, NeverWakes };
  uint64_t devslpPinMs = 0;  // when the pin last changed
  bool devslpAsleep = false;
  uint32_t devslpSleepMs = 200;
  uint32_t devslpWakeMs = 500;
  DevSlpFault devslpFault = DevSlpFault::None;
  uint16_t securityWord = 0x0001;  // IDENTIFY word 128
  uint16_t securityEraseTime = 2;  // IDENTIFY word 89
  uint8_t burnInMarks = 0;         // IDENTIFY byte 282

  // Flash and its derived replies.
  FlashGeometry geometry;
  uint16_t errorId = 0;  // system information ErrorID (0 = started cleanly)
  uint32_t errorInfo = 0;
  bool flashNotSupported = false;
  std::string dashVersion = "01";
  FactoryBadBlocks factoryBadBlocks;  // named and drawn marks (FactoryBadBlocks.h)

  // Stores.
  std::map<uint32_t, uint32_t> registers;  // 4-byte registers by address (not the fuses)
  EFuseBank efuse;                         // fuse and version registers (EFuseBank.h)
  uint32_t regReadAddress = 0;             // latched by a register read request
  uint32_t sramLatchAddress = 0;           // latched SRAM target (ISP transfers)
  uint32_t sramLatchLength = 0;
  std::map<uint8_t, std::vector<uint8_t>> infoPages;  // info pages as written
  std::vector<uint8_t> infoCode;                      // the info code (21/29, 31/29); zeros until written
  int infoCodeWrites = 0;
  bool ispCodeErased = false;  // 21/46 erased the ISP code
  BbtRegion bbt;               // bad-block table region (BbtRegion.h)
  PatternStore userData;       // user LBAs
  SparseStore dram;            // DRAM sectors

  // Last command's output registers (card detect latch).
  AtaRegisters out;
  // An outcome a fault rule made the drive report (drive=SS/EE): status polling
  // shows it again until the drive starts over or runs another command.
  bool outcomeLatched = false;
  uint8_t latchedStatus = 0;
  uint8_t latchedError = 0;

  // System information bytes set as they stand (offset -> value), applied after
  // everything derived from the geometry (scenario key sysinfo.N).
  std::map<int, uint8_t> sysInfoBytes;
  uint8_t temperatureC = 38;  // SMART temperature entry, degree C
  uint16_t ceMapSet = 0;      // CE map block last sent (SetCEMap)
  uint8_t dynamicCeSet = 0;

  // Named state faults that later steps consult ("dram-bit-flip", ...).
  std::set<std::string> stateFaults;  // names of kStateFaults

  // Preformat, ATA feature commands, data-path and DRAM faults, ISP images
  // (DriveFeatures.h).
  DriveFeatures features;
  // Flash interface timing-window scan (TimingScanState.h).
  TimingScanState timing;
  // Logs of the last burn-in run (BurnInLogs.h); the system information gives
  // their sizes.
  BurnInLogs burnIn;
  BurnInRun burnInRun;
};

}  // namespace sim
