#include "run/RecipeNeeds.h"

#include <cctype>
#include <map>
#include <vector>

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "engine/RecipeKeys.h"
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

}  // namespace

std::string RecipeKeyRefusal(int station, const std::string& paramFile) {
  const std::string shown = plat::ToHostPath(paramFile);
  const std::string name = GetStationName(station);
  const std::vector<const recipe::Key*> rows = RowsInCheckOrder();
  SectionKeys keys(paramFile);
  for (const recipe::Key* row : rows) {
    if ((row->neededBy & recipe::StationBit(station)) == 0) continue;
    const std::string section = recipe::FlowSection(*row, station);
    if (!keys.Has(section, row->key))
      return FormatText("Recipe file %s lacks [%s] %s, which station %s needs", shown.c_str(), section.c_str(),
                        row->key, name.c_str());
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
  return {};
}

}  // namespace runstart
