/*
 * Turns the text codes of failed steps into numbers. The rows are held in constant arrays, one per
 * class, and InitErrorCodeTable numbers them by position into one process-wide map.
 * FormatErrorCode looks a code up there and prints its number. A shared mutex guards the map:
 * readers take it shared, filling and clearing take it exclusively. Until the table is filled, and
 * again after it is cleared, each lookup ends in the missing number.
 */
#include "device/ErrorCodeTable.h"

#include <cstdio>
#include <iterator>
#include <mutex>
#include <shared_mutex>

namespace {

// Ties a class's first number to its rows. The number of codes[i] is base + i, so the order of the
// strings is part of the data.
struct ErrorClass {
  int base;
  const char* const* codes;
  size_t count;
};

// S: base 0x000, 27 rows
constexpr const char* kSRows[] = {
    "S_x01", "S_D02", "S_D03", "S_x04", "S_x05", "S_x06", "S_B07", "S_R08", "S_R09",
    "S_M10", "S_x11", "S_x12", "S_x13", "S_x14", "S_x15", "S_x16", "S_x17", "S_x18",
    "S_x19", "S_x20", "S_x21", "S_x22", "S_x23", "S_K24", "S_x25", "S_x26", "S_x27",
};

// M: base 0x100, 59 rows
constexpr const char* kMRows[] = {
    "M_x01", "M_D02", "M_x03", "M_x04", "M_x05", "M_D06", "M_x07", "M_x08", "M_D09", "M_D10", "M_x11", "M_D12",
    "M_D13", "M_D14", "M_x15", "M_I16", "M_G17", "M_T18", "M_x19", "M_D20", "M_x21", "M_x22", "M_T23", "M_T24",
    "M_T25", "M_x26", "M_x27", "M_x28", "M_T29", "M_x30", "M_A31", "M_T32", "M_x33", "M_x34", "M_T35", "M_x36",
    "M_x37", "M_x38", "M_x39", "M_A40", "M_x41", "M_D42", "M_D43", "M_D44", "M_D45", "M_D46", "M_D47", "M_D48",
    "M_T49", "M_T50", "M_S51", "M_D52", "M_D53", "M_T54", "M_A55", "M_A56", "M_D57", "M_x58", "M_T59",
};

// P: base 0x200, 19 rows
constexpr const char* kPRows[] = {
    "P_x01", "P_x02", "P_B03", "P_B04", "P_B05", "P_x06", "P_x07", "P_x08", "P_x09", "P_x10",
    "P_x11", "P_U12", "P_U13", "P_U14", "P_x15", "P_x16", "P_x17", "P_x18", "P_x19",
};

// F: base 0x300, 50 rows
constexpr const char* kFRows[] = {
    "F_x01", "F_x02", "F_E03", "F_E04", "F_L05", "F_L06", "F_H07", "F_H08", "F_x09", "F_J10", "F_K11", "F_K12", "F_K13",
    "F_x14", "F_x15", "F_x16", "F_K17", "F_K18", "F_K19", "F_x20", "F_R21", "F_R22", "F_R23", "F_M24", "F_M25", "F_x26",
    "F_J27", "F_T28", "F_T29", "F_x30", "F_x31", "F_T32", "F_T33", "F_T34", "F_D35", "F_T36", "F_T37", "F_T38", "F_T39",
    "F_T40", "F_T41", "F_J42", "F_J43", "F_J44", "F_J45", "F_J46", "F_L47", "F_L48", "F_x49", "F_T10",
};

// I: base 0x400, 114 rows
constexpr const char* kIRows[] = {
    "I_x01", "I_x02", "I_G03", "I_x04", "I_x05",  "I_x06",  "I_x07", "I_x08", "I_x09", "I_Q10", "I_x11", "I_x12",
    "I_x13", "I_x14", "I_G15", "I_J16", "I_J17",  "I_x18",  "I_x19", "I_x20", "I_x21", "I_x22", "I_x23", "I_x24",
    "I_x25", "I_x26", "I_x27", "I_F28", "I_F29",  "I_x30",  "I_x31", "I_x32", "I_x33", "I_x34", "I_x35", "I_x36",
    "I_x37", "I_x38", "I_x39", "I_x40", "I_x41",  "I_x42",  "I_T52", "I_V01", "I_x45", "I_x46", "I_x47", "I_x48",
    "I_U49", "I_x50", "I_x51", "I_S52", "I_x53",  "I_x54",  "I_x55", "I_x56", "I_M57", "I_M58", "I_x59", "I_x60",
    "I_x61", "I_x62", "I_x63", "I_x64", "I_x65",  "I_x66",  "I_x67", "I_x68", "I_x69", "I_x70", "I_x71", "I_x72",
    "I_x74", "I_U73", "I_U74", "I_U75", "I_U76",  "I_U77",  "I_x78", "I_x79", "I_x80", "I_x81", "I_x82", "I_x83",
    "I_x84", "I_x85", "I_x86", "I_x87", "I_x88",  "I_x89",  "I_x90", "I_x91", "I_D92", "I_x93", "I_T94", "I_D95",
    "I_A96", "I_T97", "I_T98", "I_x99", "I_T100", "I_x101", "I_xA1", "I_xA2", "I_xA3", "I_xA4", "I_xA5", "I_xA6",
    "I_xA7", "I_xA8", "I_xA9", "I_T53", "I_T54",  "I_H10",
};

// D: base 0x500, 19 rows
constexpr const char* kDRows[] = {
    "D_S01", "D_S02", "D_S03", "D_S04", "D_S05", "D_S06", "D_x07", "D_x08", "D_S09", "D_S10",
    "D_S11", "D_S12", "D_S13", "D_S14", "D_S15", "D_x16", "D_x17", "D_x18", "D_D01",
};

// T: base 0x600, 19 rows
constexpr const char* kTRows[] = {
    "T_01 ", "T_x02", "T_x03", "T_A04", "T_x05", "T_x06", "T_x07", "T_x08", "T_x09", "T_x10",
    "T_x11", "T_x12", "T_x13", "T_x14", "T_x15", "T_x16", "T_x17", "T_x18", "T_x19",
};

// A: base 0x700, 9 rows
constexpr const char* kARows[] = {
    "A_x01", "A_x02", "A_x03", "A_x04", "A_x05", "A_x06", "A_x07", "A_x08", "A_L09",
};

// Z: base 0x800, 1 rows
constexpr const char* kZRows[] = {
    "Z_x01",
};

// UID: base 0x900, 6 rows
constexpr const char* kUidRows[] = {
    "UID_A", "UID_B", "UID_C", "UID_D", "UID_E", "UID_F",
};

// R: base 0xA00, 8 rows
constexpr const char* kRRows[] = {
    "R_x01", "R_x02", "R_x03", "R_x04", "R_x05", "R_x06", "R_x07", "R_x08",
};

// H: base 0xB00, 10 rows
constexpr const char* kHRows[] = {
    "H_x01", "H_x02", "H_x03", "H_x04", "H_x05", "H_x06", "H_x07", "H_x08", "H_x09", "H_x10",
};

// The bases are 0x100 apart, so a class can hold 256 rows before its numbers run into the next
// class.
constexpr ErrorClass kClasses[] = {
    {0x000, kSRows, std::size(kSRows)},     {0x100, kMRows, std::size(kMRows)}, {0x200, kPRows, std::size(kPRows)},
    {0x300, kFRows, std::size(kFRows)},     {0x400, kIRows, std::size(kIRows)}, {0x500, kDRows, std::size(kDRows)},
    {0x600, kTRows, std::size(kTRows)},     {0x700, kARows, std::size(kARows)}, {0x800, kZRows, std::size(kZRows)},
    {0x900, kUidRows, std::size(kUidRows)}, {0xA00, kRRows, std::size(kRRows)}, {0xB00, kHRows, std::size(kHRows)},
};

// The last two rows of class F share one number.
constexpr const char* kFAliasCode = "F_T27";
// Equals the number of F_T10, the last row of kFRows: 0x300 + 49 = 0x331. A row appended to that
// array would get 0x332 and leave this value as it is.
constexpr int kFAliasNumber = 0x331;

// Lies above the highest number in use, 0xB09, so it cannot be mistaken for a row.
constexpr int kMissingNumber = 0xFFF;

// The map may be touched only while its mutex is held.
struct Table {
  std::shared_mutex mutex;
  std::map<std::string, int> rows;
};

Table& TheTable() {
  // Built on first use, which C++ makes thread-safe, so the order in which other globals start up
  // does not matter.
  static Table table;
  return table;
}

}  // namespace

