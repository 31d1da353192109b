/*
 * Turns the text of scenario values into numbers, flags, bytes and lists, and forms a few small
 * texts. The list readers split first and leave each part to the single-value readers, so a rule
 * changed in ToHex or ToUint reaches them too. There is no shared state. An output may be partly
 * written when the answer is false, so callers use it only after true.
 */
#include "sim/scenario/Values.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "sim/NumberText.h"

namespace sim::scenario {

std::string Trim(const std::string& s) {
  // The carriage return is included so that lines with Windows endings lose it.
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for negative values, which a plain char above 0x7F can
  // have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string At(int line) { return "line " + std::to_string(line) + ": "; }

bool ToUint(const std::string& text, uint64_t& out) { return ParseNumberText(text, out); }

bool ToHex(const std::string& text, uint64_t& out) {
  std::string t = text;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
  // Sixteen digits fill 64 bits exactly, so strtoull cannot overflow below.
  if (t.empty() || t.size() > 16) return false;
  for (char c : t) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  out = std::strtoull(t.c_str(), nullptr, 16);
  return true;
}

bool ToDouble(const std::string& text, double& out) {
  // This filter keeps signs, exponents, "inf" and "nan" from strtod. "1.2.3" passes it but is
  // refused below, as strtod stops at the second dot.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end != nullptr && *end == '\0' && std::isfinite(out);
}

bool ToBool(const std::string& text, bool& out) {
  std::string t = Lower(text);
  if (t == "yes" || t == "true" || t == "1" || t == "on") {
    out = true;
    return true;
  }
  if (t == "no" || t == "false" || t == "0" || t == "off") {
    out = false;
    return true;
  }
  return false;
}

bool ToHexBytes(const std::string& text, size_t least, size_t most, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) {
    uint64_t v = 0;
    // A byte has one or two digits, so "0x1F" is refused; the count is tested before the push, so
    // bytes never exceeds `most`.
    if (byte.size() > 2 || !ToHex(byte, v) || bytes.size() == most) return false;
    bytes.push_back(static_cast<uint8_t>(v));
  }
  return bytes.size() >= least;
}

bool ListItems(const std::string& text, std::vector<std::string>& items) {
  items.clear();
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    item = Trim(item);
    if (item.empty()) return false;
    items.push_back(item);
  }
  return !items.empty();
}

bool SlashNumbers(const std::string& item, uint64_t* values, int n) {
  std::istringstream in(item);
  std::string part;
  int count = 0;
  while (std::getline(in, part, '/')) {
    // The count is tested before the write, which keeps an item with too many parts from running
    // past the caller's n values.
    if (count == n || !ToUint(Trim(part), values[count])) return false;
    ++count;
  }
  return count == n;
}

std::string Expand(const std::string& text, int slot) {
  std::string out = text;
  size_t at = out.find("{slot}");
  if (at != std::string::npos) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", slot);
    // 6 is the length of "{slot}"; only the first one is replaced, so slot 3 gives "03" there.
    out.replace(at, 6, buf);
  }
  return out;
}

void SetSlotDigits(BoardConfig& board, int slot) {
  static const char kHex[] = "0123456789ABCDEF";
  // High digit first: slot 26 is 0x1A and gives '1' and 'A'.
  board.slotDigits[0] = kHex[(slot >> 4) & 0xF];
  board.slotDigits[1] = kHex[slot & 0xF];
}

}  // namespace sim::scenario
