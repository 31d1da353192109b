// The 80-byte pass-through request block built for every try of a command: the
// pass-through-direct header (44 bytes), 4 bytes of padding and a 32-byte sense
// area. Packed, little-endian, laid out as the system's own 32-bit header so that
// its bytes can be checked one by one. The data buffer does not fit the 32-bit
// pointer field on this platform; it travels beside the block (the field stays 0).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct PassThroughHeader {
  uint16_t Length;  // 44
  uint8_t ScsiStatus;
  uint8_t PathId;
  uint8_t TargetId;
  uint8_t Lun;
  uint8_t CdbLength;
  uint8_t SenseInfoLength;  // 24
  uint8_t DataIn;           // 0 out, 1 in, 2 no data
  uint8_t reserved9[3];
  uint32_t DataTransferLength;
  uint32_t TimeOutValue;     // seconds
  uint32_t DataBuffer;       // see above: always 0 here
  uint32_t SenseInfoOffset;  // 48
  uint8_t Cdb[16];
};

struct PassThroughBlock {
  PassThroughHeader header;
  uint8_t padding[4];
  uint8_t sense[32];
};

#pragma pack(pop)

inline constexpr uint8_t kPassThroughDataOut = 0;
inline constexpr uint8_t kPassThroughDataIn = 1;
inline constexpr uint8_t kPassThroughNoData = 2;
inline constexpr uint32_t kPassThroughSenseOffset = 48;
inline constexpr uint8_t kPassThroughSenseLength = 24;

static_assert(sizeof(PassThroughHeader) == 44);
static_assert(offsetof(PassThroughHeader, ScsiStatus) == 2);
static_assert(offsetof(PassThroughHeader, CdbLength) == 6);
static_assert(offsetof(PassThroughHeader, SenseInfoLength) == 7);
static_assert(offsetof(PassThroughHeader, DataIn) == 8);
static_assert(offsetof(PassThroughHeader, DataTransferLength) == 12);
static_assert(offsetof(PassThroughHeader, TimeOutValue) == 16);
static_assert(offsetof(PassThroughHeader, DataBuffer) == 20);
static_assert(offsetof(PassThroughHeader, SenseInfoOffset) == 24);
static_assert(offsetof(PassThroughHeader, Cdb) == 28);
static_assert(sizeof(PassThroughBlock) == 80);
static_assert(offsetof(PassThroughBlock, sense) == kPassThroughSenseOffset);
