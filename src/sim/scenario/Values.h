// How scenario files write their values: trimmed text, decimal or 0x numbers,
// hexadecimal bytes, yes/no words and comma-separated lists. Each reader answers
// false for text it does not take; the caller names the key and the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/TesterBoard.h"

namespace sim::scenario {

std::string Trim(const std::string& s);
std::string Lower(std::string s);
// "line N: ", the start of every error about a key.
std::string At(int line);

// Decimal, or hexadecimal written with "0x" (NumberText.h).
bool ToUint(const std::string& text, uint64_t& out);
// Hexadecimal with or without "0x", at most 16 digits.
bool ToHex(const std::string& text, uint64_t& out);
// Decimal fractions only ("0.5", "2"): no hexadecimal, exponents or blanks.
bool ToDouble(const std::string& text, double& out);
// yes/no, true/false, 1/0, on/off in any case.
bool ToBool(const std::string& text, bool& out);
// Hexadecimal bytes separated by blanks: at least `least`, at most `most`.
bool ToHexBytes(const std::string& text, size_t least, size_t most, std::vector<uint8_t>& bytes);
// Items of a comma-separated list, trimmed; false for an empty item.
bool ListItems(const std::string& text, std::vector<std::string>& items);
// "<a>/<b>/..." of exactly n decimal numbers.
bool SlashNumbers(const std::string& item, uint64_t* values, int n);

// "{slot}" in a text becomes the two-digit slot number.
std::string Expand(const std::string& text, int slot);
// The two characters a board reports for its slot, the number in hexadecimal.
void SetSlotDigits(BoardConfig& board, int slot);

}  // namespace sim::scenario
