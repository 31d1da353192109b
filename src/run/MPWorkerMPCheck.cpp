// The MP operation's serial number, the checks of the finished drive (sensors,
// data path, second bad-block scan, eFuses, SMART, capacity, identity and
// standby), the good-card mark written once they all passed, and its pass report.
#include <cstring>
#include <mutex>

#include "device/DriveCommand.h"
#include "device/DriveHelpers.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "run/MPWorker.h"
#include "run/OperationRules.h"
#include "run/SerialDrawOrder.h"

bool CMPWorker::DrawSerialForMP() {
  CMPEngine& e = *m_pEngine;
  CSerialDrawTurn turn(m_pSerialOrder, m_SlotNo);
  std::lock_guard lock(RunLock(kInfoBlockLock));
  if (recipe::tool::Number("KeepSN") != 0) {
    uint8_t reply[512] = {};
    if (!e.ChkRC(3, false, true, "", reply)) return OperationFailed();
    if (reply[0] != 0) {
      // The drive's own serial comes from IDENTIFY: in tester mode the running-code
      // check hands back the controller's name reply, which holds no serial.
      uint8_t identify[512] = {};
      if (e.OverBridge()) std::memcpy(identify, reply, sizeof identify);
      else if (!e.ReadIdentifyPage(identify, true)) return OperationFailed();
      ReportLine("Keep SN is Enable");
      e.KeepSerialNumber(oprules::IdentifySerial(identify));
      ReportLine(FormatText("Serial Number write to infoblock: %s", e.Drive().serialNumber.c_str()));
      return true;
    }
  }
  if (!e.BuildInfoBlock(true, false, nullptr, false)) return OperationFailed();
  return true;
}

// The data path of the finished drive: copy-compare, or the write-read burn-in the
// settings ask for. On a failure with write-read current statistics on, the
// highest current is kept for the results file.
bool CMPWorker::RunDataPathTest(int share, bool pio) {
  CMPEngine& e = *m_pEngine;
  bool capacityForm = false;
  bool ok = true;
  if (recipe::Number("Write_Read BurnIn", "Enable") == 0) {
    ok = pio ? e.CopyCompareTestPIO(m_pProgress, share) : e.CopyCompareTestDMA(m_pProgress, share);
  } else {
    const int loops = recipe::Number("Write_Read BurnIn", "Loop");
    if (recipe::Number("Write_Read BurnIn", "SetPercent") == 1) {
      const float percent = std::strtof(recipe::Text("Write_Read BurnIn", "Percent", 20).c_str(), nullptr);
      ok = e.WriteReadBurnInTest(m_pProgress, share, percent, 0, loops);
    } else if (recipe::Number("Write_Read BurnIn", "SetCapacity") == 1) {
      const float capacity = std::strtof(recipe::Text("Write_Read BurnIn", "Capacity", 20).c_str(), nullptr);
      capacityForm = true;
      ok = e.WriteReadBurnInTest(m_pProgress, share, capacity, 1, loops);
    }
  }
  if (ok) return true;
  // The MP operation reads the current of the capacity form in tester mode only;
  // QC reads it in both modes.
  const bool readCurrent = !(capacityForm && !pio && !TesterMode());
  if (readCurrent) e.KeepWriteReadCurrent();
  return OperationFailed();
}

