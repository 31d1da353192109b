// An ATA PASS-THROUGH (12) or (16) block read the way a SCSI/ATA translation layer
// reads it, written for the tests from the standard's field definitions (PROTOCOL,
// EXTEND, CK_COND, T_TYPE, T_DIR, BYT_BLOK, T_LENGTH and the taskfile fields). It
// shares no code with the tool's converter, so a block the converter gets wrong
// decodes to something other than what was meant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace satdecode {

enum class Phase { None, In, Out };
// What the protocol makes of the command.
enum class Kind { NonData, Pio, Dma, Reset, RegisterRead, Unknown };

struct Taskfile {
  uint8_t command = 0;
  uint16_t feature = 0;
  uint16_t count = 0;
  uint64_t lba = 0;  // the LBA register bytes (24 bits, or 48 with extend)
  uint8_t device = 0;
  bool extend = false;
  bool operator==(const Taskfile&) const = default;
};

struct Decoded {
  int protocol = -1;
  bool checkCondition = false;  // CK_COND
  Kind kind = Kind::Unknown;
  Phase phase = Phase::None;
  uint32_t bytes = 0;  // the data phase as the layer sizes it
  Taskfile taskfile;
  // Fields a layer refuses, ignores or reads in a way of its own; empty when the
  // block means one thing to every layer.
  std::vector<std::string> problems;
};

Decoded Decode(const std::vector<uint8_t>& cdb);

std::string Describe(const Taskfile& t);
const char* Name(Kind kind);
const char* Name(Phase phase);

}  // namespace satdecode
