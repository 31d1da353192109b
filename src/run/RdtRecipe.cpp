/*
 * Collects the burn-in pre-test's settings from the station's section, the shared keys and the
 * tool settings into one RdtRecipe returned by value.
 */
#include "run/RdtRecipe.h"

#include <cstdlib>

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "engine/RecipeKeys.h"

RdtRecipe ReadRdtStationRecipe(int station) {
  RdtRecipe r;
  r.section = GetStationFolderName(station);
  r.eraseText = TrimText(recipe::station::Text(station, "EraseType", 3));
  r.doBurnIn = recipe::station::Number(station, "Do_RDT") == 1;
  r.forceToErase = recipe::station::Number(station, "ForceToErase") != 0;
  // A skip key feeding a positive field: only 0 turns the scan on.
  r.scanBad = recipe::station::Number(station, "SkipScanBad") == 0;

  r.polling = recipe::Number("Options", "use_polling") == 1;
  r.ceMapAtErase = recipe::Number("Options", "SkipCEMapAtEraseALl") == 0;
  r.autoCapacity = recipe::Number("Options", "AutoCapacity_Enable") != 0;
  r.redo = recipe::Number("RDT", "reDo_RDT") == 1;
  // Read as text and converted here, so an empty or non-numeric entry gives 0.
  r.singleCeCapacity =
      static_cast<uint32_t>(std::atoi(recipe::Text("Flash Info", "Flh_SingleCE_Capacity", 40).c_str()));

  // Any number but 1 keeps the burn-in image.
  r.burnInImage = recipe::tool::Number("RDTUseMPBin") != 1;
  r.capacity = TrimText(recipe::tool::Text("Capacity", 40));
  r.shortRun = recipe::tool::Number("Short") == 1;
  return r;
}
