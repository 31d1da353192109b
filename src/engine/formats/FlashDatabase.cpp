/*
 * Finds which numbered flash sections an INI file really holds by filtering the file's own section
 * names, rather than counting up to its TotalCount.
 */
#include "engine/formats/FlashDatabase.h"

#include <strings.h>

#include <algorithm>

#include "platform/Profile.h"

namespace {

// n for a section named "Flh_<n>" (case ignored, n written without sign or
// leading zeros), else -1.
int EntryNumber(const std::string& section) {
  constexpr size_t kPrefix = 4;
  // At most nine digits follow the prefix, so n stays below 1,000,000,000 and fits an int.
  if (section.size() <= kPrefix || section.size() > kPrefix + 9) return -1;
  if (strncasecmp(section.c_str(), "Flh_", kPrefix) != 0) return -1;
  int n = 0;
  for (size_t i = kPrefix; i < section.size(); ++i) {
    if (section[i] < '0' || section[i] > '9') return -1;
    n = n * 10 + (section[i] - '0');
  }
  // "Flh_007" gives n = 7, whose text "7" differs from "007", so it is refused.
  return std::to_string(n) == section.substr(kPrefix) ? n : -1;
}

}  // namespace

std::vector<int> FlashDatabaseEntries(const std::string& file, int first) {
  const int count = plat::GetPrivateProfileInt("General Info", "TotalCount", 0, file.c_str());
  std::vector<int> entries;
  for (const std::string& section : plat::GetProfileSectionNames(file)) {
    const int n = EntryNumber(section);
    if (n >= first && n < count) entries.push_back(n);
  }
  std::sort(entries.begin(), entries.end());
  // Needs the sorted order; "Flh_3" and "flh_3" both give 3.
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return entries;
}
