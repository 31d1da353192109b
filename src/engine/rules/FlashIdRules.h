// Flash ID rules of the flash steps: which replies count as an empty flash
// position, the adjustment of two known IDs, the ID text, and the compare of two
// ID texts under the operator's Flash ID mask (14 hexadecimal digits split 8 + 6,
// each half ANDed with the mask's half).
#pragma once

#include <cstdint>
#include <string>

// byte 0 is 0; or bytes 1-3 are 0; or bytes 0, 2, 3 are 0xFF; or bytes 0-2 are equal.
bool IsEmptyFlashId(const uint8_t* id);

// 98 EE/DE 95 32 7A 55 0A -> byte 1 = 0xEE; 98 E7/D7 94 32 76 55 xx -> byte 1 = 0xE7.
// True when the ID is one of these (the adjusted flag).
bool AdjustFlashId(uint8_t* id7);
// The same adjustment as the card information makes it at every position: the E7
// form only with a seventh byte of 0A, 0C or 0D.
bool AdjustPositionFlashId(uint8_t* id7);
// Bytes 1 to 4 are one value repeated: no flash answered at that position.
bool RepeatsOneByte(const uint8_t* id);

// "%02x %02x %02x %02x %02x %02x %02x".
std::string FlashIdText(const uint8_t* id7);

// Compares the two ID texts under `mask`. Blanks are removed from both IDs (and
// from the mask when removeMaskBlanks); characters 0-7 and 8-13 of each are read
// as hexadecimal numbers (leading hexadecimal digits; a part missing from a short
// text reads as 0) and ANDed with the mask's parts. An empty mask makes every
// pair equal.
bool FlashIdsMatchUnderMask(const std::string& expected, const std::string& device, const std::string& mask,
                            bool removeMaskBlanks);
// The same compare, half by half: which of the two masked parts are equal.
struct FlashIdHalves {
  bool first = false;   // characters 0-7
  bool second = false;  // characters 8-13
};
FlashIdHalves CompareFlashIdHalves(const std::string& expected, const std::string& device, const std::string& mask,
                                   bool removeMaskBlanks);
