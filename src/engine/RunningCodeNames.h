// The running-code names the recipe makes: the custom firmware name, and which
// running names the running-code check takes as a code of the controller.
#pragma once

#include <string>

struct CustomFwName {
  std::string name;
  std::string problem;  // the report line when the name cannot be formed
};

// The custom firmware name of the recipe (CMPEngine::GetCustomFwName without the
// report): "Set Firmware Name" of [Options], else one formed from the name of the
// MP image file (ISP_MPBINCode, else `fileName`) of 16 or 21 characters.
CustomFwName CustomFwNameOfRecipe(bool useSetName, const std::string& fileName);

// The running-code check of a station (no expected name) takes `name` as a code
// the controller runs: boot, burner, firmware or burn-in code, or the recipe's
// custom firmware name (unless the tool settings turn it off, SetCustomFwName 0).
bool RunningCodeNameAccepted(const std::string& name);
