/*
 * Turns the access key between text and its seven register bytes, and picks the key in force.
 * CurrentAccessKey reads the platform setting and hands non-blank text to ParseAccessKey, which
 * takes all seven bytes or nothing, so a partly read key never gets out.
 */
#include "device/AccessKey.h"

#include <cctype>
#include <cstdio>

#include "platform/Debug.h"
#include "platform/PlatformConfig.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::optional<AccessKeyPattern> ParseAccessKey(std::string_view text) {
  uint8_t bytes[7] = {};
  size_t count = 0;
  size_t i = 0;
  while (true) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size()) break;
    if (count == 7) return std::nullopt;
    // The prefix is skipped before digits are counted, so "0x8A" and "8A" both give 0x8A.
    if (text.size() - i >= 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    int value = 0;
    size_t digits = 0;
    while (i < text.size() && !IsBlank(text[i])) {
      int d = HexDigit(text[i]);
      // A third digit is refused, which keeps value within 0xFF and makes run-together bytes such
      // as "8A51" fail.
      if (d < 0 || digits == 2) return std::nullopt;
      value = value * 16 + d;
      ++digits;
      ++i;
    }
    // Reached without digits when a token is a bare "0x".
    if (digits == 0) return std::nullopt;
    bytes[count++] = static_cast<uint8_t>(value);
  }
  if (count != 7) return std::nullopt;
  return AccessKeyPattern{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6]};
}

std::string FormatAccessKey(const AccessKeyPattern& key) {
  char text[32];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X %02X", key.command, key.feature, key.count,
                key.lbaLow, key.lbaMid, key.lbaHigh, key.device);
  return text;
}

std::optional<AccessKeyPattern> CurrentAccessKey() {
  const std::string text = plat::PlatformSetting(kAccessKeySetting, "");
  bool blank = true;
  for (char c : text) blank = blank && IsBlank(c);
  // An empty setting also ends up here, since the loop leaves blank true; ParseAccessKey would
  // refuse it.
  if (blank) return kDefaultAccessKey;
  std::optional<AccessKeyPattern> key = ParseAccessKey(text);
  if (!key) {
    plat::DebugPrintf("AccessKey setting \"%s\" is not seven hexadecimal bytes; the key is not sent\n", text.c_str());
  }
  return key;
}
