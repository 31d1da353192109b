/*
 * Holds the fixed data of the preformat step and the small rules that pick from it. A drive's cell
 * type and die-capacity code go through ChooseDpsTable to a DpsTable value, which DpsTableName and
 * DpsTableData then turn into a name and 2048 bytes. The error texts and the time limit stand
 * apart and depend on their arguments alone. A new DpsTable value needs a branch in the chooser,
 * the name and the data.
 */
#include "engine/formats/PreformatTables.h"

#include <array>

namespace preformat {

// clang-format off
const uint8_t kDefaultSmartTable[kDefaultSmartRows][kSmartEntrySize] = {
  {0x01, 0x32, 0x0B, 0, 0, 0x00, 0, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0},
  {0x05, 0x32, 0x13, 0, 0, 0x00, 0, 0x00, 0x02, 0x03, 0, 0, 0, 0, 0, 0},
  {0x09, 0x00, 0x12, 0, 0, 0x00, 0, 0x00, 0x00, 0x06, 0, 0, 0, 0, 0, 0},
  {0x0C, 0x00, 0x12, 0, 0, 0x00, 0, 0x00, 0x07, 0x06, 0, 0, 0, 0, 0, 0},
  {0xA1, 0x00, 0x12, 0, 0, 0x00, 0, 0x00, 0x05, 0x03, 0, 0, 0, 0, 0, 0},
  {0xA3, 0x32, 0x03, 0, 0, 0x00, 0, 0x00, 0x01, 0x03, 0, 0, 0, 0, 0, 0},
  {0xA5, 0x00, 0x00, 0, 0, 0x00, 0, 0x00, 0x01, 0x02, 0, 0, 0, 0, 0, 0},
  {0xA6, 0x00, 0x00, 0, 0, 0x00, 0, 0x00, 0x0B, 0x02, 0, 0, 0, 0, 0, 0},
  {0xA7, 0x00, 0x00, 0, 0, 0x00, 0, 0x00, 0x02, 0x02, 0, 0, 0, 0, 0, 0},
  {0xAC, 0x00, 0x12, 0, 0, 0x00, 0, 0x00, 0x02, 0x05, 0, 0, 0, 0, 0, 0},
  {0xAD, 0x00, 0x22, 0, 0, 0x00, 0, 0x00, 0x02, 0x07, 0, 0, 0, 0, 0, 0},
  {0xC0, 0x00, 0x12, 0, 0, 0x00, 0, 0x00, 0x08, 0x06, 0, 0, 0, 0, 0, 0},
  {0xC2, 0x00, 0x23, 0, 0, 0x03, 0, 0x03, 0x00, 0x08, 0, 0, 0, 0, 0, 0},
  {0xC4, 0x00, 0x00, 0, 0, 0x00, 0, 0x00, 0x02, 0x03, 0, 0, 0, 0, 0, 0},
  {0xC6, 0x00, 0x12, 0, 0, 0x00, 0, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0, 0},
  {0xC7, 0x32, 0x0B, 0, 0, 0x00, 0, 0x00, 0x04, 0x01, 0, 0, 0, 0, 0, 0},
  {0xF1, 0x00, 0x12, 0, 0, 0x00, 0, 0x00, 0x02, 0x04, 0, 0, 0, 0, 0, 0},
  {0xF2, 0x00, 0x12, 0, 0, 0x00, 0, 0x00, 0x22, 0x04, 0, 0, 0, 0, 0, 0},
};
const uint8_t kSmartB7Entry[kSmartEntrySize] = {0xB7, 0, 0, 0, 0, 0, 0, 0, 0x0B, 0x02, 0, 0, 0, 0, 0, 0};
// clang-format on

const char* ErrorCaseTextPolling(uint8_t bit) {
  // The whole byte is compared, not tested as a mask: 0x03 gives the empty text, so a caller with
  // several bits set has to ask for them one at a time.
  switch (bit) {
    case 0x01: return "   Erase page, not finding good block but get an empty page";
    case 0x02: return "   ECC error";
    case 0x04: return "   L4K compare fail";
    case 0x08: return "   error occur when executing BBT block";
    case 0x10: return "   occur error when Program CMD";
    case 0x20: return "   occur error when Load CMD";
    case 0x40: return "   occur error when Erase CMD";
    case 0x80: return "   find system block fail, not enough good block";
    default: return "";
  }
}

const char* ErrorCaseTextFailedCommand(uint8_t bit, bool burnIn) {
  // Takes a single bit, like the polling variant; burnIn changes the text of 0x08 and no other.
  switch (bit) {
    case 0x01: return "Erase page- not finding good block but get an empty page.";
    case 0x02: return "ECC Status- ECC error.";
    case 0x04: return "L4K fail- L4K compare fail.";
    case 0x08:
      return burnIn ? "BBT block- error occur when executing DBT block."
                    : "BBT block- error occur when executing BBT block.";
    case 0x10: return "Program CMD fail- occur error when Program CMD.";
    case 0x20: return "Load CMD fail- occur error when Load CMD.";
    case 0x40: return "Erase CMD fail-\toccur error when Erase CMD.";
    case 0x80: return "find system blk fail- not enough good blk.";
    default: return "";
  }
}

DpsTable ChooseDpsTable(bool tlc, bool mlc, int dieCapacityCode) {
  // TLC is tested ahead of MLC, so with both flags set and code 4 the TLC table is chosen. MLC
  // with code 3 has no table and gives None.
  if (tlc && dieCapacityCode == 4) return DpsTable::Tlc128G;
  if (tlc && dieCapacityCode == 3) return DpsTable::Tlc64G;
  if (mlc && dieCapacityCode == 4) return DpsTable::Mlc128G;
  return DpsTable::None;
}

const char* DpsTableName(DpsTable table) {
  switch (table) {
    case DpsTable::Tlc128G: return "DPS_Data_TLC_128G";
    case DpsTable::Tlc64G: return "DPS_Data_TLC_64G";
    case DpsTable::Mlc128G: return "DPS_Data_MLC_128G";
    // None leaves the switch for the shared return below. With no default branch, compilers that
    // check enum switches can report a newly added value that is not handled here.
    case DpsTable::None: break;
  }
  return "";
}

namespace {

// Our tables: a header naming the table, then read-level offsets per die page
// group, built once.
std::array<uint8_t, kDpsTableSize> MakeTable(uint8_t kind, uint8_t dieCode) {
  std::array<uint8_t, kDpsTableSize> t{};
  t[0] = 'D';
  t[1] = 'P';
  t[2] = 'S';
  t[3] = kind;
  t[4] = dieCode;
  // Starts at byte 16, so bytes 5-15 keep the zeros of the initializer. The mask limits each value
  // to 0-63: for kind 'T' (84) and die code 4, byte 16 is (16 x 87 + 28) & 0x3F = 1420 & 0x3F =
  // 12.
  for (size_t i = 16; i < kDpsTableSize; ++i) t[i] = static_cast<uint8_t>((i * (kind + 3) + dieCode * 7) & 0x3F);
  return t;
}

}  // namespace

const uint8_t* DpsTableData(DpsTable table) {
  // The three tables are static, so the returned pointers stay valid after the call and callers
  // must not free them. The first call builds all three, whichever table it asks for.
  static const std::array<uint8_t, kDpsTableSize> tlc128 = MakeTable('T', 4);
  static const std::array<uint8_t, kDpsTableSize> tlc64 = MakeTable('T', 3);
  static const std::array<uint8_t, kDpsTableSize> mlc128 = MakeTable('M', 4);
  switch (table) {
    case DpsTable::Tlc128G: return tlc128.data();
    case DpsTable::Tlc64G: return tlc64.data();
    case DpsTable::Mlc128G: return mlc128.data();
    case DpsTable::None: break;
  }
  return nullptr;
}

int TimeLimitSeconds(uint64_t physicalSizeMB, int channels) {
  // The base doubles with each size step, and a size equal to a limit still belongs to the lower
  // step. Sizes above 524288 MB keep 1280.
  int base = 1280;
  if (physicalSizeMB <= 16384) base = 20;
  else if (physicalSizeMB <= 32768) base = 40;
  else if (physicalSizeMB <= 65536) base = 80;
  else if (physicalSizeMB <= 131072) base = 160;
  else if (physicalSizeMB <= 262144) base = 320;
  else if (physicalSizeMB <= 524288) base = 640;
  // Fewer channels get more time: 245760 MB has base 320, which becomes 640 seconds with four
  // channels, 960 with two and stays 320 with eight.
  if (channels == 4) return base * 2;
  if (channels < 4) return base * 3;
  return base;
}

}  // namespace preformat
