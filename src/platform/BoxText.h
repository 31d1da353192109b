// The texts of the drive and of the tool's records are bytes of the status box's
// code page, not UTF-8: the burn-in pass text's degree sign is the Big5 pair A2 58,
// and every other byte above 0x7F stands for the code point of the same value.
// What the window and a terminal show is that text as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// The degree sign as the box's code page holds it (Big5 A2 58).
inline constexpr std::string_view kBoxDegreeSign = "\xA2\x58";

// `bytes` as UTF-8: the degree sign as U+00B0, every other byte as the code point
// of its value.
std::string BoxTextToUtf8(std::string_view bytes);

}  // namespace plat
