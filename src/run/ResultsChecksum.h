// The checksum of the run's results file: CRC-16/MODBUS (reflected polynomial
// 0xA001, register 0xFFFF, no final complement) over the characters of every line
// that is neither empty nor begins with "//", taken without its line end and in
// file order. Line ends do not count, so a file with CR LF and the same file with
// LF give the same value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

uint16_t ResultsChecksumOfText(std::string_view text);
// The checksum of the file; nullopt when it cannot be read.
std::optional<uint16_t> ResultsChecksumOfFile(const std::string& path);
