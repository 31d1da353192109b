// The recipe of the MP operation (CMPWorker::DoMP): the parameter-file keys it
// reads, read once before the drive is touched. The station's own section
// ([04_MP], [05_ReMP], [06_EraseMP]) gives the station's choices; every other key
// is read through the recipe-key catalogue (engine/RecipeKeys.h), with its row's
// default.
//
// The tool settings' Short is read with the recipe, once per operation.
//
// Two values stay read where they are used: [Options] CHCEMap (CMPWorker::UiCeMap,
// shared with the other operations) and [RD Debug] TestInFinity, which is read
// again at the end of every round so that an endless run can be ended by
// editing the file.
#pragma once

#include <string>

struct MpRecipe {
  // The station's section.
  std::string section;         // its name, for messages
  bool preTest = false;        // Do_BurnIn_PreTest == 1: the firmware download of a pre-test
  bool checkRdtTable = false;  // Check_RDT_Table == 1: the burn-in result is judged
  bool forceErase = false;     // ForceToErase != 0: erase type 9
  std::string eraseType;       // EraseType, trimmed (at most 4 characters); "" or "0": none

  // [Options], [Special].
  bool polling = false;                 // use_polling == 1
  bool keepDeviceInfo = false;          // [Special] Keep_Device_Info == 1
  bool dynamicCe = false;               // AutoCapacity_DynamicCE_En != 0
  bool skipScanWindow = false;          // Skip_Scan_Window_Test != 0
  bool doScanWindow = false;            // Do_Scan_Window_Test != 0 (with a burner older than 0.6)
  bool checkEFuse = true;               // Skip_Check_eFuse == 0
  bool skipSdrTest = false;             // Skip_SDR_WriteRead_Test != 0 (boot-mode drives)
  bool saveRdtLog = false;              // save_RDT_log == 1
  bool dramOnly = false;                // only_do_DRAM == 1
  bool skipSelfBurnInLogCheck = false;  // Skip_Check_SelfBurnIn_Log == 1

  // The tool settings (MPToolSetting.ini).
  bool shortRun = false;  // Short == 1: the flash is programmed in its short form, the drive not restarted
};

// The recipe of station `station` (its section: GetStationFolderName).
MpRecipe ReadMpRecipe(int station);
