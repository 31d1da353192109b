// What a command block is, as far as fault rules and tests care: its family and,
// where it carries one, the ATA command, the vendor sub-operation or the board
// sub-code. The same reading serves tester boards (08 F2 blocks) and bridges (ATA
// PASS-THROUGH).
#pragma once

#include <cstdint>
#include <string>

#include "device/AccessKey.h"

namespace sim {

enum class CommandFamily : uint8_t {
  Tunnel,         // 08 F2 71
  BoardControl,   // 08 F2 50
  BlockIo,        // 08 F2 48
  BoardPage,      // 08 F2 A0
  BoardPower,     // 08 F2 84 / 85 / 90 / 99
  Inquiry,        // 12
  TestUnitReady,  // 00
  PassThrough12,  // A1
  PassThrough16,  // 85
  Other,
};

struct CommandInfo {
  CommandFamily family = CommandFamily::Other;
  int ataCommand = -1;  // ATA command byte, -1 when none
  int subOp = -1;       // vendor sub-operation of ATA 21 / 31, -1 when none
  int boardCode = -1;   // board control sub-code (08 F2 50), -1 when none
};

CommandInfo ClassifyCdb(const uint8_t* cdb);
// True when the block carries the access key `key` (tester or bridge form).
bool IsAccessKeyCdb(const uint8_t* cdb, const AccessKeyPattern& key);
const char* FamilyName(CommandFamily family);
// Inverse of FamilyName (case-insensitive); false for an unknown name.
bool FamilyFromName(const std::string& name, CommandFamily& family);

}  // namespace sim
