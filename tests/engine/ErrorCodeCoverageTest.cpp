// Every error code the engine can record prints as its number in the fail report:
// it has a row in the error-code table (or falls back to the row of its 'x' form),
// or it stands on the list below of codes that print as unknown (0xFFF) by design.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "device/ErrorCodeTable.h"

namespace {

namespace fs = std::filesystem;

// Codes the engine records that the table has no row for: they print as 0xFFF.
// The table is the program's own; these codes are not in it.
const std::set<std::string> kUnknownByDesign = {
    "I_C0A",   // PRAM download: seed refused
    "I_C0B",   // PRAM download: CRC check command refused
    "I_C0Ba",  // PRAM download: a section's CRC differs
    "I_F0A",   // flash programming and verify: seed refused
    "I_F0C",   // flash programming: a block refused, or the drive's check after the blocks
    "I_xxx",   // SMART RETURN STATUS not sent
    "I_x96",   // timing-window scan: no window found, or a geometry outside the scan table
    "I_x97",   // the host protected area commands
    "M_Cxx",   // PRAM download: a section length not a whole number of sectors
    "M_F55",   // burn-in special tests would log too much
    "M_S35",   // a serial number the rule may not hand out (this tool's own refusal)
    "P_A12",   // the drive comes up frozen after power-on (session open)
    "P_A13",   // ... locked
    "P_A14",   // ... with its password count expired
    "S_xMA",   // outside SMART array or info block file unreadable
    "S_xMB",   // outside file of the wrong size
    "S_xMC",   // flash clock above 100 MHz without Toggle2
    "S_xMD",   // a setting that does not fit its info block field (this tool's own refusal)
    "T_pxx",   // the tester never switched the SATA power on (session open)
};

// The code literals handed to the recording helpers of the engine's sources, with
// the first place each comes from.
std::map<std::string, std::string> RecordedCodes() {
  std::map<std::string, std::string> codes;
  const std::regex call(R"re((SetError|FailStep|WithLetter|Fail)\(\s*"([^"]+)")re");
  for (const auto& entry : fs::directory_iterator(fs::path(FERRO_SOURCE_DIR) / "src" / "engine")) {
    if (entry.path().extension() != ".cpp") continue;
    // The whole file at once: a call may put its code on the line after the name.
    std::ifstream in(entry.path());
    std::ostringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
      const auto line = 1 + std::count(text.begin(), text.begin() + it->position(), '\n');
      codes.emplace((*it)[2].str(), entry.path().filename().string() + ":" + std::to_string(line));
    }
  }
  return codes;
}

TEST(ErrorCodeCoverageTest, EveryRecordedCodeHasARowOrIsUnknownByDesign) {
  InitErrorCodeTable();
  const std::map<std::string, std::string> codes = RecordedCodes();
  EXPECT_GT(codes.size(), 60u);
  for (const auto& [code, where] : codes) {
    const bool unknown = FormatErrorCode(code) == "0xFFF";
    EXPECT_EQ(unknown, kUnknownByDesign.count(code) == 1)
        << code << " (" << where << ") "
        << (unknown ? "has no row and is not on the list" : "has a row: take it off the list");
  }
  for (const std::string& code : kUnknownByDesign) EXPECT_EQ(codes.count(code), 1u) << code << " is no longer recorded";
  ClearErrorCodeTable();
}

}  // namespace
