// The engine object: the two constructors, buffers and page areas, settings and
// paths of the run form, the log names, waits and the error-recording helpers.
#include "engine/MPEngine.h"

#include <strings.h>

#include <algorithm>
#include <new>

#include "device/DriveCommand.h"
#include "device/StationHelpers.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/PageArea.h"
#include "engine/RecipeKeys.h"
#include "engine/ReportFileWriter.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/SystemFacts.h"

namespace {

constexpr const char* kPcMacFile = ".\\PC_MAC_Address.txt";

}  // namespace

// The flows' names of the engine's values (m_Slot.port, m_Result.code, ...) are references
// bound to those values: the constructors set the values, never the names in their
// member-initialiser lists, which would bind a name to the argument instead.
CMPEngine::CMPEngine(int port, int runMode, int slotNo, const std::string& rootFolder, plat::ColorEditModel* statusBox,
                     intptr_t ownerValue, std::optional<StationSetting> station)
    : m_StatusWnd(statusBox), m_OwnerValue(ownerValue) {
  m_Slot.port = port;
  m_Slot.runMode = runMode;
  m_Slot.slotNo = slotNo;
  const StationSetting setting = station ? *station : ReadStationSetting();
  m_Slot.stationCode = setting.number;
  m_Slot.stationText = setting.text;

  // Shared serial-number file at the root of the tool folder's drive.
  m_SettingIniPath = GetSataSettingPath();

  m_RootFolder = rootFolder;
  m_ReportFolder = FormatText("%s\\D_Reports\\", m_RootFolder.c_str());
  m_RecordSnIniPath = FormatText("%s\\%s", m_RootFolder.c_str(), "SATA_RecordSN.ini");
  m_BinInfoFolder = FormatText("%s\\BINInfo\\", m_RootFolder.c_str());

  m_Slot.pcName = TrimText(plat::GetProfileString("PC Info", "MAC_Address", "", kPcMacFile, 21));
  if (m_Slot.pcName.empty()) m_Slot.pcName = plat::ComputerName();

  SetLogFileNames(m_Slot.stationCode);
  InitRunFormSettings();
  m_BoardPowerPath = 1;

  // Start texts of the run form until the running-code check or IDENTIFY has read
  // the drive, and the thermal-sensor flag until the sensor detection has run.
  m_Drive.running.name = "NA";
  m_Drive.running.bootCodeVersion = "0.0";
  m_bThermalSensor = 1;

  AllocateBuffers(1024);
}

CMPEngine::CMPEngine(int port, int kind, const std::string& label, uint8_t flagA, uint8_t flagB)
    : m_ProbeKind(kind), m_ProbeFlagA(flagA), m_Label(label) {
  m_Slot.port = port;
  m_SupportedController = kind == 11 ? 1 : 0;
  const StationSetting setting = ReadStationSetting();
  m_Slot.stationCode = setting.number;
  m_Slot.stationText = setting.text;
  m_BoardPowerPath = flagB;
  AllocateBuffers(512);
}

CMPEngine::~CMPEngine() = default;

void CMPEngine::BindPort(const std::string& portCode) {
  if (m_Command) m_Command->BindPort(portCode);
}

std::unique_ptr<CMPEngine> CMPEngine::CreateRunForm(int port, int runMode, int slotNo, const std::string& rootFolder,
                                                    plat::ColorEditModel* statusBox, intptr_t ownerValue,
                                                    std::optional<StationSetting> station) {
  std::unique_ptr<CMPEngine> engine;
  try {
    engine = std::make_unique<CMPEngine>(port, runMode, slotNo, rootFolder, statusBox, ownerValue, station);
  } catch (const std::bad_alloc&) {
    plat::MessageBox("Cannot allocate page memory !");
    return nullptr;
  }
  if (!engine->IsUsable()) return nullptr;
  return engine;
}

