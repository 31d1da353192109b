// The access key that unlocks the drive controller's vendor command set.
//
// The key is a register pattern of the drive's firmware: seven taskfile bytes
// (ATA command, feature, count, LBA low, mid and high, device). The tool and the
// simulated drive both take it from here, so they agree by construction. A line
// whose drives expect another pattern overrides it with the platform setting
// "AccessKey" (environment FERRO_ACCESSKEY or [Platform] AccessKey in
// ferrodan-platform.ini): seven hexadecimal bytes in the order above, for
// example "8A 51 0A 5A A5 7E A0".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct AccessKeyPattern {
  uint8_t command;
  uint8_t feature;
  uint8_t count;
  uint8_t lbaLow;
  uint8_t lbaMid;
  uint8_t lbaHigh;
  uint8_t device;

  friend bool operator==(const AccessKeyPattern&, const AccessKeyPattern&) = default;
};

// The pattern of the controller firmware this tool is built for.
inline constexpr AccessKeyPattern kDefaultAccessKey = {
    /*command*/ 0x8A, /*feature*/ 0x51, /*count*/ 0x0A, /*lbaLow*/ 0x5A,
    /*lbaMid*/ 0xA5,  /*lbaHigh*/ 0x7E, /*device*/ 0xA0};

inline constexpr const char* kAccessKeySetting = "AccessKey";

// Seven hexadecimal bytes separated by blanks (an optional "0x" before each);
// nullopt for anything else.
std::optional<AccessKeyPattern> ParseAccessKey(std::string_view text);

// "8A 51 0A 5A A5 7E A0".
std::string FormatAccessKey(const AccessKeyPattern& key);

// The pattern in force: the "AccessKey" platform setting when it is set and not
// blank, else kDefaultAccessKey. A setting that does not parse gives nullopt (and a
// line on the debug output): the key is then not sent at all rather than sent wrong.
std::optional<AccessKeyPattern> CurrentAccessKey();
