/*
 * Computes CRC-16 in a reflected and an MSB-first form, and sends formatted lines to the debugger
 * output. The reflected form looks bytes up in a table built at compile time; the other exists
 * both as shift arithmetic and as a bit loop, which agree for each byte. The caller's variable
 * carries the running value, so data may be fed in consecutive pieces.
 */
#include "device/Crc16.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/Debug.h"

namespace {

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    // Entry i is the CRC of the single byte i from a zero start: i = 1 goes through 0xA001 and
    // 0xF001 and ends as 0xC0C1.
    uint16_t crc = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();

inline void Crc16Byte(uint16_t& crc, uint8_t b) {
  crc = static_cast<uint16_t>((crc >> 8) ^ kCrc16Table[(crc ^ b) & 0xFF]);
}

constexpr size_t kTraceLineBytes = 260;  // text + CR LF + terminator

}  // namespace

const std::array<uint16_t, 256>& CCrc16::Table() { return kCrc16Table; }

void CCrc16::Update(uint16_t& crc, const void* bytes, size_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i) Crc16Byte(crc, p[i]);
}

void CCrc16::UpdateString(uint16_t& crc, std::string_view text) {
  for (char c : text) Crc16Byte(crc, static_cast<uint8_t>(c));
}

void CCrc16Ccitt::Update(uint16_t& crc, const void* bytes, size_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i) {
    // The byte swap brings the high half down to meet the next data byte, and the shifts then do
    // eight polynomial steps at once. From 0, byte 0x01 gives 0x1001, then 0x1021.
    uint16_t x = static_cast<uint16_t>((crc >> 8) | (crc << 8));
    x ^= p[i];
    x ^= static_cast<uint16_t>((x & 0xFF) >> 4);
    x ^= static_cast<uint16_t>(x << 12);
    x ^= static_cast<uint16_t>((x & 0xFF) << 5);
    crc = x;
  }
}

uint16_t Crc16CcittStep(uint16_t crc, uint8_t byte) {
  for (int bit = 0; bit < 8; ++bit) {
    const bool differ = ((crc >> 15) & 1) != ((byte >> 7) & 1);
    crc = static_cast<uint16_t>((crc << 1) ^ (differ ? 0x1021 : 0));
    byte = static_cast<uint8_t>(byte << 1);
  }
  return crc;
}

uint16_t Crc16CcittBuffer(const void* bytes, size_t count, uint16_t start, bool complement) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint16_t crc = start;
  for (size_t i = 0; i < count; ++i) crc = Crc16CcittStep(crc, p[i]);
  return complement ? static_cast<uint16_t>(~crc) : crc;
}

void DebugTrace(const char* format, ...) {
  // 258 bytes hold at most 257 characters and the terminator.
  char text[kTraceLineBytes - 2];  // room for the text and its terminator; CR LF added below
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string line(text);
  line += "\r\n";
  plat::OutputDebugString(line);
}