std::unique_ptr<CMPEngine> CMPEngine::CreateProbeForm(int port, int kind, const std::string& label, uint8_t flagA,
                                                      uint8_t flagB) {
  std::unique_ptr<CMPEngine> engine;
  try {
    engine = std::make_unique<CMPEngine>(port, kind, label, flagA, flagB);
  } catch (const std::bad_alloc&) {
    plat::MessageBox("Cannot allocate page memory !");
    return nullptr;
  }
  if (!engine->IsUsable()) return nullptr;
  return engine;
}

bool CMPEngine::OverBridge() const { return m_Command->IsU2A(); }

std::string CMPEngine::DevicePath() const { return m_Command->CurrentDevicePath(); }

void CMPEngine::InitRunFormSettings() {
  m_MaxCurrent = recipe::Number("General Info", "MaxCurrent");
  m_DevSlpControl = recipe::Number("Options", "DEVSLP_Control") == 1 ? 1 : 0;
  std::string controller = TrimText(recipe::Text("Device Info", "ControllerType", 21));
  m_SupportedController = strncasecmp(controller.c_str(), "QX7310", 6) == 0 ? 1 : 0;

  m_StatStandBy = recipe::Number("Current Check", "Statistics_StandBy") != 0 ? 1 : 0;
  m_Drive.standByCurrentText = m_StatStandBy ? "0000" : "NoRecord";
  m_StatWR = recipe::Number("Current Check", "Statistics_WR") != 0 ? 1 : 0;
  m_Drive.wrCurrentText = m_StatWR ? "0000" : "NoRecord";

  int powerOnDelayTime = recipe::Number("Options", "PowerOnDelayTime");
  m_PowerOnDelay = powerOnDelayTime != 0 ? powerOnDelayTime / 10 : 0;
}

void CMPEngine::AllocateBuffers(uint32_t cmdBufferSize) {
  m_CmdBuffer.assign(cmdBufferSize, 0);
  bool allAreas = true;
  for (int i = 0; i < 3; ++i) {
    m_PageAreaBase[i] = PageArea(kPageAreaSize[i]);
    if (!m_PageAreaBase[i]) allAreas = false;
    m_PageArea[i] = m_PageAreaBase[i].data();
  }
  if (!allAreas) plat::MessageBox("Cannot allocate page memory !");

  m_ReportWriter = std::make_unique<CReportFileWriter>();
  m_Command = std::make_unique<CDriveCommand>(m_Slot.port);
  m_Usable = allAreas;
}

bool CMPEngine::PageAreasReady() {
  if (m_Usable) return true;
  SetError("Z_x01", "Cannot allocate page memory !");
  return false;
}

void CMPEngine::SetLogFileNames(int stationCode) {
  m_Slot.stationCode = stationCode;
  const char* kind = (m_Slot.runMode == 1 || m_Slot.runMode == 4) ? "Init" : "Debug";
  m_TotalLogPath = FormatText("%s\\Total_%s.log", m_RootFolder.c_str(), kind);
  m_ErrorLogPath = FormatText("%s\\Error_%s.log", m_RootFolder.c_str(), kind);
}

uint64_t CMPEngine::NowMs() { return plat::NowMs(); }

bool CMPEngine::Pause(uint32_t ms) {
  // A stop request cuts the wait short: the real clock wakes when it comes, other
  // clocks look at it between slices that each sleep toward the pause's own end.
  return plat::Clock().SleepMsUnless(ms, m_Stop.Event());
}

void CMPEngine::SetError(const std::string& code, const std::string& message) {
  m_Result.code = code;
  m_Result.message = message;
}

void CMPEngine::ReplaceErrorStepLetter(char letter) {
  for (char& c : m_Result.code)
    if (c == 'x') c = letter;
}

bool CMPEngine::FailStep(const std::string& code, const std::string& message, bool report) {
  SetError(code, message);
  if (report) WriteFailReport();
  return false;
}

bool CMPEngine::FailAsStep(char letter) {
  ReplaceErrorStepLetter(letter);
  WriteFailReport();
  return false;
}
