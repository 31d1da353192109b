// The 16-byte command blocks the tool sends to a tester board and, through it, to
// the drive. Every vendor block begins 08 F2; byte 2 names the family:
//   0x71  ATA tunnel: one ATA taskfile for the drive (AtaTunnelCdb)
//   0x48  block I/O: 48-bit sector reads and writes (BlockIoCdb, layouts A and B)
//   0x50  board control: card detect, DEVSLP pin, voltage, current (BoardControlCdb)
//   0x84, 0x85, 0x90, 0x99, 0xA0  power switch, card reset, tester reset,
//         power-ground short test, board information page (BoardBlock)
// Each struct mirrors the block byte for byte; Bytes() gives the 16 bytes to send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr uint8_t kVendorCdb0 = 0x08;
inline constexpr uint8_t kVendorCdb1 = 0xF2;

inline constexpr uint8_t kFamilyAtaTunnel = 0x71;
inline constexpr uint8_t kFamilyBlockIo = 0x48;
inline constexpr uint8_t kFamilyBoardControl = 0x50;
inline constexpr uint8_t kBoardCardPower = 0x84;
inline constexpr uint8_t kBoardCardPowerReset = 0x85;
inline constexpr uint8_t kBoardTesterReset = 0x90;
inline constexpr uint8_t kBoardPowerGroundShort = 0x99;
inline constexpr uint8_t kBoardInfoPage = 0xA0;

inline constexpr uint32_t kSectorBytes = 512;

// ---- ATA tunnel ----

// Protocol codes of tunnel byte 3.
inline constexpr uint8_t kTunnelNonData = 0x00;
inline constexpr uint8_t kTunnelPioIn = 0x01;
inline constexpr uint8_t kTunnelPioOut = 0x03;
// Vendor control: with LBA mid 0x20 no data moves in tester mode; with LBA mid
// 0x10 one or more 512-byte blocks go out.
inline constexpr uint8_t kTunnelVendorControl = 0x09;
inline constexpr uint8_t kTunnelDmaIn = 0x88;
inline constexpr uint8_t kTunnelDmaOut = 0x89;

inline constexpr uint8_t kControlShapeNoData = 0x20;  // LBA mid of a vendor control
inline constexpr uint8_t kControlShapeData = 0x10;    // LBA mid of a vendor control with data

// The controller's two vendor ATA commands; the feature register picks the sub-operation.
inline constexpr uint8_t kAtaVendorRead = 0x21;
inline constexpr uint8_t kAtaVendorWrite = 0x31;

inline constexpr uint8_t kDeviceDefault = 0xA0;
inline constexpr uint8_t kDeviceLba = 0xE0;

struct AtaTunnelCdb {
  uint8_t prefix[3] = {kVendorCdb0, kVendorCdb1, kFamilyAtaTunnel};
  uint8_t protocol = kTunnelNonData;  // [3]
  uint8_t command = 0;                // [4] ATA command
  uint8_t feature = 0;                // [5] vendor sub-operation for 0x21 / 0x31
  uint8_t count = 0;                  // [6]
  uint8_t lbaLow = 0;                 // [7]
  uint8_t lbaMid = 0;                 // [8]
  uint8_t lbaHigh = 0;                // [9]
  uint8_t device = kDeviceDefault;    // [10]
  uint8_t transferCount = 0;          // [11] sectors moved in the data phase
  uint8_t reserved[4] = {};

  const uint8_t* Bytes() const { return prefix; }
};

// ---- Block I/O ----

inline constexpr uint8_t kAtaReadSectorsExt = 0x24;
inline constexpr uint8_t kAtaWriteSectorsExt = 0x34;
inline constexpr uint8_t kAtaReadDmaExt = 0x25;
inline constexpr uint8_t kAtaWriteDmaExt = 0x35;

// Layout A (older tester boards): [4] count, [5..10] LBA bits 0-47, [11] count again.
// Layout B (SATA3 tester board): [4..5] count bits 0-15, [6..11] LBA bits 0-47.
struct BlockIoCdb {
  uint8_t prefix[3] = {kVendorCdb0, kVendorCdb1, kFamilyBlockIo};
  uint8_t command = 0;   // [3] 48-bit ATA command
  uint8_t body[8] = {};  // [4..11], by layout
  uint8_t reserved[4] = {};

