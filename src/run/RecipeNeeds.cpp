#include "run/RecipeNeeds.h"

#include <vector>

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

namespace runstart {

namespace {

struct Need {
  std::string section;
  const char* key;
};

// Every station: the drive's identity and the flash part the runs configure.
std::vector<Need> NeedsOf(int station) {
  std::vector<Need> needs = {
      {"General Info", "WorkingNo"},           {"General Info", "ModelName"},  {"Flash Info", "Flh_Type"},
      {"Flash Info", "Flh_MakeCode"},          {"Flash Info", "Flh_Capacity"}, {"Flash Info", "Flh_Number"},
      {"Flash Info", "Flh_SingleCE_Capacity"}, {"Flash Info", "Flh_ID"},       {"Flash Info", "Flh_MPBinType"},
      {"Device Info", "ISP_MPBINCode"},        {"Device Info", "SSD Size"},    {"Options", "DDRSize"},
  };
  // The burn-in stations write the burn-in firmware their section asks for.
  if (station == kStationRDT || station == kStationReRDT) {
    needs.push_back({"Flash Info", "Flh_RDTBinType"});
    needs.push_back({"Device Info", "ISP_RDTBINCode"});
    needs.push_back({GetStationFolderName(station), "Do_RDT"});
  }
  return needs;
}

bool HasKey(const std::vector<std::string>& keys, const char* key) {
  for (const std::string& k : keys)
    if (k == key) return true;
  return false;
}

}  // namespace

std::string MissingRecipeKeyMessage(int station, const std::string& paramFile) {
  for (const Need& need : NeedsOf(station)) {
    if (!HasKey(plat::GetProfileKeys(need.section, paramFile), need.key))
      return FormatText("Recipe file %s lacks [%s] %s, which station %s needs", plat::ToHostPath(paramFile).c_str(),
                        need.section.c_str(), need.key, GetStationName(station).c_str());
  }
  return {};
}

}  // namespace runstart
