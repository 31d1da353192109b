/*
 * Decodes an ATA PASS-THROUGH command block of 12 or 16 bytes into its taskfile, protocol, data
 * phase and transfer length. Decode pads the block, lets one of two readers fill the taskfile
 * according to the first byte, then works out the transfer from the protocol and the flag byte.
 * Oddities are collected as texts in problems rather than thrown, and some of them end the
 * decoding early, leaving the later fields at their defaults.
 */
#include "device/SatDecoder.h"

#include <cstdio>

namespace satdecode {
namespace {

// Widens the byte before shifting, since a shift by 32 or 40 would not fit an int. The index is
// not checked: callers rely on Decode having sized the block to 16 bytes.
uint64_t At(const std::vector<uint8_t>& b, size_t i, unsigned shift) { return static_cast<uint64_t>(b[i]) << shift; }

// This form has single-byte FEATURES and COUNT and a 24-bit LBA, and it leaves extend untouched.
void ReadTwelve(const std::vector<uint8_t>& b, Decoded& d) {
  // 3 FEATURES, 4 COUNT, 5 LBA 7:0, 6 LBA 15:8, 7 LBA 23:16, 8 DEVICE, 9 COMMAND,
  // 10 reserved, 11 CONTROL.
  Taskfile& t = d.taskfile;
  t.feature = b[3];
  t.count = b[4];
  t.lba = At(b, 5, 0) | At(b, 6, 8) | At(b, 7, 16);
  t.device = b[8];
  t.command = b[9];
  if ((b[1] & 0x01) != 0) d.problems.push_back("byte 1 bit 0 is reserved in the 12-byte form");
  if (b[10] != 0) d.problems.push_back("reserved byte 10 is set");
}

void ReadSixteen(const std::vector<uint8_t>& b, Decoded& d) {
  // 3/4 FEATURES 15:8 / 7:0, 5/6 COUNT 15:8 / 7:0, 7 LBA 31:24, 8 LBA 7:0,
  // 9 LBA 39:32, 10 LBA 15:8, 11 LBA 47:40, 12 LBA 23:16, 13 DEVICE, 14 COMMAND.
  // Without EXTEND the upper bytes (3, 5, 7, 9, 11) are ignored.
  Taskfile& t = d.taskfile;
  t.extend = (b[1] & 0x01) != 0;
  t.feature = b[4];
  t.count = b[6];
  t.lba = At(b, 8, 0) | At(b, 10, 8) | At(b, 12, 16);
  t.device = b[13];
  t.command = b[14];
  if (t.extend) {
    t.feature = static_cast<uint16_t>(t.feature | (b[3] << 8));
    t.count = static_cast<uint16_t>(t.count | (b[5] << 8));
    // The upper LBA bytes sit between the lower ones, so the order is not simply ascending: 0x12
    // in byte 7 adds 0x12000000.
    t.lba |= At(b, 7, 24) | At(b, 9, 32) | At(b, 11, 40);
  } else if ((b[3] | b[5] | b[7] | b[9] | b[11]) != 0) {
    d.problems.push_back("upper taskfile bytes are set without EXTEND and are ignored");
  }
}

}  // namespace

Decoded Decode(const std::vector<uint8_t>& cdb) {
  Decoded d;
  std::vector<uint8_t> b = cdb;
  // Short input is filled with zeros and longer input is cut, so the fixed indexes are valid. An
  // empty block gets a first byte of 0 and is rejected below.
  b.resize(16, 0);
  const bool twelve = b[0] == 0xA1;
  const bool sixteen = b[0] == 0x85;
  if (!twelve && !sixteen) {
    d.problems.push_back("not an ATA PASS-THROUGH block");
    return d;
  }
  if (twelve) ReadTwelve(b, d);
  else ReadSixteen(b, d);

  // Bits 4 to 1 hold the protocol and bit 0 is EXTEND in the long form: 0x0D gives protocol 6 with
  // EXTEND set.
  d.protocol = (b[1] >> 1) & 0x0F;
  const uint8_t flags = b[2];
  const int offline = flags >> 6;
  d.checkCondition = (flags & 0x20) != 0;
  const bool logicalBlocks = (flags & 0x10) != 0;  // T_TYPE
  const bool fromDevice = (flags & 0x08) != 0;     // T_DIR
  const bool inBlocks = (flags & 0x04) != 0;       // BYT_BLOK
  const int lengthField = flags & 0x03;            // T_LENGTH
  if (offline != 0) d.problems.push_back("OFF_LINE asks the layer to wait before reading the status");

  // Direction has two sources: most data protocols fix it themselves, while 6 and 12 take it from
  // T_DIR.
  bool dataProtocol = false;
  bool protocolIn = false;
  bool directionFromFlag = false;
  switch (d.protocol) {
    case 0:
    case 1:
    case 9: d.kind = Kind::Reset; break;
    case 3:
    case 8: d.kind = Kind::NonData; break;
    case 4:
      d.kind = Kind::Pio;
      dataProtocol = true;
      protocolIn = true;
      break;
    case 5:
      d.kind = Kind::Pio;
      dataProtocol = true;
      protocolIn = false;
      break;
    case 6:
    case 12:
      d.kind = Kind::Dma;
      dataProtocol = true;
      directionFromFlag = true;
      break;
    case 10:
      d.kind = Kind::Dma;
      dataProtocol = true;
      protocolIn = true;
      break;
    case 11:
      d.kind = Kind::Dma;
      dataProtocol = true;
      protocolIn = false;
      break;
    case 15: d.kind = Kind::RegisterRead; return d;  // registers come back as sense data; no data phase
    default: d.problems.push_back("reserved protocol " + std::to_string(d.protocol)); return d;
  }

  if (!dataProtocol) {
    if (lengthField != 0) d.problems.push_back("a protocol without data names a transfer length");
    return d;
  }
  const bool in = directionFromFlag ? fromDevice : protocolIn;
  // Cannot fire for protocols 6 and 12, where both sides are the same flag. For the others the
  // protocol wins and the conflict is only reported.
  if (fromDevice != in) d.problems.push_back("T_DIR contradicts the protocol");
  d.phase = in ? Phase::In : Phase::Out;
  uint32_t units = 0;
  // The count is read from FEATURES or COUNT, so this has to follow the taskfile readers.
  switch (lengthField) {
    case 0: d.problems.push_back("a data protocol without a transfer length"); return d;
    case 1: units = d.taskfile.feature; break;
    case 2: units = d.taskfile.count; break;
    default: d.problems.push_back("the transfer length lies outside this block"); return d;
  }
  if (units == 0) d.problems.push_back("a length field of 0: layers read it as no data or as the largest count");
  if (inBlocks && logicalBlocks) d.problems.push_back("the length is in the device's logical blocks");
  // With BYT_BLOK, 8 units are 4096 bytes; without it they are 8 bytes and T_TYPE has no effect.
  // Logical blocks are also counted as 512 bytes, which the note above qualifies. The largest
  // count, 65535, gives 33,553,920 and fits 32 bits.
  d.bytes = inBlocks ? units * 512u : units;
  return d;
}

std::string Describe(const Taskfile& t) {
  // The LBA is printed with 12 hex digits, enough for its 48 bits, and the cast matches %llX.
  char text[160];
  std::snprintf(text, sizeof text, "cmd %02X feat %04X count %04X lba %012llX dev %02X%s", t.command, t.feature,
                t.count, static_cast<unsigned long long>(t.lba), t.device, t.extend ? " ext" : "");
  return text;
}

const char* Name(Kind kind) {
  switch (kind) {
    case Kind::NonData: return "non-data";
    case Kind::Pio: return "PIO";
    case Kind::Dma: return "DMA";
    case Kind::Reset: return "reset";
    case Kind::RegisterRead: return "register read";
    case Kind::Unknown: return "unknown";
  }
  // Reached only for a value outside the cases, so the result is never null. The names are
  // literals and need no freeing.
  return "?";
}

const char* Name(Phase phase) {
  switch (phase) {
    case Phase::None: return "none";
    case Phase::In: return "in";
    case Phase::Out: return "out";
  }
  return "?";
}

}  // namespace satdecode