  void SetLayoutA(uint8_t count, uint64_t lba) {
    body[0] = count;
    for (int i = 0; i < 6; ++i) body[1 + i] = static_cast<uint8_t>(lba >> (8 * i));
    body[7] = count;
  }
  void SetLayoutB(uint16_t count, uint64_t lba) {
    body[0] = static_cast<uint8_t>(count);
    body[1] = static_cast<uint8_t>(count >> 8);
    for (int i = 0; i < 6; ++i) body[2 + i] = static_cast<uint8_t>(lba >> (8 * i));
  }
  const uint8_t* Bytes() const { return prefix; }
};

// ---- Board control ----

inline constexpr uint8_t kBoardCardDetect = 0x00;
inline constexpr uint8_t kBoardDevSlpPin = 0x05;
inline constexpr uint8_t kBoardDevSlpFeature = 0x06;
inline constexpr uint8_t kBoardCardVoltage = 0x18;
inline constexpr uint8_t kBoardCardCurrent = 0x20;
inline constexpr uint8_t kBoardMaxCurrent = 0x24;
inline constexpr uint8_t kBoardFirmwareVersion = 0x30;
inline constexpr uint8_t kBoardRunningFirmwareName = 0x60;

// Replies of the board's own commands are 16 bytes.
inline constexpr uint32_t kBoardReplyBytes = 16;

struct BoardControlCdb {
  uint8_t prefix[3] = {kVendorCdb0, kVendorCdb1, kFamilyBoardControl};
  uint8_t subCode = 0;     // [3]
  uint8_t argument = 0;    // [4]
  uint8_t unused[6] = {};  // [5..10]
  uint8_t replyFlag = 0;   // [11] 1 for the sub-codes that return a reply
  uint8_t reserved[4] = {};

  const uint8_t* Bytes() const { return prefix; }
};

// ---- Power switch, resets, short test, information page ----

// 08 F2 <op>, then nine argument bytes [3..11] whose meaning depends on op.
struct BoardBlock {
  uint8_t prefix[3] = {kVendorCdb0, kVendorCdb1, 0};
  uint8_t arg[9] = {};  // [3..11]
  uint8_t reserved[4] = {};

  explicit BoardBlock(uint8_t op) { prefix[2] = op; }
  const uint8_t* Bytes() const { return prefix; }
};

// ---- ATA PASS-THROUGH (12) and (16): the bridge's form of a command ----

inline constexpr uint8_t kAtaPassThrough12 = 0xA1;
inline constexpr uint8_t kAtaPassThrough16 = 0x85;
inline constexpr size_t kPassThroughFlagsByte = 2;
inline constexpr uint8_t kPassThroughCheckCondition = 0x20;  // CK_COND: return the registers
inline constexpr uint8_t kDeviceLbaBit = 0x40;               // device register bit 6 (LBA)

inline bool IsAtaPassThrough(const uint8_t* cdb) { return cdb[0] == kAtaPassThrough12 || cdb[0] == kAtaPassThrough16; }

static_assert(sizeof(AtaTunnelCdb) == 16 && offsetof(AtaTunnelCdb, protocol) == 3 &&
              offsetof(AtaTunnelCdb, feature) == 5 && offsetof(AtaTunnelCdb, device) == 10 &&
              offsetof(AtaTunnelCdb, transferCount) == 11);
static_assert(sizeof(BlockIoCdb) == 16 && offsetof(BlockIoCdb, command) == 3 && offsetof(BlockIoCdb, body) == 4);
static_assert(sizeof(BoardControlCdb) == 16 && offsetof(BoardControlCdb, subCode) == 3 &&
              offsetof(BoardControlCdb, argument) == 4 && offsetof(BoardControlCdb, replyFlag) == 11);
static_assert(sizeof(BoardBlock) == 16 && offsetof(BoardBlock, arg) == 3);
