/*
 * Lays the pad parameter block for the timing-window scan and evaluates the scan's results.
 * LayPadBlock starts from zeros and writes the pattern table, the engine's choices, the recipe's
 * keys and the byte texts in that order, so a later layer wins. Afterwards CommonWindow narrows
 * the table's entries to one shared window, and SignMagnitude encodes a delay difference.
 */
#include "engine/rules/TimingScan.h"

#include <algorithm>
#include <cctype>

#include "device/ByteOrder.h"

namespace timingscan {
namespace {

// Pattern groups, one per bit k: Z = 00, F = FF, b = 1 << k, c = FF - b.
constexpr const char kGroupA[] = "ZFZFZFcbcbcb";
constexpr const char kGroupB[] = "bFFbZccZbFcZFbZcbFZcFbcZ";
constexpr const char kGroupC[] = "ZbFFbZccZbFcZFbZcbFZcFbc";

// For k = 3, 'b' gives 0x08 and 'c' gives 0xF7.
uint8_t PatternByte(char symbol, int k) {
  const uint8_t b = static_cast<uint8_t>(1u << k);
  switch (symbol) {
    case 'F': return 0xFF;
    case 'b': return b;
    case 'c': return static_cast<uint8_t>(0xFF - b);
    default: return 0x00;
  }
}

// Leading hexadecimal digits of text, at most maxDigits; false without one.
bool ParseHex(const std::string& text, size_t maxDigits, uint32_t& value) {
  // Cleared even when no digit follows, so a caller with a default has to put it back, as
  // LayPadBlock does.
  value = 0;
  size_t n = 0;
  while (n < text.size() && n < maxDigits && std::isxdigit(static_cast<unsigned char>(text[n]))) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[n])));
    value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    ++n;
  }
  return n > 0;
}

}  // namespace

std::array<uint8_t, padblock::kPatternBytes> PatternTable() {
  std::array<uint8_t, padblock::kPatternBytes> t{};
  size_t at = 0;
  // The groups hold 12, 24 and 24 symbols; 60 symbols for 8 bits fill 480 bytes.
  for (const char* group : {kGroupA, kGroupB, kGroupC}) {
    for (int k = 0; k < 8; ++k) {
      for (const char* s = group; *s != '\0'; ++s) t[at++] = PatternByte(*s, k);
    }
  }
  // The last two bytes stay 00 00.
  return t;
}

bool ParseHexByte(const std::string& text, uint8_t& value) {
  uint32_t v = 0;
  if (!ParseHex(text, 2, v)) return false;
  value = static_cast<uint8_t>(v);
  return true;
}

std::array<uint8_t, padblock::kSize> LayPadBlock(const PadRecipe& recipe) {
  std::array<uint8_t, padblock::kSize> b{};
  const auto pattern = PatternTable();
  std::copy(pattern.begin(), pattern.end(), b.begin() + padblock::kPattern);
  b[padblock::kFlashInterface] = static_cast<uint8_t>(recipe.flashInterface);
  b[padblock::kFlashClock] = static_cast<uint8_t>(recipe.flashClock);
  for (int n = 0; n < padblock::kKeyBytes; ++n) {
    if (recipe.keyValues[n] != 0) b[n] = static_cast<uint8_t>(recipe.keyValues[n]);
  }
  uint32_t ldpc = 0x03FF;
  // A text with no hexadecimal digit in front keeps the default.
  if (!recipe.ldpcText.empty() && !ParseHex(recipe.ldpcText, 8, ldpc)) ldpc = 0x03FF;
  byteorder::PutLe16(&b[padblock::kLdpcErrorBit], static_cast<uint16_t>(ldpc));
  for (int n = 0; n < padblock::kOverridable; ++n) {
    uint8_t v = 0;
    // A text can set a byte to 0, which a key value cannot, since 0 there means keep.
    if (!recipe.byteTexts[n].empty() && ParseHexByte(recipe.byteTexts[n], v)) b[n] = v;
  }
  return b;
}

uint32_t SignMagnitude(int difference) {
  if (difference > 0) return static_cast<uint32_t>(difference) & 0x7FFF;
  // -5 becomes 0x8005. Widening before the negation avoids overflow for the smallest int.
  return (static_cast<uint32_t>(-static_cast<int64_t>(difference)) & 0x7FFF) | 0x8000u;
}

Window CommonWindow(const WindowTable& table, int duty, int channel, int banks, int dies, int firstEdge) {
  Window w;
  for (int bank = 0; bank < banks; ++bank) {
    for (int die = 0; die < dies; ++die) {
      // Windows 10..40 and 15..35 share 15..35. Windows that do not overlap leave min above max,
      // so Width() turns negative. The table's SetGeometry must match the bank and die layout used
      // here, because At() derives its index from it.
      w.min = std::max(w.min, table.At(duty, channel, bank, die, firstEdge));
      w.max = std::min(w.max, table.At(duty, channel, bank, die, firstEdge + 1));
    }
  }
  return w;
}

}  // namespace timingscan
