// The two CRC-16 forms of the tool. Neither class holds the running value: the
// caller owns a 16-bit variable and hands it to every call.
//
//   CCrc16       table-driven, LSB first, polynomial 0xA001 (reflected 0x8005).
//                Init + Update + Final is CRC-16/USB; without Final it is
//                CRC-16/MODBUS, the form the results file stores.
//   CCrc16Ccitt  table-free, MSB first, polynomial 0x1021. Init + Update + Final is
//                CRC-16/GENIBUS, the checksum of the bad-block table on the drive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

class CCrc16 {
 public:
  static const std::array<uint16_t, 256>& Table();

  static void Init(uint16_t& crc) { crc = 0xFFFF; }
  static void Update(uint16_t& crc, const void* bytes, size_t count);
  // Every character of the text, taken as its byte value, no terminator.
  static void UpdateString(uint16_t& crc, std::string_view text);
  static void Final(uint16_t& crc) { crc = static_cast<uint16_t>(~crc); }
};

class CCrc16Ccitt {
 public:
  static void Init(uint16_t& crc) { crc = 0xFFFF; }
  static void Update(uint16_t& crc, const void* bytes, size_t count);
  static void Final(uint16_t& crc) { crc = static_cast<uint16_t>(~crc); }
};

// Bitwise form of the CCITT CRC: one byte, MSB first.
uint16_t Crc16CcittStep(uint16_t crc, uint8_t byte);
// Whole buffer from `start`; the result is complemented when `complement` is true
// (start 0xFFFF + complement: CRC-16/GENIBUS; start 0, no complement: CRC-16/XMODEM).
uint16_t Crc16CcittBuffer(const void* bytes, size_t count, uint16_t start, bool complement);

// printf-style line to the debugger output, CR LF appended; the whole line with its
// terminator fits in 260 bytes, a longer text is cut so that the CR LF still fits.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
