/*
 * Reads command blocks by their fixed byte positions and turns them into a family plus whatever
 * ATA command or sub-code they carry. Tester blocks are told apart by their first three bytes, the
 * rest by the SCSI operation code alone. A single name table serves both directions between a
 * family and its text.
 */
#include "sim/CommandInfo.h"

#include <strings.h>

namespace sim {
namespace {

struct FamilyNameRow {
  CommandFamily family;
  const char* name;
};

const FamilyNameRow kFamilyNames[] = {
    {CommandFamily::Tunnel, "tunnel"},      {CommandFamily::BoardControl, "board"},
    {CommandFamily::BlockIo, "blockio"},    {CommandFamily::BoardPage, "page"},
    {CommandFamily::BoardPower, "power"},   {CommandFamily::Inquiry, "inquiry"},
    {CommandFamily::TestUnitReady, "tur"},  {CommandFamily::PassThrough12, "pt12"},
    {CommandFamily::PassThrough16, "pt16"}, {CommandFamily::Other, "other"},
};

void SetVendor(CommandInfo& info, uint8_t command, uint8_t feature) {
  info.ataCommand = command;
  // Other ATA commands keep subOp at -1, so a rule on a sub-operation can't match their feature
  // byte by chance.
  if (command == 0x21 || command == 0x31) info.subOp = feature;
}

}  // namespace

// Reads as far as cdb[14], so the caller passes a full 16-byte buffer even for shorter commands.
// An unknown block keeps the defaults: family Other and -1 in the number fields.
CommandInfo ClassifyCdb(const uint8_t* cdb) {
  CommandInfo info;
  if (cdb[0] == 0x08 && cdb[1] == 0xF2) {
    switch (cdb[2]) {
      case 0x71:
        info.family = CommandFamily::Tunnel;
        SetVendor(info, cdb[4], cdb[5]);
        break;
      case 0x50:
        info.family = CommandFamily::BoardControl;
        info.boardCode = cdb[3];
        break;
      case 0x48:
        info.family = CommandFamily::BlockIo;
        info.ataCommand = cdb[3];
        break;
      case 0xA0: info.family = CommandFamily::BoardPage; break;
      case 0x84:
      case 0x85:
      case 0x90:
      case 0x99: info.family = CommandFamily::BoardPower; break;
      default: break;
    }
    return info;
  }
  switch (cdb[0]) {
    case 0x12: info.family = CommandFamily::Inquiry; break;
    case 0x00: info.family = CommandFamily::TestUnitReady; break;
    case 0xA1:
      info.family = CommandFamily::PassThrough12;
      // Bits 1 to 4 hold the protocol; 15 (cdb[1] = 0x1E) asks only for response information, so
      // its register bytes are no command and ataCommand stays -1.
      if (((cdb[1] >> 1) & 0x0F) != 15) SetVendor(info, cdb[9], cdb[3]);
      break;
    case 0x85:
      info.family = CommandFamily::PassThrough16;
      if (((cdb[1] >> 1) & 0x0F) != 15) SetVendor(info, cdb[14], cdb[4]);
      break;
    default: break;
  }
  return info;
}

bool IsAccessKeyCdb(const uint8_t* cdb, const AccessKeyPattern& key) {
  if (cdb[0] == 0x08 && cdb[1] == 0xF2 && cdb[2] == 0x71 && cdb[3] == 0x00) {
    return cdb[4] == key.command && cdb[5] == key.feature && cdb[6] == key.count && cdb[7] == key.lbaLow &&
           cdb[8] == key.lbaMid && cdb[9] == key.lbaHigh && cdb[10] == key.device;
  }
  // Protocol 3 is non-data (cdb[1] = 0x06). The 12-byte form puts the command last, after the
  // device byte, where the tester form has it first.
  if (cdb[0] == 0xA1 && ((cdb[1] >> 1) & 0x0F) == 3) {
    return cdb[9] == key.command && cdb[3] == key.feature && cdb[4] == key.count && cdb[5] == key.lbaLow &&
           cdb[6] == key.lbaMid && cdb[7] == key.lbaHigh && cdb[8] == key.device;
  }
  return false;
}

const char* FamilyName(CommandFamily family) {
  for (const auto& row : kFamilyNames) {
    if (row.family == family) return row.name;
  }
  return "other";
}

// On false, `family` keeps the value the caller gave it.
bool FamilyFromName(const std::string& name, CommandFamily& family) {
  for (const auto& row : kFamilyNames) {
    if (strcasecmp(row.name, name.c_str()) == 0) {
      family = row.family;
      return true;
    }
  }
  return false;
}

}  // namespace sim
