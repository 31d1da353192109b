/*
 * Collects the names of the .ini files directly in the scenarios folder, sorts them, since a
 * directory is read in no set order, and joins them into wrapped text.
 */
#include "line/LineScenarios.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/DataFolder.h"

namespace fs = std::filesystem;

namespace line {

std::string ShippedScenarioNames(size_t indent) {
  std::vector<std::string> names;
  const std::string data = plat::DataFolder();
  std::error_code ec;
  if (!data.empty()) {
    for (auto it = fs::directory_iterator(fs::path(data) / "scenarios", ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      if (it->path().extension() == ".ini" && it->is_regular_file(ec)) names.push_back(it->path().stem().string());
    }
  }
  if (names.empty()) return "none found";
  std::sort(names.begin(), names.end());
  std::string text;
  size_t column = indent;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string item = names[i] + (i + 1 < names.size() ? "," : "");
    // The 1 is the joining space. With indent 4 and column 70, "flash-faults," needs 70 + 1 + 13 =
    // 84, so it starts a new line at column 4. An indent of 0 never wraps, and a name too long for
    // a line is not split.
    if (i > 0 && indent > 0 && column + 1 + item.size() > 80) {
      text += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (i > 0) {
      text += ' ';
      ++column;
    }
    text += item;
    column += item.size();
  }
  return text;
}

}  // namespace line
