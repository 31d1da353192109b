// Numbers as scenario files and fault rules write them: decimal, or hexadecimal
// when written with "0x" ("010" is ten, never eight; "08" is eight).
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// False for anything but plain digits (or 0x and hexadecimal digits), and for a
// value beyond 64 bits.
bool ParseNumberText(const std::string& text, uint64_t& out);

}  // namespace sim