bool CMPWorker::CheckFinishedDrive(BlockInfoRecord& record, bool burnInChecked) {
  CMPEngine& e = *m_pEngine;
  if (recipe::Number("Options", "Put_Thermal_Sensor") == 1 && !e.CheckThermalSensor()) return OperationFailed();
  if (recipe::Number("Options", "DEVSLP_Enable") == 1 && !e.CheckDEVSLP()) return OperationFailed();
  if (!RunDataPathTest(5, false)) return false;

  SetProgress(90);
  record.Clear();
  const bool scanned = e.ScanBadBlock(0, 0, m_pProgress, 5, 0, &record, 0);
  WriteBlockInfoToFile(record);
  if (!scanned) return OperationFailed();

  if (recipe::Number("Options", "Cut_eFuse") == 1) {
    const bool uart = recipe::Number("Options", "Cut_UART") > 0;
    const bool jtag = recipe::Number("Options", "Cut_JTAG") > 0;
    if (!e.CutEFuse(uart, jtag, false)) return OperationFailed();
    if (TesterMode() && !e.ResetTesterAndCard(true, 0, m_DevSlpControl != 0)) {
      e.ReplaceErrorStepLetter('I');
      return OperationFailed();
    }
    Pause(300);
    if (!e.PollingDeviceStatus(5)) return OperationFailed();
    if (!e.CheckEFuseInfo(1, 0, uart, jtag)) return OperationFailed();
  }

  if (!e.CheckSmartReturnStatus()) return OperationFailed();
  if (recipe::Number("Options", "AfterMpDoResetSMART") != 0 && !e.DoResetSmart()) return OperationFailed();
  if (!CheckCapacityAndIdentity()) return false;
  // The good-card mark goes on after the last check: a drive that failed any of
  // them never carries the mark QC asks for.
  if (!e.WriteInfoBlock(burnInChecked ? 3 : 1)) return OperationFailed();
  return true;
}

bool CMPWorker::CheckCapacityAndIdentity() {
  CMPEngine& e = *m_pEngine;
  DiskGeometryExRecord geometry{};
  uint64_t driveBytes = 0;
  if (GetDriveGeometryEx(e.DevicePath(), &geometry) != 0) driveBytes = static_cast<uint64_t>(geometry.DiskSize);

  oprules::MpCapacityInputs in;
  in.driveBytes = driveBytes;
  in.setSsdSize = recipe::Text("Options", "SetSSDSize", 20);
  in.usePartialSize = recipe::Number("Options", "Use Partial Size") != 0;
  in.flashCapacity = static_cast<uint32_t>(recipe::Number("Flash Info", "Flh_Capacity"));
  in.halveFlash =
      m_SupportedController ? e.Drive().running.fwNameCharU != 0 : recipe::Number("Flash Info", "Ultra_MLC") == 1;
  in.logicalSectors = e.Drive().logicalSizeSectors;
  in.maxCapacity = recipe::Number("Options", "MaxCapacity");
  in.minCapacity = recipe::Number("Options", "MinCapacity");
  // The percent sizes the drive only where the info block gave it a size (a set
  // size, Use Partial Size); a drive left its own size is held to the plain rule.
  if (e.BuiltExportedSectors() != 0) in.sizePercent = recipe::tool::Text("SSDSizePercent", 20);
  in.autoCapacity = recipe::Number("Options", "AutoCapacity_Enable") != 0;
  in.capacity = recipe::tool::Text("Capacity", 40);
  ReportLine(FormatText("Original Capacity (Identify): %d MB", static_cast<int>(driveBytes / 1024 / 1024)));
  const oprules::MpCapacityResult capacity = oprules::CheckMpCapacity(in);
  m_CapacityMB = capacity.capacityMB;
  if (!capacity.fits) return FailWithOwnCode("M_T54", "Capacity is not match!!");

  uint8_t identify[512] = {};
  if (!e.ReadIdentifyPage(identify, true)) return OperationFailed();
  const int slotNumber = recipe::tool::Number("SlotNumber");
  m_ModelText = oprules::ModelText(identify, slotNumber);
  m_SerialText = oprules::SerialText(identify);
  if (!e.StandByImmediate()) return OperationFailed();
  return true;
}

void CMPWorker::ReportMpPass(bool shortRun) {
  CMPEngine& e = *m_pEngine;
  std::string passText = oprules::kShortPassText;
  if (!shortRun) {
    oprules::MpPassInputs in;
    in.capacityMB = m_CapacityMB;
    in.slotNumber = recipe::tool::Number("SlotNumber");
    in.autoCapacity = recipe::Number("Options", "AutoCapacity_Enable") != 0;
    in.selectedCapacity = e.GetSelectedCapacity();
    const std::string setSize = TrimText(recipe::Text("Options", "SetSSDSize", 20));
    in.target = setSize == "0" ? e.SelectCapacity() : oprules::SetSsdSizeTarget(setSize);
    in.model = m_ModelText;
    in.serial = m_SerialText;
    passText = oprules::MpPassText(in);
  }
  OperationPassedWith(FormatText("PreTest-Initial Process Total take(sec): %.3f sec.", OperationSeconds()), false, 1,
                      passText);
}
