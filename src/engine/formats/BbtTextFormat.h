// The BBT.txt text file: a person can read and edit the bad-block table of a drive
// and load it back. Layout (lines end in CR LF):
//
//   14 sections, each a header line and one entry per CE slot and die:
//           CE_%02d/Die_%02d = 0012, 0345, ...; // Count = %d
//   "[RDT Info]" and a RAW entry of the 64 record bytes ("        RAW = 51 58 ...;")
//   "[BBT Parameter]" and its RAW entry
//   "// Done"
//
// Entries are wrapped: ten addresses on a line, continuation lines under the first
// address, the count on a line of its own. The functions here format and parse the
// text; the engine's steps (MPEngineBBTText.cpp) walk the table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bbt {

struct TextSection {
  const char* header;
  uint8_t category;
  uint8_t cause;
};

inline constexpr int kTextSectionCount = 14;
extern const TextSection kTextSections[kTextSectionCount];

inline constexpr const char* kRdtInfoHeader = "[RDT Info]";
inline constexpr const char* kParameterHeader = "[BBT Parameter]";
inline constexpr const char* kDoneLine = "// Done";

// Line widths and continuation indents.
inline constexpr size_t kEntryWidth = 83;
inline constexpr size_t kEntryIndent = 23;
inline constexpr size_t kRawWidth = 62;
inline constexpr size_t kRawIndent = 14;

// Cuts the text at its first ';' into head (with the ';') and tail. A head of at
// most `width` characters is written unchanged; a longer one is broken into a first
// line of `width` characters and pieces of width - indent characters behind `indent`
// blanks, and the tail follows on a line of its own behind `indent` blanks. Every
// line ends in CR LF.
std::string WrapText(std::string_view text, size_t width, size_t indent);

// "        CE_%02d/Die_%02d = a, b, c; // Count = n" (not wrapped).
std::string FormatEntry(int slot, int die, const std::vector<uint16_t>& addresses);
// "        RAW = XX XX ...;" of 64 bytes (not wrapped).
std::string FormatRawEntry(const uint8_t* bytes64);

// The file's lines without their line ends (CR LF, LF or a lone CR at the end).
std::vector<std::string> SplitLines(std::string_view text);

// Splits an entry's text "CE_<slot>/Die_<die> =..." into slot and die (decimal).
// False when the text has not that shape or a number does not parse.
bool ParseEntryHead(std::string_view entry, int& slot, int& die);

// The block addresses between the first '=' and the first ';' of an entry: tokens
// split at blanks and commas, each read as hexadecimal. Tokens that are not a
// 16-bit hexadecimal number are counted in `rejected` and left out. False when the
// entry has no list (no ';', or '=' and ';' closer than four characters).
bool ParseEntryAddresses(std::string_view entry, std::vector<uint16_t>& addresses, std::vector<std::string>& rejected);

// The bytes of a collected RAW entry ("RAW = " and ';' removed, tokens at blanks,
// hexadecimal): the first 64 values into a zeroed record. Tokens that are not a byte
// in hexadecimal are counted in `rejected` and read as 0, keeping the positions.
void ParseRawEntry(std::string_view collected, uint8_t* record64, size_t& rejected);

}  // namespace bbt
