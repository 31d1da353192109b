// Fault injection for one slot. A rule picks commands (by family, ATA command,
// vendor sub-operation, board sub-code, block prefix, the access key, or the open
// of the device) and occurrences (starting at the n-th match, for a number of
// matches or for every one), and says what happens instead of a normal reply.
//
// Text form (scenario files and tests):
//   <match> [at=N] [times=N|always] -> <effect>
//   match:  any | open | key | family=<tunnel|board|blockio|page|power|inquiry|tur|pt12|pt16>
//           | ata=0xEC | vendor=0x13 | board=0x00 | cdb=08F250
//   effect: oserror=N | status=N | timeout | disconnect[=ms] | corrupt | short=N | delay=ms
//           | fill=N (every byte of the reply data becomes N, e.g. fill=0xFF: an A/D error
//           reading) | remove (the drive is pulled out of its socket just before the
//           command runs; the board or bridge stays on the bus)
// `at` is the 1-based occurrence where the rule starts (default 1); `times` how many
// matches it acts on from there (default 1). Example: "vendor=0x13 times=3 -> oserror=31".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/CommandInfo.h"

namespace sim {

enum class FaultMatchKind : uint8_t { Any, Open, Key, Family, Ata, Vendor, Board, Prefix };
enum class FaultEffectKind : uint8_t { OsError, Status, Timeout, Disconnect, Corrupt, Short, Delay,
                                       Fill, RemoveCard };

struct FaultRule {
  FaultMatchKind match = FaultMatchKind::Any;
  CommandFamily family = CommandFamily::Other;
  int value = -1;                   // ATA command, sub-operation or board sub-code
  std::vector<uint8_t> prefix;      // for Prefix
  uint32_t at = 1;
  uint32_t times = 1;               // 0 = always
  FaultEffectKind effect = FaultEffectKind::OsError;
  uint32_t amount = 0;              // error, status, byte count or milliseconds
  std::string text;                 // the rule as written

  uint32_t seen = 0;                // matches so far
};

// Parses one rule; false with a message in `error` for text that is not a rule.
bool ParseFaultRule(const std::string& text, FaultRule& rule, std::string& error);

class FaultRules {
 public:
  void Add(FaultRule rule) { rules_.push_back(std::move(rule)); }
  void Clear() { rules_.clear(); }
  bool Empty() const { return rules_.empty(); }
  const std::vector<FaultRule>& Rules() const { return rules_; }

  // Counts the command against every rule that matches it and returns the first
  // rule that acts on this occurrence (nullptr when none). `isKey` tells whether
  // the block is the access key.
  const FaultRule* OnCommand(const uint8_t* cdb, bool isKey);
  const FaultRule* OnOpen();

 private:
  const FaultRule* Fire(FaultRule& rule);
  std::vector<FaultRule> rules_;
};

}  // namespace sim
