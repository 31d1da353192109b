/*
 * Joins a row's cells into one text and cuts such a text back into cells. Quotes inside a cell are
 * not escaped, so a cell that holds quote, separator, quote comes back as two.
 */
#include "util/spreadsheet/SheetRowText.h"

namespace util {

namespace {

std::vector<std::string> SplitAt(const std::string& text, const std::string& delimiter) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t at = text.find(delimiter); at != std::string::npos; at = text.find(delimiter, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + delimiter.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

std::string BuildRowText(const std::vector<std::string>& cells, const std::string& separator) {
  std::string text;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) text += separator;
    text += '"';
    text += cells[i];
    text += '"';
  }
  return text;
}

std::vector<std::string> SplitRowText(const std::string& text, const std::string& separator) {
  const std::string quoted = "\"" + separator + "\"";
  if (text.find(quoted) != std::string::npos) {
    // With a comma as separator, "a","b" is cut into "a and b", and the edits below take off the
    // two outer quotes left over.
    std::vector<std::string> cells = SplitAt(text, quoted);
    cells.front().erase(0, 1);
    // A text that ends right after the pattern leaves an empty last piece, on which pop_back would
    // be undefined.
    if (!cells.back().empty()) cells.back().pop_back();
    return cells;
  }
  // An empty separator is found at every position, so SplitAt would never advance and never end.
  if (!separator.empty() && text.find(separator) != std::string::npos) return SplitAt(text, separator);
  std::string cell = text;
  if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') cell = cell.substr(1, cell.size() - 2);
  return {cell};
}

}  // namespace util
