// Error codes and their numbers.
//
// A failing step records a code such as "I_x06" or "P_B03": a class prefix, "_",
// a step letter and two digits. Each class has a base (S 0x000, M 0x100, P 0x200,
// F 0x300, I 0x400, D 0x500, T 0x600, A 0x700, Z 0x800, UID 0x900, R 0xA00,
// H 0xB00); rows are numbered from it in table order. A code without a row of its
// own is looked up again with "x" as step letter; a code that has neither is 0xFFF.
//
// The main page fills the table once before any run and clears it when it goes;
// runs and result pages only read it in between.
#pragma once

#include <map>
#include <string>

// A copy of the process-wide table (code text, compared case-sensitively -> number).
std::map<std::string, int> ErrorCodeTable();

// Fills the table with all 342 rows.
void InitErrorCodeTable();
// Removes every row.
void ClearErrorCodeTable();

// The number text ("0x%03X") of a code. A text whose second character is not "_"
// (not a code, or one of the "UID_" codes) comes back unchanged.
std::string FormatErrorCode(std::string code);
