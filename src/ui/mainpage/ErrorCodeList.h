// Reading of the hand-edited error-code list shown by the Error Code List dialog:
// one row per line read (a read takes at most 254 characters, so a longer line
// gives several rows), three TAB-separated fields Code, Description, Other.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace mainpage {

using ErrorCodeRow = std::array<std::string, 3>;

inline constexpr size_t kErrorListReadChars = 254;

// Field k of a line: empty when the line holds no TAB; trimmed of blanks, tabs,
// CR and LF.
std::string TabField(std::string_view line, int k);

std::vector<ErrorCodeRow> ParseErrorCodeList(std::string_view fileText);

// Reads the file; a missing or unreadable file gives no rows.
std::vector<ErrorCodeRow> ReadErrorCodeList(const std::string& hostPath);

}  // namespace mainpage
