// What a simulated drive remembers for preformat, the ATA feature commands
// (SMART status, thermal sensor, security, host protected area), the data-path
// faults, the DRAM of the boot-code test and the firmware images it receives
// through ISP. One field of DriveState (`features`); the handlers in
// AtaFeatureCommands.cpp and vendor/ read and change it; scenario keys
// (src/sim/scenario/) and tests set it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/FlashTiming.h"
#include "sim/SharedBytes.h"

namespace sim {

// The controller's DRAM window (program-RAM commands address it from here).
inline constexpr uint32_t kDramBase = 0x60000000;

// What the next preformat does: busy for busyMs, then the card state finalStatus
// with the error report in the output registers (count: failing CE, LBA low:
// error case, LBA mid: CE index, LBA high: unit index).
struct PreformatPlan {
  uint32_t busyMs = 3000;
  uint8_t finalStatus = 0x50;
  uint8_t errorCase = 0;
  uint8_t failingCe = 0;
  uint8_t ceIndex = 0;
  uint8_t unitIndex = 0;
};

// How the erase-all command (31/26) ends: the card state after its busy time
// and the result byte (LBA low) that card detect and status polling show; or
// refused at once (status 51, error 04), when nothing is erased.
enum class EraseOutcome : uint8_t { Ok, ResultNotZero, Failed51, NoAnswer, AllOnes, Never, Refused };

// Flash that fails part-way (FlashFaults.cpp): dies that fail every erase, blocks
// that fail their first erase, and chances for any good block to fail an erase
// or the program check of a table build. A failing block becomes a grown bad
// block: later bad with its cause (0x34 erase, 0x32 program) in the table.
// Programs fail too: the firmware's programming and user-data writes, at a
// chance per page programmed.
struct FlashFaultPlan {
  std::set<uint64_t> failingDies;               // (CE position << 32) | die
  std::map<uint64_t, uint8_t> eraseFailBlocks;  // BadBlockKey -> fails at the first erase
  uint32_t eraseFailPpm = 0;                    // per million good blocks, at every erase
  uint32_t programFailPpm = 0;                  // per million good blocks, at every table build
  uint32_t firmwareProgramFailPpm = 0;          // per million pages of a firmware program
  uint32_t writeFailPpm = 0;                    // per million pages of a user-data write
  uint64_t seed = 0;                            // the drive's own draw (line seed and slot)
};

struct EraseAllPlan {
  FlashTimes times;                 // busy times from the geometry (FlashTiming.h)
  std::optional<uint32_t> eraseMs;  // a fixed busy time of an erase instead (type bit 0x10 clear)
  std::optional<uint32_t> buildMs;  // a fixed busy time of a table build instead (bit 0x10 set)
  EraseOutcome outcome = EraseOutcome::Ok;
  int outcomeTimes = 0;  // the first this many erases end so (0: every one)
  FlashFaultPlan faults;
};

struct DriveFeatures {
  // Preformat (31/08) and status polling (31/CC).
  PreformatPlan preformat;
  int preformats = 0;                   // preformat commands accepted
  int lastPreformatType = -1;           // [9] of the last one: 2 info write, 0 burn-in parameters
  uint8_t lastPreformatFlag = 0;        // its [7] (wait-busy)
  std::vector<uint8_t> rdtParameters;   // the last 512-byte burn-in parameter block
  bool preformatResultLatched = false;  // status polling shows the preformat's registers
  int statusPolls = 0;

  // Erase all (31/26).
  EraseAllPlan erase;
  int erases = 0;                   // erase-all commands accepted
  int erasesRefused = 0;            // erase-all commands the plan refused
  int lastEraseType = -1;           // [9] of the last one
  uint8_t lastErasePolling = 0;     // its [7]
  bool eraseResultLatched = false;  // status polling shows the erase's result
  uint8_t eraseStatus = 0x50;
  uint8_t eraseResult = 0;
  uint32_t grownEraseFails = 0;    // grown bad blocks its erases marked
  uint32_t grownProgramFails = 0;  // and the program checks of its table builds, and writes
  uint64_t programsDrawn = 0;      // firmware programs and writes drawn against their chances