std::map<std::string, int> ErrorCodeTable() {
  Table& t = TheTable();
  std::shared_lock lock(t.mutex);
  // The copy is made while the lock is still held, so the caller can use it freely, but later
  // changes do not show in it.
  return t.rows;
}

void InitErrorCodeTable() {
  Table& t = TheTable();
  std::unique_lock lock(t.mutex);
  for (const ErrorClass& cls : kClasses) {
    // The position counts, not the digits in the text: I_T52 is row 42 and gets 0x400 + 42 =
    // 0x42A. Inserting a row in the middle would renumber those after it. Assigning instead of
    // inserting makes a second fill give the same table.
    for (size_t i = 0; i < cls.count; ++i) { t.rows.insert_or_assign(cls.codes[i], cls.base + static_cast<int>(i)); }
  }
  // Added by hand because two codes cannot share one array position. It brings the 341 array rows
  // to 342.
  t.rows.insert_or_assign(kFAliasCode, kFAliasNumber);
}

void ClearErrorCodeTable() {
  Table& t = TheTable();
  std::unique_lock lock(t.mutex);
  t.rows.clear();
}

std::string FormatErrorCode(std::string code) {
  // The size test comes first so that code[1] exists. "UID_A" has "I" there and is returned as it
  // is, although the table has a row for it.
  if (code.size() < 2 || code[1] != '_') return code;

  int number = kMissingNumber;
  {
    Table& t = TheTable();
    std::shared_lock lock(t.mutex);
    if (auto it = t.rows.find(code); it != t.rows.end()) {
      number = it->second;
    } else if (code.size() >= 3) {
      // Step letter replaced by the generic "x" row of the same step. A code cut
      // short before its step letter ("I_") has no step to fall back to.
      std::string generic = code;
      // I_T06 has no row, so I_x06 answers with 0x405. P_A03 finds neither itself nor P_x03 and
      // stays at 0xFFF.
      generic[2] = 'x';
      if (auto g = t.rows.find(generic); g != t.rows.end()) number = g->second;
    }
  }

  // Large enough for any unsigned value: "0x", eight digits and the terminator take 11 bytes.
  char text[16];
  std::snprintf(text, sizeof text, "0x%03X", static_cast<unsigned>(number));
  return text;
}
