#include "device/U2AConversion.h"

#include <cstring>

namespace {

void ConvertTunnel(const uint8_t* in, uint8_t* out) {
  out[0] = 0xA1;
  uint8_t protocol = 0x00, flags = 0x00;
  uint8_t count = in[6];
  switch (in[3]) {
    case 0x00:
      protocol = 0x06;  // non-data
      if (in[11] != 0) {
        flags = 0x0E;
        count = in[11];
      }
      break;
    case 0x01: protocol = 0x08; flags = 0x0E; break;  // PIO data-in
    case 0x03:
    case 0x09: protocol = 0x0A; flags = 0x06; break;  // PIO data-out
    case 0x88: protocol = 0x14; flags = 0x0E; break;  // UDMA data-in
    case 0x89: protocol = 0x16; flags = 0x06; break;  // UDMA data-out
    default: break;
  }
  out[1] = protocol;
  out[2] = flags;
  out[3] = in[5];   // feature
  out[4] = count;
  out[5] = in[7];   // LBA low
  out[6] = in[8];   // LBA mid
  out[7] = in[9];   // LBA high
  out[8] = in[10];  // device
  out[9] = in[4];   // command
}

void ConvertBoardControl(uint8_t* out) {
  // Return response information, CK_COND, data from the device, count 1.
  out[0] = 0xA1;
  out[1] = 0x1E;
  out[2] = 0x2E;
  out[3] = 0x00;
  out[4] = 0x01;
}

void ConvertBlockIo(const uint8_t* in, uint8_t* out, BlockIoLayout layout) {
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
  out[0] = 0x85;
  switch (in[3]) {
    case 0x00: out[1] = 0x07; out[2] = 0x00; break;  // non-data
    case 0x24: out[1] = 0x09; out[2] = 0x0E; break;  // PIO data-in
    case 0x34: out[1] = 0x0B; out[2] = 0x06; break;  // PIO data-out
    case 0x25: out[1] = 0x15; out[2] = 0x0E; break;  // UDMA data-in
    case 0x35: out[1] = 0x17; out[2] = 0x06; break;  // UDMA data-out
    default: out[1] = 0x00; out[2] = 0x00; break;
  }
  out[5] = count[1];
  out[6] = count[0];
  out[7] = lba[3];   // bits 24-31
  out[8] = lba[0];   // bits 0-7
  out[9] = lba[4];   // bits 32-39
  out[10] = lba[1];  // bits 8-15
  out[11] = lba[5];  // bits 40-47
  out[12] = lba[2];  // bits 16-23
  out[14] = in[3];   // command
}

}  // namespace

void ConvertCdbForU2AInPlace(uint8_t* cdb, BlockIoLayout layout) {
  if (cdb[0] != 0x08 || cdb[1] != 0xF2) return;
  uint8_t out[16] = {};
  switch (cdb[2]) {
    case 0x71: ConvertTunnel(cdb, out); break;
    case 0x50: ConvertBoardControl(out); break;
    case 0x48: ConvertBlockIo(cdb, out, layout); break;
    default: return;
  }
  std::memcpy(cdb, out, sizeof out);
}
