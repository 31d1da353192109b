/*
 * Turns one line of rule text into a FaultRule and decides, command by command, which rule acts.
 * ParseFaultRule cuts the text at the arrow, gives the match token to ParseMatch and the right
 * side to ParseEffect, and puts a message in `error` at the first thing it can't accept. After
 * that the state is a count kept in each rule: OnCommand and OnOpen find the rules that match, and
 * Fire counts the occurrence and checks it against `at` and `times`. Nothing here takes a lock, so
 * threads sharing a FaultRules need one of their own.
 */
#include "sim/FaultRules.h"

#include <strings.h>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "sim/NumberText.h"

namespace sim {
namespace {

// Strips spaces and tabs only; a string of nothing else gives an empty one.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Cuts at the first '=', so a later one stays in the value. "delay" and "delay=" both give an
// empty value, and the callers can't tell them apart.
void SplitKeyValue(const std::string& token, std::string& key, std::string& value) {
  size_t eq = token.find('=');
  key = eq == std::string::npos ? token : token.substr(0, eq);
  value = eq == std::string::npos ? std::string() : token.substr(eq + 1);
}

bool ParseNumber64(const std::string& text, uint64_t& out) { return ParseNumberText(text, out); }

// Refuses a number that doesn't fit 32 bits instead of truncating it, and leaves `out` alone on
// failure.
bool ParseNumber(const std::string& text, uint32_t& out) {
  uint64_t v = 0;
  if (!ParseNumber64(text, v) || v > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// Takes one or two digits. Each character is checked first because strtoul alone would accept a
// sign or a leading blank and stop quietly at a bad character.
bool ParseHexByte(const std::string& text, uint8_t& out) {
  if (text.empty() || text.size() > 2) return false;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  out = static_cast<uint8_t>(std::strtoul(text.c_str(), nullptr, 16));
  return true;
}

// "51[/04][,busy=ms]": status and error in hexadecimal, the busy time in ms.
bool ParseDriveOutcome(FaultRule& rule, const std::string& value, std::string& error) {
  const std::string wants = "drive= wants SS[/EE][,busy=ms] (status and error in hexadecimal), got \"" + value + "\"";
  std::string outcome = value;
  const size_t comma = value.find(',');
  if (comma != std::string::npos) {
    outcome = value.substr(0, comma);
    std::string key, ms;
    SplitKeyValue(Trim(value.substr(comma + 1)), key, ms);
    if (strcasecmp(key.c_str(), "busy") != 0 || !ParseNumber(ms, rule.busyMs)) {
      error = wants;
      return false;
    }
  }
  const size_t slash = outcome.find('/');
  // The status has to be read first, since without a slash the error follows from its bit 0: "51"
  // gives error 04, "50" gives 00. The comma expression stores that error and counts as true.
  const bool ok = ParseHexByte(outcome.substr(0, slash), rule.driveStatus) &&
                  (slash == std::string::npos ? (rule.driveError = (rule.driveStatus & 0x01) ? 0x04 : 0x00, true)
                                              : ParseHexByte(outcome.substr(slash + 1), rule.driveError));
  if (!ok) error = wants;
  return ok;
}

// Separators are dropped before pairing, so "08:F2:50" and "08F250" both give 08 F2 50. An odd
// digit count is refused, and the limit of 32 digits keeps the prefix to 16 bytes.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& out) {
  std::string digits;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(c);
    else if (c != ' ' && c != ':') return false;
  }
  if (digits.empty() || digits.size() % 2 != 0 || digits.size() > 32) return false;
  out.clear();
  for (size_t i = 0; i < digits.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
  }
  return true;
}

bool ParseMatch(FaultRule& rule, const std::string& key, const std::string& value, std::string& error) {
  uint32_t n = 0;
  if (strcasecmp(key.c_str(), "any") == 0) {
    rule.match = FaultMatchKind::Any;
    return true;
  }
  if (strcasecmp(key.c_str(), "open") == 0) {
    rule.match = FaultMatchKind::Open;
    return true;
  }
  if (strcasecmp(key.c_str(), "key") == 0) {
    rule.match = FaultMatchKind::Key;
    return true;
  }
  if (strcasecmp(key.c_str(), "family") == 0) {
    rule.match = FaultMatchKind::Family;
    if (FamilyFromName(value, rule.family)) return true;
    error = "unknown command family \"" + value + "\"";
    return false;
  }
  if (strcasecmp(key.c_str(), "cdb") == 0) {
    rule.match = FaultMatchKind::Prefix;
    if (ParseHexBytes(value, rule.prefix)) return true;
    error = "cdb= wants hexadecimal bytes, got \"" + value + "\"";
    return false;
  }
  FaultMatchKind kind;
  if (strcasecmp(key.c_str(), "ata") == 0) kind = FaultMatchKind::Ata;
  else if (strcasecmp(key.c_str(), "vendor") == 0) kind = FaultMatchKind::Vendor;
  else if (strcasecmp(key.c_str(), "board") == 0) kind = FaultMatchKind::Board;
  else {
    error = "unknown match \"" + key + "\"";
    return false;
  }
  if (!ParseNumber(value, n) || n > 0xFF) {
    error = key + "= wants a byte value, got \"" + value + "\"";
    return false;
  }
  // Written only after the value has passed its check, for the three kinds that carry a byte.
  rule.match = kind;
  rule.value = static_cast<int>(n);
  return true;
}

bool ParseEffect(FaultRule& rule, const std::string& text, std::string& error) {
  std::string key, value;
  SplitKeyValue(Trim(text), key, value);
  struct Row {
    const char* name;
    FaultEffectKind kind;
    bool needsValue;
    bool allowsValue;
  };
  static const Row kRows[] = {
      {"oserror", FaultEffectKind::OsError, true, true},
      {"status", FaultEffectKind::Status, true, true},
      {"timeout", FaultEffectKind::Timeout, false, false},
      {"disconnect", FaultEffectKind::Disconnect, false, true},
      {"corrupt", FaultEffectKind::Corrupt, false, false},
      {"short", FaultEffectKind::Short, true, true},
      {"delay", FaultEffectKind::Delay, true, true},
      {"fill", FaultEffectKind::Fill, true, true},
      {"remove", FaultEffectKind::RemoveCard, false, false},
      {"drive", FaultEffectKind::DriveOutcome, true, true},
      {"corrupt_out", FaultEffectKind::CorruptOut, false, false},
      {"unreadable", FaultEffectKind::Unreadable, true, true},
      {"abort", FaultEffectKind::Abort, false, false},
  };
  for (const auto& row : kRows) {
    if (strcasecmp(row.name, key.c_str()) != 0) continue;
    rule.effect = row.kind;
    // The values of these two effects don't go into the 32-bit `amount`, so they leave before the
    // common parsing. Without a value they fall through to the "needs a value" error.
    if (row.kind == FaultEffectKind::DriveOutcome && !value.empty()) return ParseDriveOutcome(rule, value, error);
    if (row.kind == FaultEffectKind::Unreadable && !value.empty()) {
      if (ParseNumber64(value, rule.lba)) return true;
      error = "unreadable= wants an LBA, got \"" + value + "\"";
      return false;
    }
    if (value.empty()) {
      if (row.needsValue) {
        error = std::string(row.name) + " needs a value";
        return false;
      }
      // A bare "disconnect" ends here with `amount` still 0, which the site takes as not coming
      // back on its own.
      return true;
    }
    if (!row.allowsValue || !ParseNumber(value, rule.amount)) {
      error = "bad value \"" + value + "\" for " + row.name;
      return false;
    }
    // The amount ends up in a one-byte SCSI status, where 0 would mean GOOD and so no fault.
    if (rule.effect == FaultEffectKind::Status && (rule.amount == 0 || rule.amount > 0xFF)) {
      error = "status wants 1 to 255";
      return false;
    }
    if (rule.effect == FaultEffectKind::Fill && rule.amount > 0xFF) {
      error = "fill wants a byte value";
      return false;
    }
    if (rule.effect == FaultEffectKind::OsError && rule.amount == 0) {
      error = "oserror wants a nonzero error number";
      return false;
    }
    return true;
  }
  error = "unknown effect \"" + key + "\"";
  return false;
}

}  // namespace

// Example: "vendor=0x13 times=3 -> oserror=31" splits into "vendor=0x13 times=3 " and "
// oserror=31", giving match Vendor with value 19, times 3 and amount 31. The rule is reset first,
// so nothing of an earlier one is left in it; after a failure it may be partly filled.
bool ParseFaultRule(const std::string& text, FaultRule& rule, std::string& error) {
  rule = FaultRule{};
  rule.text = Trim(text);
  size_t arrow = text.find("->");
  if (arrow == std::string::npos) {
    error = "fault rule without \"->\": " + rule.text;
    return false;
  }
  std::istringstream left(text.substr(0, arrow));
  std::string token;
  bool haveMatch = false;
  // Tokens may come in any order, but blanks separate them, so the bytes of cdb= have to be
  // written with colons or without separators.
  while (left >> token) {
    std::string key, value;
    SplitKeyValue(token, key, value);
    if (strcasecmp(key.c_str(), "at") == 0) {
      if (!ParseNumber(value, rule.at) || rule.at == 0) {
        error = "at= wants an occurrence from 1";
        return false;
      }
    } else if (strcasecmp(key.c_str(), "after") == 0) {
      if (!ParseNumber64(value, rule.afterMs)) {
        error = "after= wants milliseconds";
        return false;
      }
    } else if (strcasecmp(key.c_str(), "times") == 0) {
      if (strcasecmp(value.c_str(), "always") == 0 || value == "*") {
        // Inside the rule 0 stands for no limit, which is why a written times=0 is refused below.
        rule.times = 0;
      } else if (!ParseNumber(value, rule.times) || rule.times == 0) {
        error = "times= wants a count from 1 or \"always\"";
        return false;
      }
    } else {
      if (haveMatch) {
        error = "a fault rule has one match, got another: " + token;
        return false;
      }
      if (!ParseMatch(rule, key, value, error)) return false;
      haveMatch = true;
    }
  }
  if (!haveMatch) {
    error = "fault rule without a match: " + rule.text;
    return false;
  }
  if (!ParseEffect(rule, text.substr(arrow + 2), error)) return false;
  // FaultTransport::Open treats whatever is neither oserror nor disconnect as a delay, so the
  // other effects have to be stopped here.
  if (rule.match == FaultMatchKind::Open && rule.effect != FaultEffectKind::OsError &&
      rule.effect != FaultEffectKind::Delay && rule.effect != FaultEffectKind::Disconnect) {
    error = "an open can only fail with oserror, be delayed or disconnect";
    return false;
  }
  return true;
}

// With at=3 and times=2 the third and fourth match act; at the fifth, `seen` is 5, which equals at
// + times, and the result is nullptr. The count goes up before either test, so matches outside the
// window are counted as well.
const FaultRule* FaultRules::Fire(FaultRule& rule) {
  ++rule.seen;
  if (rule.seen < rule.at) return nullptr;
  if (rule.times != 0 && rule.seen >= rule.at + rule.times) return nullptr;
  return &rule;
}

// Rounds to the nearest millisecond, halves upward: 25 ms at a scale of 0.5 is 12.5 and gives 13.
uint64_t FaultRule::Scaled(uint64_t ms) const {
  return static_cast<uint64_t>(std::llround(static_cast<double>(ms) * timeScale));
}

// The loop goes on after a rule has acted, since later rules must count this command too. Take two
// `any` rules, the first with times=1 and the second with times=2: command one counts in both and
// the first acts; at command two the first is used up and the second acts with `seen` at 2. The
// pointer returned goes into rules_ and holds only until the list changes.
const FaultRule* FaultRules::OnCommand(const uint8_t* cdb, bool isKey, uint64_t elapsedMs) {
  CommandInfo info = ClassifyCdb(cdb);
  const FaultRule* acting = nullptr;
  for (auto& rule : rules_) {
    // A command that comes too early isn't counted at all, so `at` starts from the first match
    // after this time.
    if (rule.afterMs != 0 && elapsedMs < rule.Scaled(rule.afterMs)) continue;
    bool match = false;
    switch (rule.match) {
      case FaultMatchKind::Any: match = true; break;
      case FaultMatchKind::Open: match = false; break;
      case FaultMatchKind::Key: match = isKey; break;
      case FaultMatchKind::Family: match = info.family == rule.family; break;
      case FaultMatchKind::Ata: match = info.ataCommand == rule.value; break;
      // The access key has its own match kind and never counts as a vendor command here.
      case FaultMatchKind::Vendor: match = info.subOp == rule.value && !isKey; break;
      case FaultMatchKind::Board: match = info.boardCode == rule.value; break;
      case FaultMatchKind::Prefix: {
        match = true;
        // The && stops reading the block at the first difference; `cdb` must hold at least as many
        // bytes as the prefix.
        for (size_t i = 0; i < rule.prefix.size(); ++i) match = match && cdb[i] == rule.prefix[i];
        break;
      }
    }
    if (!match) continue;
    const FaultRule* fired = Fire(rule);
    if (acting == nullptr) acting = fired;
  }
  return acting;
}

// Counts as OnCommand does, but for `open` rules alone: an `any` rule doesn't cover an open.
const FaultRule* FaultRules::OnOpen(uint64_t elapsedMs) {
  const FaultRule* acting = nullptr;
  for (auto& rule : rules_) {
    if (rule.match != FaultMatchKind::Open) continue;
    if (rule.afterMs != 0 && elapsedMs < rule.Scaled(rule.afterMs)) continue;
    const FaultRule* fired = Fire(rule);
    if (acting == nullptr) acting = fired;
  }
  return acting;
}

}  // namespace sim
