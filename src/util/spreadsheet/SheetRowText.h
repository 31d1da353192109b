// One row of a sheet held as one text: every cell between double quotes, the cells
// joined by the separator. A text file holds exactly these texts, one per line.
#pragma once

#include <string>
#include <vector>

namespace util {

std::string BuildRowText(const std::vector<std::string>& cells, const std::string& separator);

// Splits at every double quote, separator, double quote; the first cell loses its
// opening and the last its closing quote. A text without that pattern splits at the
// bare separator, cells as they stand; a text without either is one cell, with its
// outer quotes removed when it begins and ends with one.
std::vector<std::string> SplitRowText(const std::string& text, const std::string& separator);

}  // namespace util
