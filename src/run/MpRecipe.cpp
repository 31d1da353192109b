/*
 * Gathers the MP operation's settings into one MpRecipe returned by value, turning raw numbers
 * into flags here so that later code need not compare them again.
 */
#include "run/MpRecipe.h"

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "engine/RecipeKeys.h"

MpRecipe ReadMpRecipe(int station) {
  MpRecipe r;
  r.section = GetStationFolderName(station);
  r.preTest = recipe::station::Number(station, "Do_BurnIn_PreTest") == 1;
  r.checkRdtTable = recipe::station::Number(station, "Check_RDT_Table") == 1;
  // The form of each test matters for values other than 0 and 1: a key tested with == 1 takes 2 as
  // off, one tested with != 0 takes it as on.
  r.forceErase = recipe::station::Number(station, "ForceToErase") != 0;
  r.eraseType = TrimText(recipe::station::Text(station, "EraseType", 5));

  r.polling = recipe::Number("Options", "use_polling") == 1;
  r.keepDeviceInfo = recipe::Number("Special", "Keep_Device_Info") == 1;
  r.dynamicCe = recipe::Number("Options", "AutoCapacity_DynamicCE_En") != 0;
  r.skipScanWindow = recipe::Number("Options", "Skip_Scan_Window_Test") != 0;
  r.doScanWindow = recipe::Number("Options", "Do_Scan_Window_Test") != 0;
  // The key says skip and the field says check, so the sense is inverted: 0 gives true.
  r.checkEFuse = recipe::Number("Options", "Skip_Check_eFuse") == 0;
  r.skipSdrTest = recipe::Number("Options", "Skip_SDR_WriteRead_Test") != 0;
  r.saveRdtLog = recipe::Number("Options", "save_RDT_log") == 1;
  r.dramOnly = recipe::Number("Options", "only_do_DRAM") == 1;
  r.skipSelfBurnInLogCheck = recipe::Number("Options", "Skip_Check_SelfBurnIn_Log") == 1;
  r.shortRun = recipe::tool::Number("Short") == 1;
  return r;
}
