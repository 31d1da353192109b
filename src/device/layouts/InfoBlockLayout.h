// The 512-byte info block the MP flow writes into the drive (info page 0): its
// field offsets. The engine builds and checks it (engine/formats/InfoBlockRules.h holds the
// build rules); the simulated drive keeps it and derives IDENTIFY from it (serial,
// model and exported sectors).
#pragma once

#include <cstddef>
#include <cstdint>

namespace infoblock {

inline constexpr size_t kSize = 512;

// Field offsets.
inline constexpr size_t kMaker = 0;  // "Vortel"
inline constexpr size_t kFlashDrive = 7;
inline constexpr size_t kPadDriveEnable = 8;
inline constexpr size_t kPadDrives = 9;  // nine bytes: ALE, CLE, WE, RE, FRDY, WP, DQS, DATA, CE
inline constexpr size_t kPadDriveCount = 9;
inline constexpr size_t kSerial = 18;  // 20, ATA order
inline constexpr size_t kSerialLength = 20;
inline constexpr size_t kModel = 38;  // 40, ATA order
inline constexpr size_t kModelLength = 40;
inline constexpr size_t kDriveIdentity = 18;  // serial number and model, kept from the drive
inline constexpr size_t kDriveIdentityLength = 60;
inline constexpr size_t kCustomFwFlag = 78;
inline constexpr size_t kCustomFw = 79;  // 8, ATA order
inline constexpr size_t kCustomFwLength = 8;
inline constexpr size_t kCompanyId = 87;
inline constexpr size_t kTemplateByte91 = 91;  // 0x50 in the template; nothing else lays it
inline constexpr size_t kCeSetting = 89;
inline constexpr size_t kFormFactor = 98;
inline constexpr size_t kSectors = 100;  // u32
inline constexpr size_t kFlashInterface = 107;
inline constexpr size_t kFlashClock = 108;
inline constexpr size_t kTemperatureMode = 109;
inline constexpr size_t kDevSleep = 110;
inline constexpr size_t kNcq = 111;           // 2 off, 1 on
inline constexpr size_t kNo48Bit = 112;       // 2 when 48-bit commands are disabled
inline constexpr size_t kDmaModeSet = 113;    // 1 when a DMA mode is set
inline constexpr size_t kMultiDmaMode = 114;  // u16
inline constexpr size_t kUltraDmaMode = 116;  // u16
inline constexpr size_t kUltraMlc = 118;
inline constexpr size_t kPeCycle = 120;      // u32
inline constexpr size_t kSlcPoolSize = 136;  // u32
inline constexpr size_t kSlcPoolSet = 203;   // 1 when the SLC pool size is given
inline constexpr size_t kSsc = 204;
inline constexpr size_t kHipm = 205;
inline constexpr size_t kDipm = 206;
inline constexpr size_t kAps = 207;
inline constexpr size_t kBgCleanTime = 212;  // u32
inline constexpr size_t kBgCopyTime = 216;   // u32
inline constexpr size_t kBgSet = 220;        // 1 when either background time is given
inline constexpr size_t kSwiftFlush = 221;
inline constexpr size_t kPma = 222;  // u16
inline constexpr size_t kNopwic = 224;
inline constexpr size_t kPadOdtEnable = 237;
inline constexpr size_t kPadOdt = 238;
inline constexpr size_t kPeCycleD1 = 256;  // u32
inline constexpr size_t kFlashOdt = 263;
inline constexpr size_t kTemplateBlanks = 270;  // 20 blanks in the template; nothing else lays them
inline constexpr size_t kTemplateBlanksLength = 20;
inline constexpr size_t kScanValueRe = 308;  // u16 per channel
inline constexpr size_t kScanValueWr = 312;
inline constexpr size_t kPadValue0 = 316;
inline constexpr size_t kPadValue1 = 317;
inline constexpr size_t kReadDuty = 386;
inline constexpr size_t kReadDuty2 = 387;
inline constexpr size_t kRdtRecord = 401;  // 64 bytes
inline constexpr size_t kMaxBadPercent = 475;
inline constexpr size_t kWorkingNo = 476;  // 16, plain order
inline constexpr size_t kWorkingNoLength = 16;
inline constexpr size_t kFwRevision = 492;  // 8, ATA order, odd length padded with 0x00
inline constexpr size_t kFwRevisionLength = 8;
inline constexpr size_t kVersionMark = 500;
inline constexpr size_t kMpVersion = 501;  // 5: three characters, major, minor
inline constexpr size_t kMpVersionLength = 5;
inline constexpr size_t kMpVersionNumber = 504;  // major, minor
inline constexpr size_t kBuildDateLength = 3;
inline constexpr size_t kBuildDate = 506;  // year % 100, month, day
inline constexpr size_t kIndustrial = 510;
inline constexpr size_t kGoodMark = 511;

// kGoodMark bits: the stations a drive passed.
inline constexpr uint8_t kGoodMarkMp = 0x01;
inline constexpr uint8_t kGoodMarkQc = 0x02;
inline constexpr uint8_t kGoodMarkBurnIn = 0x04;  // with kGoodMarkMp: MP took the drive from its burn-in

}  // namespace infoblock
