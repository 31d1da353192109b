#include "run/RecipeNeeds.h"

#include <cctype>
#include <map>
#include <optional>
#include <vector>

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "engine/RecipeKeys.h"
#include "engine/RecipePageKeys.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

namespace runstart {

namespace {

// Keys are found as the profile reads find them: case ignored.
bool SameKey(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && b[i] == '\0';
}

// The keys of each section the check looks at, read once.
class SectionKeys {
 public:
  explicit SectionKeys(const std::string& file) : file_(file) {}
  bool Has(const std::string& section, const char* key) {
    auto it = keys_.find(section);
    if (it == keys_.end()) it = keys_.emplace(section, plat::GetProfileKeys(section, file_)).first;
    for (const std::string& k : it->second)
      if (SameKey(k, key)) return true;
    return false;
  }

 private:
  const std::string& file_;
  std::map<std::string, std::vector<std::string>> keys_;
};

// The shared sections' rows first, then the station's own: a file cut in a
// shared section is named by the first key it lost there.
std::vector<const recipe::Key*> RowsInCheckOrder() {
  std::vector<const recipe::Key*> rows;
  for (const bool stationRows : {false, true})
    for (const recipe::Key& row : recipe::Catalogue())
      if ((row.stationSections != 0) == stationRows) rows.push_back(&row);
  return rows;
}

// The conditions under which `station` needs `row`'s key in this file: "" when it
// needs it always, " with [<section>] <key>=<value>[ and ...]" while the keys its
// need hangs on hold their values; nullopt when it does not need it here.
std::optional<std::string> NeedOf(const recipe::Key& row, int station, SectionKeys& keys,
                                  const std::string& paramFile) {
  if ((row.neededBy & recipe::StationBit(station)) != 0) return std::string();
  if ((row.neededWhenBy & recipe::StationBit(station)) == 0) return std::nullopt;
  std::string with;
  for (const recipe::Condition& condition : row.when) {
    if (condition.key[0] == '\0') continue;
    const recipe::Key* when = recipe::WhenRow(row, condition);
    if (when == nullptr) return std::nullopt;
    const std::string section = recipe::FlowSection(*when, station);
    const std::string value = keys.Has(section, when->key)
                                  ? TrimText(plat::GetProfileString(section, when->key, "", paramFile))
                                  : std::string(when->defaultValue);
    if (!recipe::WhenHolds(row, condition, value)) return std::nullopt;
    with += FormatText("%s [%s] %s=%s", with.empty() ? " with" : " and", section.c_str(), when->key, value.c_str());
  }
  if (with.empty()) return std::nullopt;
  return with;
}

// The files a station's flows read by a name a key holds, where every drive fails
// without them: the copy-compare pattern of the MP stations' data path (read from
// the tool folder while the write-read burn-in is off).
struct NamedFile {
  const char* section;
  const char* key;
  uint16_t stations;
  recipe::Condition when;
};
constexpr NamedFile kNamedFiles[] = {
    {"RD Debug", "WR Pattern File", recipe::page::detail::kMpStations, {"Enable", "0"}},
};

std::string NamedFileRefusal(int station, const std::string& paramFile, SectionKeys& keys) {
  for (const NamedFile& named : kNamedFiles) {
    if ((named.stations & recipe::StationBit(station)) == 0) continue;
    const recipe::Key* row = recipe::Find(named.section, named.key);
    const recipe::Key* when = row != nullptr ? recipe::WhenRow(*row, named.when) : nullptr;
    if (when == nullptr) continue;
    const std::string whenSection = recipe::FlowSection(*when, station);
    const std::string whenValue = keys.Has(whenSection, when->key)
                                      ? TrimText(plat::GetProfileString(whenSection, when->key, "", paramFile))
                                      : std::string(when->defaultValue);
    if (!recipe::WhenHolds(*row, named.when, whenValue)) continue;
    const std::string name = TrimText(plat::GetProfileString(named.section, named.key, "", paramFile));
    if (name.empty()) continue;
    const std::string path = ".\\" + name;
    if (plat::FileExists(path) && plat::FileSize(path) > 0) continue;
    return FormatText("Recipe file %s names [%s] %s=%s, which station %s reads: %s is missing or empty",
                      plat::ToHostPath(paramFile).c_str(), named.section, named.key, name.c_str(),
                      GetStationName(station).c_str(), plat::ToHostPath(path).c_str());
  }
  return {};
}

}  // namespace

std::string RecipeKeyRefusal(int station, const std::string& paramFile) {
  const std::string shown = plat::ToHostPath(paramFile);
  const std::string name = GetStationName(station);
  const std::vector<const recipe::Key*> rows = RowsInCheckOrder();
  SectionKeys keys(paramFile);
  for (const recipe::Key* row : rows) {
    const std::optional<std::string> need = NeedOf(*row, station, keys, paramFile);
    if (!need) continue;
    const std::string section = recipe::FlowSection(*row, station);
    if (!keys.Has(section, row->key))
      return FormatText("Recipe file %s lacks [%s] %s, which station %s needs%s", shown.c_str(), section.c_str(),
                        row->key, name.c_str(), need->c_str());
  }
  for (const recipe::Key* row : rows) {
    const std::string section = recipe::FlowSection(*row, station);
    if (section.empty() || !keys.Has(section, row->key)) continue;
    const std::string value = TrimText(plat::GetProfileString(section, row->key, "", paramFile));
    if (!recipe::TakesValue(*row, value))
      return FormatText("Recipe file %s holds [%s] %s=%s, which station %s cannot run with: the key takes %s",
                        shown.c_str(), section.c_str(), row->key, value.c_str(), name.c_str(),
                        recipe::ValuesText(*row).c_str());
  }
  return NamedFileRefusal(station, paramFile, keys);
}

}  // namespace runstart
