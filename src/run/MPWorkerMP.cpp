// The MP operation of the MP, ReMP and EraseMP stations: one drive from whatever
// code it runs to a finished drive (firmware in flash, bad-block table, serial
// number and info block, preformat), then the checks of what the firmware made
// of it.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "device/StationHelpers.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "run/MPWorker.h"
#include "run/OperationRules.h"

namespace {

// The burner version as the timing-window scan's switch compares it: the
// version text's first and third characters as "%c.%c", a character the text
// lacks ending the text there.
std::string BurnerVersionText(const std::string& version) {
  std::string text;
  if (version.empty()) return text;
  text += version[0];
  text += '.';
  if (version.size() >= 3) text += version[2];
  return text;
}

}  // namespace

bool CMPWorker::DoMP() {
  CMPEngine& e = *m_pEngine;
  const bool polling = ParamInt("Options", "use_polling", 0) == 1;
  BeginOperation();
  e.m_LaterSpecCounter = 0;

  const std::string section = GetStationFolderName(m_TestStation);
  const bool preTest = ParamInt(section.c_str(), "Do_BurnIn_PreTest", 0) == 1;
  const bool keepDeviceInfo = ParamInt("Special", "Keep_Device_Info", 0) == 1;
  const bool checkRdtTable = ParamInt(section.c_str(), "Check_RDT_Table", 0) == 1;
  const uint16_t uiCeMap = UiCeMap();
  if (uiCeMap != 0) ReportLine(FormatText("UI CHCE Map : %X", uiCeMap));

  SetProgress(5);
  LockVolumeForOperation();
  if (TesterMode() && !e.OpenTesterSession(1)) return SessionOpenFailed();
  // The serial number is drawn once the socket is known to hold a drive: an empty
  // socket uses none up.
  if (!DrawSerialForMP()) return false;
  SetProgress(5);
  if (!e.CheckICVer()) return FailWithOwnCode("I_V01", "IC ver error!!");

  uint16_t runCeMap = 0;
  bool runCeMapValid = false;
  bool burnInChecked = false;
  bool preformatFlag = true;
  uint8_t runInfo[64] = {};
  BlockInfoRecord record;

  // The CE map rule: the run's map when it is valid, else the operator's.
  auto applyCeMapRule = [&] {
    if (uiCeMap == 0 && ParamInt("Options", "AutoCapacity_DynamicCE_En", 0) == 0) return;
    bool set;
    if (runCeMap != 0 && runCeMapValid) {
      e.m_CeMap = runCeMap;
      set = e.SetDynamicCEMap(0, true);
    } else {
      set = e.SetDynamicCEMap(uiCeMap, runCeMapValid);
    }
    if (!set) ReportLine("Set CE bitmap fail.");
  };
  auto readUniqueIds = [&] {
    if (!e.m_SystemInfo.interfaceB && !e.m_SystemInfo.interfaceD) return;
    if (!e.ReadAllFlashUniqueID()) ReportLine("Read UID fail");
  };
  auto overrideEraseType = [&](uint8_t& type) {
    const std::string text = TrimText(ParamString(section.c_str(), "EraseType", "", 5));
    if (text.empty() || text == "0") return true;
    bool valid = true;
    const auto parsed = oprules::ParseEraseType(text, valid);
    if (!valid || !parsed) {
      e.SetError(oprules::kBadEraseTypeCode, oprules::BadEraseTypeMessage(text, section));
      return false;
    }
    type = *parsed;
    ReportLine(FormatText("Set Erase Type : %02x", type));
    return true;
  };
  // The timing-window scan, when the settings or the burner's version ask for it,
  // and the drive brought back to the downloaded code afterwards. A drive that
  // still holds firmware in its flash (`flashHoldsFirmware`) restarts on it after
  // the tester's card reset, so it is forced to its boot code again as well.
  auto timingWindowScan = [&](bool flashHoldsFirmware) {
    if (ParamInt("Options", "Skip_Scan_Window_Test", 0) != 0) return true;
    const std::string version = BurnerVersionText(e.m_BurnerCodeVersion);
    if (std::strcmp(version.c_str(), "0.6") < 0 && ParamInt("Options", "Do_Scan_Window_Test", 0) == 0) return true;
    if (!e.Scan_Flash_SDLL()) return false;
    if (TesterMode()) {
      if (!e.ResetTesterAndCard(true, 0, m_DevSlpControl != 0)) {
        e.ReplaceErrorStepLetter('I');
        return false;
      }
      if (flashHoldsFirmware && !e.ForceToBootCode()) return false;
    } else if (!e.ForceToBootCode()) {
      return false;
    }
    return e.ChkRC(0, false, true, "") && e.ISPProgramPRAM(preTest, "");
  };

  for (;;) {
    if (!e.ChkRC(3, false, true, "")) return OperationFailed();
    if (e.m_ROMMode) ReportLine("ROM mode");
    else if (e.m_BootMode) ReportLine("Boot mode");
    if (keepDeviceInfo && !e.m_ROMMode)
      return FailWithOwnCode("S_T20", "Keep_Device_Info must running on Normal Code.");
    if (checkRdtTable) {
      const bool saveLog = ParamInt("Options", "save_RDT_log", 0) == 1;
      if (!e.CheckRDTResult(saveLog, 0, m_pProgress, 0, 0, 1, nullptr, nullptr, 0)) return OperationFailed();
    }

    bool bootedThroughIsp = false;
    if (e.m_BootMode) {
      if (!e.ISPProgramPRAM(preTest, "")) return OperationFailed();
      if (e.ReadRDTInfo(runInfo)) {
        e.m_CeMap = static_cast<uint16_t>(runInfo[19] | runInfo[20] << 8);
        if (e.m_CeMap != 0) {
          runCeMap = e.m_CeMap;
          runCeMapValid = true;
          ReportLine(FormatText("Run Info CHCE Map : %X", runCeMap));
        }
      } else {
        std::memset(runInfo, 0, sizeof runInfo);
        e.m_CeMap = 0;
      }
      if (uiCeMap != 0) {
        if (runCeMap != 0 && runCeMapValid) {
          e.m_CeMap = runCeMap;
          e.SetDynamicCEMap(0, true);
        } else {
          e.SetDynamicCEMap(uiCeMap, runCeMapValid);
        }
      }
      if (!timingWindowScan(false)) return OperationFailed();
      if (ParamInt("Options", "Skip_Check_eFuse", 0) == 0 && !e.CheckEFuseInfo(0, 0, 0, 0)) return OperationFailed();
      bootedThroughIsp = true;
      preformatFlag = false;
    }

    if (!e.CheckFlashConfig(1, 0, runInfo)) return OperationFailed();
    if (e.m_ROMMode && !e.m_bRdtCodeRunning) runCeMapValid = false;
    const uint16_t recordMap = static_cast<uint16_t>(runInfo[19] | runInfo[20] << 8);
    if (recordMap != 0) {
      e.m_CeMap = recordMap;
      runCeMap = recordMap;
      runCeMapValid = true;
    }
    ReportLine(FormatText("Run info CE map=%x", recordMap));
    SetProgress(10);

    if (bootedThroughIsp) {
      if (ParamInt("Options", "Skip_SDR_WriteRead_Test", 0) == 0 && !e.SDRWriteReadTest(m_pProgress, 10, 0))
        return OperationFailed();
      uint8_t eraseType = 0x11;
      if (e.m_SystemInfo.eraseFlag) eraseType = 5;
      if (ParamInt(section.c_str(), "ForceToErase", 0) != 0) eraseType = 9;
      if (!overrideEraseType(eraseType)) return FailWithReport();
      applyCeMapRule();
      readUniqueIds();
      if (!e.EraseAllBlock(eraseType, 1, m_pProgress, 2, polling)) return OperationFailed();
    }
    if (e.m_ROMMode) {
      if (!e.m_bRdtCodeRunning && !e.ReadInfoPage()) return OperationFailed();
      if (checkRdtTable) {
        const bool saveLog = ParamInt("Options", "save_RDT_log", 0) == 1;
        const bool dramOnly = ParamInt("Options", "only_do_DRAM", 0) == 1;
        record.Clear();
        const bool judged = e.CheckRDTResult(saveLog, 0, m_pProgress, 5, dramOnly, 0, runInfo, &record, 1);
        WriteBlockInfoToFile(record);
        if (!judged) return OperationFailed();
        burnInChecked = true;
        runCeMapValid = false;
        if (e.m_CeMap != 0) {
          runCeMap = e.m_CeMap;
          runCeMapValid = true;
          ReportLine(FormatText("Run Info CHCE Map : %X", runCeMap));
        }
      } else if (ParamInt("Options", "Skip_Check_SelfBurnIn_Log", 0) == 1) {
        burnInChecked = true;
      }
      if (!e.ForceToBootCode()) return OperationFailed();
      if (!e.ChkRC(0, false, true, "")) return OperationFailed();
      if (!e.ISPProgramPRAM(preTest, "")) return OperationFailed();
      applyCeMapRule();
      if (!timingWindowScan(true)) return OperationFailed();
      if (ParamInt("Options", "Skip_Check_eFuse", 0) == 0 && !e.CheckEFuseInfo(0, 0, 0, 0)) return OperationFailed();
      if (!e.SDRWriteReadTest(m_pProgress, 10, 0)) return OperationFailed();
      uint8_t eraseType = 0x11;
      if (checkRdtTable || preTest) eraseType = 1;
      if (ParamInt(section.c_str(), "ForceToErase", 0) != 0) eraseType = 9;
      if (!overrideEraseType(eraseType)) return FailWithReport();
      if (eraseType == 9) preformatFlag = false;
      applyCeMapRule();
      readUniqueIds();
      if (!e.EraseAllBlock(eraseType, 1, m_pProgress, 10, polling)) return OperationFailed();
    } else {
      applyCeMapRule();
    }

    SetProgress(45);
    record.Clear();
    const bool scanned = e.ScanBadBlock(1, 0, m_pProgress, 10, 0, &record, 0);
    WriteBlockInfoToFile(record);
    if (!scanned) return OperationFailed();

    {
      std::lock_guard lock(RunLock(kInfoBlockLock));
      if (!e.BuildInfoBlock(false, keepDeviceInfo, runInfo, true)) return OperationFailed();
    }
    if (!e.DoPreFormat(true, m_pProgress, 10, preformatFlag, polling)) return OperationFailed();

    const bool shortRun = ToolSettingInt("Short", 0) == 1;
    if (!e.ISPProgramFlash(false, shortRun, "")) return OperationFailed();
    if (shortRun) {
      if (ParamInt("RD Debug", "TestInFinity", 0) == 0) break;
      continue;
    }

    const bool endless = ParamInt("RD Debug", "TestInFinity", 0) != 0;
    if (endless) {
      if (!e.JumpToBootCode()) return FailWithReport();
      Pause(1000);
    } else if (TesterMode() && !e.ResetTesterAndCard(true, 0, m_DevSlpControl != 0)) {
      e.ReplaceErrorStepLetter('I');
      return OperationFailed();
    }
    if (!e.PollingDeviceStatus(20)) return OperationFailed();
    if (!e.CheckInfo(0)) return OperationFailed();
    SetProgress(85);

    if (!CheckFinishedDrive(record, burnInChecked)) return false;
    if (ParamInt("RD Debug", "TestInFinity", 0) == 0) {
      ReportMpPass(false);
      return true;
    }
    if (m_Stop.IsRequested()) return OperationStopped();
  }
  ReportMpPass(true);
  return true;
}
