/*
 * Checks every character itself before strtoull converts, since strtoull alone would accept signs,
 * leading blanks and trailing text.
 */
#include "sim/NumberText.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace sim {

bool ParseNumberText(const std::string& text, uint64_t& out) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty()) return false;
  for (char c : digits) {
    const auto u = static_cast<unsigned char>(c);
    if (!(hex ? std::isxdigit(u) : std::isdigit(u))) return false;
  }
  // The largest value is also a valid result, so errno tells overflow and must be cleared first.
  errno = 0;
  const unsigned long long v = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  if (errno != 0) return false;
  out = v;
  return true;
}

}  // namespace sim
