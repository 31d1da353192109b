/*
 * Turns the error-code file into table rows: ReadErrorCodeList loads the text, ParseErrorCodeList
 * cuts it into reads, and TabField picks each column.
 */
#include "ui/mainpage/ErrorCodeList.h"

#include "engine/FormatText.h"
#include "platform/Files.h"
#include "ui/mainpage/TextReads.h"

namespace mainpage {

std::string TabField(std::string_view line, int k) {
  if (line.find('\t') == std::string_view::npos || k < 0) return {};
  size_t start = 0;
  for (int t = 0; t < k; ++t) {
    const auto p = line.find('\t', start);
    // Fewer than k TABs give an empty field: in "E1<TAB>Bad", k = 1 starts at offset 3 and gives
    // "Bad", while k = 2 ends here.
    if (p == std::string_view::npos) return {};
    start = p + 1;
  }
  const auto stop = line.find('\t', start);
  return TrimText(
      std::string(line.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start)));
}

std::vector<ErrorCodeRow> ParseErrorCodeList(std::string_view text) {
  std::vector<ErrorCodeRow> rows;
  for (const std::string_view piece : SplitReads(text, kErrorListReadChars))
    rows.push_back({TabField(piece, 0), TabField(piece, 1), TabField(piece, 2)});
  return rows;
}

std::vector<ErrorCodeRow> ReadErrorCodeList(const std::string& hostPath) {
  const auto text = plat::ReadTextFile(hostPath);
  return text ? ParseErrorCodeList(*text) : std::vector<ErrorCodeRow>{};
}

}  // namespace mainpage
