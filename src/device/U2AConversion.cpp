#include "device/U2AConversion.h"

#include <cstring>

#include "device/CommandBlocks.h"

namespace {

// False for a protocol code the bridge form has no counterpart for.
bool ConvertTunnel(const uint8_t* in, uint8_t* out) {
  uint8_t protocol = 0x00, flags = 0x00;
  uint8_t count = in[6];
  switch (in[3]) {
    case kTunnelNonData:
      protocol = 0x06;  // non-data
      if (in[11] != 0) {
        flags = 0x0E;
        count = in[11];
      }
      break;
    case kTunnelPioIn:
      protocol = 0x08;
      flags = 0x0E;
      break;  // PIO data-in
    case kTunnelPioOut:
    case kTunnelVendorControl:
      protocol = 0x0A;
      flags = 0x06;
      break;  // PIO data-out
    case kTunnelDmaIn:
      protocol = 0x14;
      flags = 0x0E;
      break;  // UDMA data-in
    case kTunnelDmaOut:
      protocol = 0x16;
      flags = 0x06;
      break;  // UDMA data-out
    default: return false;
  }
  out[0] = kAtaPassThrough12;
  out[1] = protocol;
  out[2] = flags;
  out[3] = in[5];  // feature
  out[4] = count;
  out[5] = in[7];   // LBA low
  out[6] = in[8];   // LBA mid
  out[7] = in[9];   // LBA high
  out[8] = in[10];  // device
  out[9] = in[4];   // command
  return true;
}

void ConvertBoardControl(uint8_t* out) {
  // Return response information, CK_COND, data from the device, count 1.
  out[0] = kAtaPassThrough12;
  out[1] = 0x1E;
  out[2] = 0x2E;
  out[3] = 0x00;
  out[4] = 0x01;
}

// False for a command the bridge form has no counterpart for.
bool ConvertBlockIo(const uint8_t* in, uint8_t* out, BlockIoLayout layout) {
  switch (in[3]) {
    case 0x00:
      out[1] = 0x07;
      out[2] = 0x00;
      break;  // non-data
    case kAtaReadSectorsExt:
      out[1] = 0x09;
      out[2] = 0x0E;
      break;  // PIO data-in
    case kAtaWriteSectorsExt:
      out[1] = 0x0B;
      out[2] = 0x06;
      break;  // PIO data-out
    case kAtaReadDmaExt:
      out[1] = 0x15;
      out[2] = 0x0E;
      break;  // UDMA data-in
    case kAtaWriteDmaExt:
      out[1] = 0x17;
      out[2] = 0x06;
      break;  // UDMA data-out
    default: return false;
  }
  // count and LBA bytes, low first, from the input's own layout
  uint8_t count[2];
  uint8_t lba[6];
  if (layout == BlockIoLayout::A) {
    count[0] = in[4];
    count[1] = 0;
    std::memcpy(lba, in + 5, 6);
  } else {
    count[0] = in[4];
    count[1] = in[5];
    std::memcpy(lba, in + 6, 6);
  }
  out[0] = kAtaPassThrough16;
  out[5] = count[1];
  out[6] = count[0];
  out[7] = lba[3];          // bits 24-31
  out[8] = lba[0];          // bits 0-7
  out[9] = lba[4];          // bits 32-39
  out[10] = lba[1];         // bits 8-15
  out[11] = lba[5];         // bits 40-47
  out[12] = lba[2];         // bits 16-23
  out[13] = kDeviceLbaBit;  // 48-bit commands address by LBA
  out[14] = in[3];          // command
  return true;
}

}  // namespace

void ConvertCdbForU2AInPlace(uint8_t* cdb, BlockIoLayout layout) {
  if (cdb[0] != kVendorCdb0 || cdb[1] != kVendorCdb1) return;
  uint8_t out[16] = {};
  bool converted = false;
  switch (cdb[2]) {
    case kFamilyAtaTunnel: converted = ConvertTunnel(cdb, out); break;
    case kFamilyBoardControl:
      ConvertBoardControl(out);
      converted = true;
      break;
    case kFamilyBlockIo: converted = ConvertBlockIo(cdb, out, layout); break;
    default: break;
  }
  if (converted) std::memcpy(cdb, out, sizeof out);
}
