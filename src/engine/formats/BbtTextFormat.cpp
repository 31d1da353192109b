/*
 * Turns bad-block addresses and 64-byte records into text, and reads such text back into numbers.
 * Writing formats an entry as one long line, which WrapText then breaks at fixed widths; reading
 * expects each entry as a single string again, its head and its address list being parsed by
 * separate calls. The functions keep no state between calls. A bad token in a list or record is
 * reported to the caller while the rest is still read.
 */
#include "engine/formats/BbtTextFormat.h"

#include <cstring>

#include "engine/FormatText.h"
#include "engine/formats/BbtRecords.h"

namespace bbt {

// Pairs each header with the category and cause bits of its marks; cause 0 goes with the headers
// that name no cause. RDT has no raid section, which makes 5 + 5 + 4 = 14 rows. A missing row
// would still compile and leave a null header at the end.
const TextSection kTextSections[kTextSectionCount] = {
    {"[Early Bad]", kMarkEarly, 0},
    {"[Early Bad | Read Fail]", kMarkEarly, kCauseRead},
    {"[Early Bad | Program Fail]", kMarkEarly, kCauseProgram},
    {"[Early Bad | Erase Fail]", kMarkEarly, kCauseErase},
    {"[Early Bad | Raid Bad]", kMarkEarly, kCauseRaid},
    {"[Later Bad]", kMarkLater, 0},
    {"[Later Bad | Read Fail]", kMarkLater, kCauseRead},
    {"[Later Bad | Program Fail]", kMarkLater, kCauseProgram},
    {"[Later Bad | Erase Fail]", kMarkLater, kCauseErase},
    {"[Later Bad | Raid Bad]", kMarkLater, kCauseRaid},
    {"[RDT Bad]", kMarkRdt, 0},
    {"[RDT Bad | Read Fail]", kMarkRdt, kCauseRead},
    {"[RDT Bad | Program Fail]", kMarkRdt, kCauseProgram},
    {"[RDT Bad | Erase Fail]", kMarkRdt, kCauseErase},
};

std::string WrapText(std::string_view text, size_t width, size_t indent) {
  const size_t semicolon = text.find(';');
  const std::string_view head = semicolon == std::string_view::npos ? text : text.substr(0, semicolon + 1);
  const std::string_view tail = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
  std::string out;
  // With two-digit slot and die numbers, ten addresses give 23 + 58 + 1 = 82 characters, which
  // fits the entry width of 83, so the count stays on the same line. Eleven give 88 and are
  // wrapped.
  if (head.size() <= width) {
    out.append(text);
    out.append("\r\n");
    return out;
  }
  const size_t piece = width > indent ? width - indent : 1;
  const std::string blanks(indent, ' ');
  out.append(head.substr(0, width));
  out.append("\r\n");
  for (size_t at = width; at < head.size(); at += piece) {
    out.append(blanks);
    out.append(head.substr(at, piece));
    out.append("\r\n");
  }
  out.append(blanks);
  out.append(tail);
  out.append("\r\n");
  return out;
}

std::string FormatEntry(int slot, int die, const std::vector<uint16_t>& addresses) {
  std::string list;
  list.reserve(addresses.size() * 6);
  for (size_t i = 0; i < addresses.size(); ++i) { list += FormatText(i == 0 ? "%04x" : ", %04x", addresses[i]); }
  return FormatText("        CE_%02d/Die_%02d = %s; // Count = %d", slot, die, list.c_str(),
                    static_cast<int>(addresses.size()));
}

std::string FormatRawEntry(const uint8_t* bytes64) {
  std::string bytes;
  for (size_t i = 0; i < kRecordSize; ++i) bytes += FormatText(" %02X", bytes64[i]);
  return "        RAW =" + bytes + ";";
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A line end at the very end of the text adds no empty line: "a\r\nb\r\n" gives two lines. Empty
  // lines in between are kept, and empty text gives none.
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

namespace {

std::string RemoveAll(std::string text, std::string_view what) {
  // The search resumes at the place of the erasure, so repeats that follow directly are removed
  // too: "CE_CE_3" becomes "3".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) { text.erase(at, what.size()); }
  return text;
}

// A decimal number of at most nine digits, nothing else.
bool ParseSmallDecimal(const std::string& text, int& value) {
  // Nine digits reach at most 999,999,999, which fits an int, so the sum below cannot overflow.
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

bool HexDigit(char c, unsigned& v) {
  if (c >= '0' && c <= '9') v = static_cast<unsigned>(c - '0');
  else if (c >= 'a' && c <= 'f') v = static_cast<unsigned>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F') v = static_cast<unsigned>(c - 'A' + 10);
  else return false;
  return true;
}

// A hexadecimal number (optional 0x) no larger than `max`.
bool ParseHexToken(std::string_view token, uint32_t max, uint32_t& value) {
  if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) token.remove_prefix(2);
  if (token.empty()) return false;
  uint64_t v = 0;
  for (char c : token) {
    unsigned d = 0;
    if (!HexDigit(c, d)) return false;
    v = v * 16 + d;
    // Testing after each digit keeps v at or below a 32-bit limit before the next multiplication,
    // so a token of any length cannot overflow the 64-bit value.
    if (v > max) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

// Calls f for each nonempty run between separators; ", " therefore splits once and yields no empty
// token. The tokens are views into text and live no longer than it does.
template <typename F>
void ForEachToken(std::string_view text, std::string_view separators, F f) {
  size_t at = 0;
  while (at < text.size()) {
    size_t start = text.find_first_not_of(separators, at);
    if (start == std::string_view::npos) break;
    size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    f(text.substr(start, end - start));
    at = end;
  }
}

}  // namespace

bool ParseEntryHead(std::string_view entry, int& slot, int& die) {
  size_t slash = entry.find('/');
  if (slash == std::string_view::npos || slash == 0) return false;
  size_t eq = entry.find('=', slash + 1);
  if (eq == std::string_view::npos || eq == slash + 1) return false;
  // Something must follow the '='.
  if (entry.find_first_not_of(" \t", eq + 1) == std::string_view::npos) return false;
  std::string slotText = TrimText(RemoveAll(std::string(entry.substr(0, slash)), "CE_"));
  std::string dieText = TrimText(RemoveAll(std::string(entry.substr(slash + 1, eq - slash - 1)), "Die_"));
  // The range of the numbers is left to the caller. When only the die fails to parse, slot has
  // already been set, so use neither value after false.
  return ParseSmallDecimal(slotText, slot) && ParseSmallDecimal(dieText, die);
}

bool ParseEntryAddresses(std::string_view entry, std::vector<uint16_t>& addresses, std::vector<std::string>& rejected) {
  size_t eq = entry.find('=');
  size_t semicolon = entry.find(';');
  // An entry formatted from no addresses reads "= ;", a distance of 2, and so returns false
  // although its head parses. "= 12;" is the shortest form with one blank that passes.
  if (eq == std::string_view::npos || semicolon == std::string_view::npos || semicolon < eq || semicolon - eq < 4) {
    return false;
  }
  std::string_view list = entry.substr(eq + 1, semicolon - eq - 1);
  ForEachToken(list, " \t,", [&](std::string_view token) {
    uint32_t v = 0;
    if (ParseHexToken(token, 0xFFFF, v)) {
      addresses.push_back(static_cast<uint16_t>(v));
    } else {
      rejected.emplace_back(token.substr(0, 32));
    }
  });
  return true;
}

void ParseRawEntry(std::string_view collected, uint8_t* record64, size_t& rejected) {
  std::string text = RemoveAll(RemoveAll(std::string(collected), "RAW = "), ";");
  std::memset(record64, 0, kRecordSize);
  size_t n = 0;
  ForEachToken(text, " \t", [&](std::string_view token) {
    // Values past the 64th are dropped without counting as rejected.
    if (n >= kRecordSize) return;
    uint32_t v = 0;
    if (!ParseHexToken(token, 0xFF, v)) {
      ++rejected;
      v = 0;
    }
    record64[n++] = static_cast<uint8_t>(v);
  });
}

}  // namespace bbt
