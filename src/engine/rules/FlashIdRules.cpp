/*
 * Classifies, adjusts and compares flash IDs, which arrive either as raw bytes or as text. The
 * byte functions read fixed offsets without a length, so the caller must supply the whole ID. The
 * text compare strips blanks, cuts each ID into 4 bytes and 3 bytes, and masks both sides before
 * comparing. Both public adjustments share one routine and differ only in how strictly they take
 * the seventh byte.
 */
#include "engine/rules/FlashIdRules.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out.push_back(c);
  return out;
}

// Characters [from, from + count) of `text` read as a hexadecimal number; what lies
// past the end of a short text reads as empty.
uint32_t HexPart(const std::string& text, size_t from, size_t count) {
  // This check is needed because substr throws when the start lies past the end of the text.
  if (from >= text.size()) return 0;
  std::string part = text.substr(from, count);
  // Parsing stops at the first character that is not a hexadecimal digit, and a part without
  // digits gives 0.
  return static_cast<uint32_t>(std::strtoul(part.c_str(), nullptr, 16));
}

}  // namespace

bool IsEmptyFlashId(const uint8_t* id) {
  if (id[0] == 0) return true;
  if (id[1] == 0 && id[2] == 0 && id[3] == 0) return true;
  if (id[0] == 0xFF && id[2] == 0xFF && id[3] == 0xFF) return true;
  if (id[0] == id[1] && id[1] == id[2]) return true;
  return false;
}

namespace {

bool AdjustKnownId(uint8_t* id, bool anySeventhByte) {
  // Compares only as many leading bytes as the list holds, so a six-byte pattern leaves the
  // seventh to the separate check.
  auto is = [id](std::initializer_list<uint8_t> bytes) {
    size_t i = 0;
    for (uint8_t b : bytes)
      if (id[i++] != b) return false;
    return true;
  };
  if (is({0x98, 0xEE, 0x95, 0x32, 0x7A, 0x55, 0x0A}) || is({0x98, 0xDE, 0x95, 0x32, 0x7A, 0x55, 0x0A})) {
    // The result is true even when byte 1 already had this value; it tells that the ID is a known
    // one, not that a byte changed.
    id[1] = 0xEE;
    return true;
  }
  const bool seventhByteFits = anySeventhByte || id[6] == 0x0A || id[6] == 0x0C || id[6] == 0x0D;
  if ((is({0x98, 0xE7, 0x94, 0x32, 0x76, 0x55}) || is({0x98, 0xD7, 0x94, 0x32, 0x76, 0x55})) && seventhByteFits) {
    id[1] = 0xE7;
    return true;
  }
  return false;
}

}  // namespace

bool AdjustFlashId(uint8_t* id) { return AdjustKnownId(id, true); }

bool AdjustPositionFlashId(uint8_t* id) { return AdjustKnownId(id, false); }

bool RepeatsOneByte(const uint8_t* id) { return id[1] == id[2] && id[2] == id[3] && id[3] == id[4]; }

std::string FlashIdText(const uint8_t* id) {
  char text[32];
  std::snprintf(text, sizeof text, "%02x %02x %02x %02x %02x %02x %02x", id[0], id[1], id[2], id[3], id[4], id[5],
                id[6]);
  return text;
}

FlashIdHalves CompareFlashIdHalves(const std::string& expected, const std::string& device, const std::string& mask,
                                   bool removeMaskBlanks) {
  const std::string a = WithoutBlanks(expected);
  const std::string b = WithoutBlanks(device);
  const std::string m = removeMaskBlanks ? WithoutBlanks(mask) : mask;
  // The mask FFFF0000000000 gives FFFF0000 and 0, so only the first two ID bytes count. A mask
  // whose blanks are kept is read up to the first blank after a digit: "FF FF FF" gives FF.
  const uint32_t mask1 = HexPart(m, 0, 8), mask2 = HexPart(m, 8, 6);
  // Compared as the "%.8x" / "%.6x" texts of the masked parts, which equal exactly
  // when the numbers do.
  return {(HexPart(a, 0, 8) & mask1) == (HexPart(b, 0, 8) & mask1),
          (HexPart(a, 8, 6) & mask2) == (HexPart(b, 8, 6) & mask2)};
}

bool FlashIdsMatchUnderMask(const std::string& expected, const std::string& device, const std::string& mask,
                            bool removeMaskBlanks) {
  const FlashIdHalves h = CompareFlashIdHalves(expected, device, mask, removeMaskBlanks);
  return h.first && h.second;
}
