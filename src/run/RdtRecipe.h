// The recipe of the burn-in pre-test (CMPWorker::DoRDT): the parameter-file and
// tool-settings keys it reads, read once before the drive is touched. The
// station's own section ([02_RDT], [09_ReRDT]) gives the station's choices; the
// other parameter-file keys are read through the recipe-key catalogue
// (engine/RecipeKeys.h). [Options] CHCEMap stays read where it is used
// (CMPWorker::UiCeMap, shared with the other operations).
#pragma once

#include <cstdint>
#include <string>

struct RdtRecipe {
  // The station's section.
  std::string section;        // its name, for messages
  std::string eraseText;      // EraseType, trimmed (at most 2 characters); "" or "0": none
  bool doBurnIn = false;      // Do_RDT == 1: the station runs the burn-in itself
  bool forceToErase = false;  // ForceToErase != 0: erase type 9
  bool scanBad = true;        // SkipScanBad == 0

  // [Options], [RDT], [Flash Info].
  bool polling = false;           // use_polling == 1
  bool ceMapAtErase = true;       // SkipCEMapAtEraseALl == 0: the operator's CE map before each erase
  bool autoCapacity = false;      // AutoCapacity_Enable != 0: no capacity check before the burn-in
  bool redo = false;              // [RDT] reDo_RDT == 1: the pass text of a repeated burn-in
  uint32_t singleCeCapacity = 0;  // Flh_SingleCE_Capacity

  // The tool settings (MPToolSetting.ini).
  bool burnInImage = true;  // RDTUseMPBin != 1: the burn-in image, not the MP image, into program RAM
  std::string capacity;     // Capacity, trimmed: the drive's capacity in GB ("" or "default": none)
  bool shortRun = false;    // Short == 1: the burn-in image goes into flash in its short form
};

// The recipe of station `station` (its section: GetStationFolderName).
RdtRecipe ReadRdtStationRecipe(int station);