  // SMART.
  // LBA mid and high of SMART RETURN STATUS: 4F C2 normal, F4 2C threshold exceeded.
  uint8_t smartStatusMid = 0x4F;
  uint8_t smartStatusHigh = 0xC2;
  bool smartTemperatureEntry = true;  // the SMART pages carry the temperature attribute
  std::vector<uint8_t> smartPage;     // when set, SMART READ DATA returns it as it stands
  uint32_t resetSmartMs = 200;        // vendor SMART reset: busy, then resetSmartStatus
  uint8_t resetSmartStatus = 0x50;
  int smartResets = 0;

  // Thermal sensor (31/52): the position (0-2) where one answers, -1 none.
  int thermalSensorIndex = -1;
  uint32_t thermalDetectMs = 400;

  // Security (IDENTIFY word 128 in DriveState::securityWord).
  bool refreezeAfterUnlock = false;    // the vendor unlock leaves the drive frozen
  uint32_t securityEraseMs = 5000;     // ERASE UNIT busy time
  uint8_t securityEraseStatus = 0x50;  // card state when the erase ends
  bool erasePrepared = false;
  int securityErases = 0;
  int passwordsSet = 0;

  // Host protected area: 0 none, else the sectors exported (last LBA + 1).
  uint64_t maxAddress = 0;

  // Data path: a read of LBA L returns byte `offset` of that sector inverted.
  std::map<uint64_t, uint32_t> corruptReads;

  // DRAM of the boot-code test: reads return the byte at these offsets (from
  // kDramBase) with bit 4 inverted.
  std::set<uint64_t> dramFlips;

  // Firmware through ISP. The seed (the 16 KiB head of a code) starts a download
  // afresh; its check values (FirmwareImageBuilder.h) are what the drive verifies
  // the data against.
  struct PramSection {
    uint32_t address = 0;
    uint32_t length = 0;
    uint32_t crc = 0;
  };
  std::vector<uint8_t> seed;                       // the last 16 KiB head received
  std::array<PramSection, 7> seedSections{};       // section table of the last PRAM head
  std::string seededBurnerName;                    // from the PRAM code's head
  std::map<uint32_t, SharedBytes> pramData;        // program RAM, by the address of each transfer
  std::set<int> crcGood;                           // sections 0-5 whose CRC check passed since the seed
  std::map<uint32_t, std::vector<uint8_t>> icode;  // I-code pieces by loop number
  bool icodeLastSeen = false;                      // the piece with the last flag arrived
  std::string seededFirmwareName;                  // from the normal code's head
  char seededFirmwareKind = 0;                     // 'M' or 'R'
  uint32_t seededDataBytes = 0;                    // bytes of normal-code data the head announces
  std::vector<uint32_t> seededBlockCrc;            // CRC of each 64 KiB block the head lists
  std::map<uint32_t, SharedBytes> flashBlocks;     // normal code blocks by index (64 KiB)
  uint32_t blocksReceived = 0;                     // blocks taken in order since the seed
  uint32_t bytesReceived = 0;
  bool blocksBroken = false;                   // a block came out of order or damaged
  std::map<uint32_t, SharedBytes> flashImage;  // blocks programmed into flash (those received)
  std::vector<uint8_t> flashHead;              // the head programmed with them
  // DOWNLOAD MICROCODE (DownloadMicrocode.h): the image as assembled so far.
  std::vector<uint8_t> microcode;
  std::set<uint32_t> microcodeReceived;  // every block received
  int microcodeUpdates = 0;              // images taken into flash at a start
  int flashPrograms = 0;
  int flashProgramsFailed = 0;  // firmware programs that failed (FlashFaults.h)
};

}  // namespace sim
