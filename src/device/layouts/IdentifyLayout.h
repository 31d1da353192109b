// IDENTIFY DEVICE data (512 bytes): the fields this tool reads, and the one decoder
// of its words and texts. Words are little-endian; texts stand in ATA order, the two
// bytes of each word swapped (high byte first). The vendor replies that carry an
// ATA-order name (the running firmware's name) are read with the same text decoder.
// The engine, the run layer, the main page and the simulated drive take their
// places from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace identify {

inline constexpr uint32_t kBytes = 512;

// A text field: byte offset and length (even).
struct TextField {
  int offset;
  int length;
};

inline constexpr TextField kSerial{20, 20};     // words 10-19
inline constexpr TextField kFwRevision{46, 8};  // words 23-26: the running firmware's name behind a bridge
inline constexpr TextField kModel{54, 40};      // words 27-46
inline constexpr TextField kBootModel{54, 36};  // words 27-44: what the boot-code name check reads

// Words.
inline constexpr int kWordSectors28 = 60;          // u32 over words 60-61
inline constexpr int kWordSectors48 = 100;         // u64 over words 100-103
inline constexpr int kWordSataSpeed = 76;          // low byte: 02 Gen1, 06 Gen2, 0E Gen3
inline constexpr int kWordSataCurrentSpeed = 77;   // bits 1-3, nonzero replaces word 76
inline constexpr int kWordDevSleepSupported = 78;  // bit 8
inline constexpr int kWordDevSleepEnabled = 79;    // bit 8
inline constexpr int kWordEraseTime = 89;          // security erase time in units of 2 minutes
inline constexpr int kWordSecurity = 128;          // low byte, bits below
inline constexpr uint16_t kDevSleepBit = 0x0100;

// Word 128 low byte.
inline constexpr uint8_t kSecurityLocked = 0x04;
inline constexpr uint8_t kSecurityFrozen = 0x08;
inline constexpr uint8_t kSecurityCountExpired = 0x10;

// The 28-bit count at words 60-61 saturates here; words 100-103 then hold the count.
inline constexpr uint32_t kSectors28Limit = 0x0FFFFFFF;

// Byte 282 (word 141 low): the burn-in firmware's marks.
inline constexpr int kBurnInMarks = 282;
inline constexpr uint8_t kBurnInStartMark = 0x20;
inline constexpr uint8_t kBurnInEndMark = 0x10;

// Byte 510 signature A5, byte 511 checksum (all 512 bytes sum to 0).
inline constexpr int kIntegritySignature = 510;
inline constexpr int kIntegrityChecksum = 511;
inline constexpr uint8_t kSignature = 0xA5;

// Word `word` of the page.
inline uint16_t Word(const uint8_t* page, int word) {
  return static_cast<uint16_t>(page[2 * word] | (page[2 * word + 1] << 8));
}

// All `size` characters of an ATA-order text, zero bytes included.
inline std::string AtaChars(const uint8_t* p, size_t size) {
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) out.push_back(static_cast<char>(p[i ^ 1]));
  return out;
}

// An ATA-order text as a text: cut at the first zero byte, not trimmed.
inline std::string AtaText(const uint8_t* p, size_t size) {
  std::string out = AtaChars(p, size);
  const size_t zero = out.find('\0');
  if (zero != std::string::npos) out.resize(zero);
  return out;
}

inline std::string Chars(const uint8_t* page, TextField f) {
  return AtaChars(page + f.offset, static_cast<size_t>(f.length));
}
inline std::string Text(const uint8_t* page, TextField f) {
  return AtaText(page + f.offset, static_cast<size_t>(f.length));
}

// IDENTIFY text as the program keeps and shows it (model, serial, firmware): cut at
// the first zero byte, blanks (space, tab, CR, LF) cut from both ends.
inline std::string Trimmed(std::string text) {
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  constexpr const char* kBlanks = " \t\r\n";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}
inline std::string TrimmedText(const uint8_t* page, TextField f) { return Trimmed(Chars(page, f)); }

// The first `count` characters of a field as the slot boxes show them, in lines of
// ten: a '*' before every tenth character, cut at the first zero byte, then
// trimmed as Trimmed.
inline std::string LinedText(const uint8_t* page, TextField f, size_t count) {
  const std::string chars = Chars(page, f);
  std::string text;
  for (size_t i = 0; i < count && i < chars.size() && chars[i] != '\0'; ++i) {
    if (i > 0 && i % 10 == 0) text.push_back('*');
    text.push_back(chars[i]);
  }
  return Trimmed(text);
}

// The user-addressable sectors: words 60-61, or words 100-103 when the 28-bit
// count is saturated.
inline uint64_t UserSectors(const uint8_t* page) {
  const uint32_t sectors28 =
      static_cast<uint32_t>(Word(page, kWordSectors28)) | (static_cast<uint32_t>(Word(page, kWordSectors28 + 1)) << 16);
  if (sectors28 < kSectors28Limit) return sectors28;
  uint64_t sectors = 0;
  for (int k = 3; k >= 0; --k) sectors = (sectors << 16) | Word(page, kWordSectors48 + k);
  return sectors;
}

}  // namespace identify
