#include "run/RdtRecipe.h"

#include <cstdlib>

#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/RecipeKeys.h"

RdtRecipe ReadRdtStationRecipe(const std::string& stationSection) {
  const char* station = stationSection.c_str();
  RdtRecipe r;
  r.section = stationSection;
  r.eraseText = TrimText(ParamString(station, "EraseType", "", 3));
  r.doBurnIn = ParamInt(station, "Do_RDT", 0) == 1;
  r.forceToErase = ParamInt(station, "ForceToErase", 0) != 0;
  r.scanBad = ParamInt(station, "SkipScanBad", 0) == 0;

  r.polling = recipe::Number("Options", "use_polling") == 1;
  r.ceMapAtErase = recipe::Number("Options", "SkipCEMapAtEraseALl") == 0;
  r.autoCapacity = recipe::Number("Options", "AutoCapacity_Enable") != 0;
  r.redo = recipe::Number("RDT", "reDo_RDT") == 1;
  r.singleCeCapacity =
      static_cast<uint32_t>(std::atoi(recipe::Text("Flash Info", "Flh_SingleCE_Capacity", 40).c_str()));

  r.burnInImage = recipe::tool::Number("RDTUseMPBin") != 1;
  r.capacity = TrimText(recipe::tool::Text("Capacity", 40));
  r.shortRun = recipe::tool::Number("Short") == 1;
  return r;
}
