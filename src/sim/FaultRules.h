// Fault rules for one device. A rule picks commands (by family, ATA command,
// vendor sub-operation, board sub-code, block prefix, the access key, or the open
// of the device) and occurrences (starting at the n-th match, for a number of
// matches or for every one, from a time on), and says what happens instead of a
// normal reply. The fault transport (FaultTransport.h) applies them over any
// device transport.
//
// Text form (scenario files and tests):
//   <match> [at=N] [times=N|always] [after=ms] -> <effect>
//   match:  any | open | key | family=<tunnel|board|blockio|page|power|inquiry|tur|pt12|pt16>
//           | ata=0xEC | vendor=0x13 | board=0x00 | cdb=08F250
//   effect: oserror=N | status=N | timeout | disconnect[=ms] | corrupt | short=N | delay=ms
//           | fill=N (every byte of the reply data becomes N, e.g. fill=0xFF: an A/D error
//           reading) | remove (the drive is pulled out of its socket just before the
//           command runs; the board or bridge stays on the bus)
//           | drive=SS[/EE][,busy=ms] (the drive takes the command and, after ms busy,
//           reports status SS with error EE, hexadecimal; latched for card detect and
//           status polling) | corrupt_out (4 bytes of the data sent reach the drive
//           XORed with A5) | unreadable=LBA (a read covering that sector ends with the
//           drive's uncorrectable-data error) | abort (the command runs on the device,
//           then the host reports it aborted with 31: it may have run, so it is never
//           sent again)
// `at` is the 1-based occurrence where the rule starts (default 1); `times` how many
// matches it acts on from there (default 1); `after` the time on the device's
// timeline, from the line's start, before which no command counts. Numbers are
// decimal unless written 0x. Example: "vendor=0x13 times=3 -> oserror=31".
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/CommandInfo.h"

namespace sim {

enum class FaultMatchKind : uint8_t { Any, Open, Key, Family, Ata, Vendor, Board, Prefix };
enum class FaultEffectKind : uint8_t {
  OsError,
  Status,
  Timeout,
  Disconnect,
  Corrupt,
  Short,
  Delay,
  Fill,
  RemoveCard,
  DriveOutcome,
  CorruptOut,
  Unreadable,
  Abort
};

struct FaultRule {
  FaultMatchKind match = FaultMatchKind::Any;
  CommandFamily family = CommandFamily::Other;
  int value = -1;               // ATA command, sub-operation or board sub-code
  std::vector<uint8_t> prefix;  // for Prefix
  uint32_t at = 1;
  uint32_t times = 1;    // 0 = always
  uint64_t afterMs = 0;  // no match counts before this time
  FaultEffectKind effect = FaultEffectKind::OsError;
  uint32_t amount = 0;         // error, status, byte count or milliseconds
  uint8_t driveStatus = 0x51;  // drive=: the status and error the drive reports,
  uint8_t driveError = 0x04;   //   after busyMs
  uint32_t busyMs = 0;
  uint64_t lba = 0;        // unreadable=
  double timeScale = 1.0;  // the line's time_scale: every duration is scaled
  std::string text;        // the rule as written

  uint32_t seen = 0;  // matches so far

  // A duration of the rule on the line's clock (scaled by time_scale).
  uint64_t Scaled(uint64_t ms) const;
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
  // the block is the access key; `elapsedMs` is the device's time since the start
  // (for `after`).
  const FaultRule* OnCommand(const uint8_t* cdb, bool isKey, uint64_t elapsedMs = UINT64_MAX);
  const FaultRule* OnOpen(uint64_t elapsedMs = UINT64_MAX);

 private:
  const FaultRule* Fire(FaultRule& rule);
  std::vector<FaultRule> rules_;
};

}  // namespace sim
