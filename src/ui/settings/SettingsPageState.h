// The data side of the "Set Param" page: every value its controls show and every
// member its handlers keep, in one struct. The window binds its controls to these
// fields and calls the operations of this folder (RecipeReader.h, RecipeSave.h,
// FirmwareImageChecks.h, FlashList.h), which read and change them. Nothing here
// knows about widgets.
//
// List selections are entry indices (-1: none). Texts of edit boxes are kept as
// typed; the operations parse them where the page does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/StationHelpers.h"
#include "ui/settings/FlashTables.h"
#include "ui/settings/SettingsLists.h"

namespace settings {

// One row of the "Flash" list; row 0 is always "Unknown" with an all-zero record.
struct FlashRow {
  FlashRecord record;
  std::string label;
};

// The serial-number rule of the page ("Start Serial Num" and the SN Setting dialog).
struct SerialRule {
  std::string start;  // empty: the page holds no start number
  std::string end;
  std::string mask;
  int length = 20;
  bool addDate = false;
  int dateType = 0;
  int datePos = 1;
};

struct SettingsPageState {
  // The page.
  int station = kStationRDT;          // "Test Station", 0 to 8
  std::string paramPath;              // "Path:" (the file the saves write)
  bool editMode = false;              // unlocked by "Edit"
  bool saved = false;                 // saved since unlocked
  bool commandsEnabled = false;       // "Save", "Save as" and "Create Ini"
  bool openConfigFile = true;         // "Open Config File"
  std::vector<std::string> messages;  // the message list, oldest first
  std::string moduleFolder;           // program folder (host form): where the flash database is looked for

  // Standard settings.
  std::string workingOrder = "00000000";
  std::string modelName = "SATA SSD";  // at most 40 characters
  SerialRule serial;
  bool useSameSerialNum = false;                    // "Use Same Serial Num"
  int controller = 0;                               // "Controller Type": 0 the QX7310
  bool controllerSelected = false;                  // the QX7310 entry was chosen
  int controllerKind = 0;                           // 11 while the QX7310 is chosen
  FwVersionSelection mpFwVersion{10, 22, 0, 0, 0};  // "A", "M", "0", "0", "0"
  FwVersionSelection burnInFwVersion{10, 22, 0, 0, 0};
  bool needVeloxMLC = false;            // every MP image must be a VeloxMLC firmware
  std::string fwName;                   // "F/W Name", at most 8 characters
  int deviceType = 0;                   // "Device Type", 0 to 10
  int sataSpeed = -1;                   // "SATA Speed" entry, 0 to 2 (written as 1 to 3)
  bool sataSpeedEditable = false;       // the check box beside "SATA Speed"
  std::string totalCapacity = "128GB";  // "SSD Total Capacity(Physical)"
  std::string ddrSize = "32";           // "DDR Size" (MB)
  bool setSsdSize = false;              // "Set SSD Size"
  std::string ssdSize = "0";            // its box (GB)
  bool usePartialSize = false;
  bool devslp = false;  // "DEVSLP Control" / "DEVSLP Enable"
  bool industrialSpec = false;
  bool putThermalSensor = false;
  bool onlyDoIsp = false;  // "Only upgrade IC firmware"
  bool forceToErase = false;
  bool checkBurnInMark = false;       // "Check BurnIn Mark" (QC)
  bool burnInPreTest = false;         // the burn-in pre-test: "Do Self_BurnIn PreTest" (RDT, ReRDT);
                                      // in the MP stations set by "Check Self_BurnIn Table"
  bool checkSelfBurnInTable = false;  // "Check Self_BurnIn Table"
  bool checkKeepRdtResult = false;    // "Check && Keep RDT result"
  bool disableSmartC4 = false;
  bool disableSmartC7 = false;
  bool disableSmartC2 = false;
  bool resetSmartAfterMp = false;  // "Reset Smart after MP"
  bool skipSdr = false;            // "Skip SDR"
  bool enableSsc = false;          // "Enable SATA SSC"
  bool scanBarCode = false;
  bool scanWwn = false;
  bool useFlashClk200 = false;  // "Use Flash_Clk 200MHz"

  // Lists of the other settings.
  int boardType = 0;         // "Board Type" (a stored value up to 15 is kept)
  int flashInterface = 0;    // "Flash Interface"
  int maxBadPercent = 0;     // "Max Bad Block Percent"
  int rdtMaxBadPercent = 0;  // "RDT Max Bad Block Percent"
  int rdtEraseFailPercent = 0;
  int rdtProgramFailPercent = 0;
  int rdtReadFailPercent = 0;
  int fixedTemperature = 0;  // -1: the shown text is not in the list ("ff")
  int eccThreshold = 0;
  int slcEccThreshold = 0;
  int maxCapacity = kNoCapacityLimitIndex;
  int minCapacity = kNoCapacityLimitIndex;

  // Burn-in cycles.
  bool testingCycle = true;
  std::string loop = "1";
  bool slcTestingCycle = false;
  std::string slcLoop = "2";

  // "CH/CE Map": bit n CE n of channel 0, bit 8 + n CE n of channel 1.
  bool ceMapEnable = false;
  uint16_t ceMap = 0;

  // Firmware images.
  std::string mpBinPath;      // "MP BIN"
  std::string burnInBinPath;  // "BurnIn FW BIN"
  uint32_t pramCodeSize = 0;  // of the last image checked
  uint32_t normalCodeSize = 0;

  // The flash list and the flash values of the page.
  std::vector<FlashRow> flashRows;  // row 0 "Unknown"
  int flashRow = 0;                 // selected row, -1 none
  std::string flashType;
  std::string flashMaker;
  uint32_t flashCapacity = 0;  // MB
  uint32_t flashNumber = 0;    // packages
  std::string flashId;
  int channelCount = 0;   // found by flash detection
  uint32_t dramSize = 0;  // MB, found by flash detection

  // The page as the working file last loaded it (without its own copy): a save
  // writes only the keys whose values the engineer changed since.
  std::shared_ptr<const SettingsPageState> asLoaded;
};

// The station section of param.ini: GetStationFolderName of the station.
std::string StationSection(const SettingsPageState& state);

// Appends a line to the message list.
void AddMessageLine(SettingsPageState& state, const std::string& text);
void ClearMessageList(SettingsPageState& state);

// The tool folder with its trailing "\" (g_strToolFolder; ".\" while it is unset)
// and the parameter file the page shows in "Path:" by default.
std::string ToolFolder();
std::string DefaultParamPath();

// The start of the page: the values it opens with, "Path:" from IniFilePath of
// MPToolSetting.ini (else the default), "Open Config File" from OpenIniFile, and the
// flash list filled.
void InitialiseSettingsPage(SettingsPageState& state);

}  // namespace settings
