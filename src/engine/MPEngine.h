// CMPEngine: the per-slot mass-production engine. One object exists per drive
// under test for one run (run form), or for one probing action of a page or
// dialog (probe form). Every flow step is a member of this one class; it owns
// the slot's CDriveCommand and sends every command through it, records the last
// failure in m_ErrorCode / m_ErrorMessage and writes the slot's device report.
//
// How to add to the engine
// ------------------------
// The class is declared here in sections, one per area; each area keeps its
// member functions AND its fields in its own section below and defines them in
// its own source file (MPEngine<Area>.cpp). Add new declarations only inside
// your area's section. Give every new field a default member initialiser: the
// constructors set only the fields listed in MPEngine.cpp, everything else
// starts from its initialiser (zero, empty or null unless the area says so).
//
// Step conventions (every step):
//  - return true on success, false on failure (a numeric step: 0 for failure);
//    never throw;
//  - a step that sends vendor commands begins with SetAPKeyWithRetry(true, 300)
//    and returns false at once when it fails;
//  - a failure records the code first, then the message: SetError(code, text);
//    shared single steps record codes with 'x' as the step letter ("I_x24");
//  - a composite step that receives false from a step it called replaces every
//    'x' by its own letter (ReplaceErrorStepLetter), writes the fail report and
//    returns false. Step letters: A session open and device bring-up; C boot-code
//    DRAM test and firmware download to program RAM; D controller/flash
//    configuration check, info page, card information; E erase all; F flash
//    programming, verify, micro-code download; G info block build, capacity and
//    info-block check, bad-block scan; H preformat; I normal-mode current check;
//    J BBT read, bad-block scan, unique ID; K data-path tests; P HPA; Q write info
//    block; S thermal sensor, DRAM test, eFuse and IC version; T BBT write and
//    burn-in log readout; U security erase and SMART reset; W DEVSLP check;
//  - a bool "report" argument: true writes the fail report in the step itself,
//    false leaves it to the caller;
//  - progress and success lines go through WriteReport(text, indented);
//  - waits: Pause(ms) (never a raw sleep); timed steps read NowMs() into
//    m_StartClock / m_NowClock and keep seconds in m_ElapsedSec. Every loop that
//    waits on the drive is bounded and also ends when StopRequested().
//
// Threads: one engine is used by one thread at a time. Engines of different
// slots run in parallel and share only files (whose writers serialise) and
// read-only process-wide values. The engine never touches a widget: the status
// box is the thread-safe model plat::ColorEditModel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/StopRequest.h"

class CDriveCommand;
class CReportFileWriter;
namespace plat {
class ColorEditModel;
}

class CMPEngine {
 public:
  // ==========================================================================
  // Engine object: construction, settings, paths, buffers     (MPEngine.cpp)
  // ==========================================================================

  // Run form: a slot's engine for one run (run worker), for the main page's
  // tester check and for the result pages' worker threads. Reads the recipe
  // settings and forms the slot's report and log paths from rootFolder.
  // ownerValue is the owner's sixth argument (its elapsed-time control); it is
  // stored and not used by the engine.
  CMPEngine(int port, int runMode, int slotNo, const std::string& rootFolder,
            plat::ColorEditModel* statusBox, intptr_t ownerValue = 0);
  // Probe form: buffers and the command object only; reads no recipe setting and
  // forms no path. kind 11 marks the controller as supported.
  CMPEngine(int port, int kind, const std::string& label, uint8_t flagA, uint8_t flagB);
  ~CMPEngine();
  CMPEngine(const CMPEngine&) = delete;
  CMPEngine& operator=(const CMPEngine&) = delete;

  // Preferred way to make an engine: nullptr (after the message box "Cannot
  // allocate page memory !") when its buffers or page areas cannot be had.
  static std::unique_ptr<CMPEngine> CreateRunForm(int port, int runMode, int slotNo,
                                                  const std::string& rootFolder,
                                                  plat::ColorEditModel* statusBox,
                                                  intptr_t ownerValue = 0);
  static std::unique_ptr<CMPEngine> CreateProbeForm(int port, int kind, const std::string& label,
                                                    uint8_t flagA, uint8_t flagB);
  // False when construction could not allocate a buffer or page area. Such an
  // engine refuses the access key (and so every vendor step) with "Z_x01".
  bool IsUsable() const { return m_Usable; }

  int GetPort() const { return m_Port; }
  // Sets the station and re-forms the total and error log names by run mode.
  void SetLogFileNames(int stationCode);

  // Stop request of the run (see StopRequest.h).
  void SetStopRequest(const CStopRequest& stop) { m_Stop = stop; }
  bool StopRequested() const { return m_Stop.IsRequested(); }
  // Waits ms on the platform clock, in slices of at most 100 ms; false (early)
  // when a stop was requested.
  bool Pause(uint32_t ms);
  // Milliseconds of the platform's monotonic clock.
  static uint64_t NowMs();

  // Error recording helpers (code first, then message, as every step does).
  void SetError(const std::string& code, const std::string& message);
  // Replaces every 'x' in m_ErrorCode by the step letter.
  void ReplaceErrorStepLetter(char letter);
  // SetError, then the fail report when report is true; returns false.
  bool FailStep(const std::string& code, const std::string& message, bool report);

  // Identity and owner.
  int m_Port = 0;                       // drive index handed to CDriveCommand
  int m_RunMode = 0;                    // owner's run mode (1, 4, 10 ...)
  int m_SlotNo = 0;                     // 1-based slot number
  plat::ColorEditModel* m_StatusWnd = nullptr;  // the slot's status box model, not owned
  intptr_t m_OwnerValue = 0;            // owner's sixth argument, stored only
  int m_ProbeKind = 0;
  uint8_t m_ProbeFlagA = 0;
  std::string m_Label;                  // label of a probe-form engine
  int m_StationCode = 0;                // test station number

  // Recipe settings read by the run form.
  uint8_t m_SupportedController = 0;    // ControllerType begins with "QX7310"
  uint8_t m_DevSlpControl = 0;          // [Options] DEVSLP_Control == 1
  uint8_t m_BoardPowerPath = 0;         // power commands in their switch-board form
  uint8_t m_PowerModeOverride = 0;      // set by the settings page: supply mode 2
  int m_PowerOnDelay = 0;               // [Options] PowerOnDelayTime / 10, 0 = not set
  int m_MaxCurrent = 0;                 // [General Info] MaxCurrent (mA), default 400

  // Paths (system path texts).
  std::string m_SettingIniPath;         // "%c:\SATA_Setting.ini" on the tool folder's drive
  std::string m_RootFolder;             // station log folder of this run
  std::string m_ReportFolder;           // "<root>\D_Reports\"
  std::string m_CurrentLogFolder;       // prefix of the current-log names (owner may set)
  std::string m_ErrorLogPath;           // Error_Init.log / Error_Debug.log
  std::string m_TotalLogPath;           // Total_Init.log / Total_Debug.log
  std::string m_RecordSnIniPath;        // "<root>\SATA_RecordSN.ini"
  std::string m_BinInfoFolder;          // "<root>\BINInfo\"
  std::string m_ReportPath;             // device report last written by WriteReport
  std::string m_PcName;                 // PC identification in report names

  // Last failure.
  std::string m_ErrorCode;              // e.g. "I_x33"
  std::string m_ErrorMessage;
  int m_LastOsError = 0;                // OS error of the last command (fail report)
  uint8_t m_LastCdb[16] = {};           // last command block (fail report)

  // Buffers, owned (sizes in the names' comments).
  uint8_t* m_CmdBuffer = nullptr;       // run form 1024 bytes, probe form 512
  uint32_t m_CmdBufferSize = 0;
  uint8_t* m_PageBuffer = nullptr;      // 2048 bytes: tester USB page (528 used), replies
  uint8_t* m_Buffer512A = nullptr;      // 512 bytes, configuration steps
  uint8_t* m_InfoBlockBuffer = nullptr; // 512 bytes, the info block being built
  std::string* m_StringBlock = nullptr; // 128 texts for the steps
  std::string m_StringTable[128];       // 128 texts for the steps
  static constexpr uint32_t kPageAreaSize[3] = {2u << 20, 2u << 20, 256u << 10};
  uint8_t* m_PageAreaBase[3] = {};      // three page areas: 2 MiB, 2 MiB, 256 KiB
  uint8_t* m_PageArea[3] = {};          // working pointers into them (steps may advance)
  uint8_t m_RegBuffer[512] = {};        // register request/reply buffer
  uint8_t m_CardDetectReply[16] = {};   // reply of the last card detect

  // Timing of the timed steps (platform clock, milliseconds).
  double m_ElapsedSec = 0;
  uint64_t m_StartClock = 0;
  uint64_t m_NowClock = 0;

  std::string m_WorkText;               // scratch text; emptied by every fail report
  std::string m_SerialNumber;           // serial number of the drive under test

  std::unique_ptr<CReportFileWriter> m_ReportWriter;
  std::unique_ptr<CDriveCommand> m_Command;

  // ==========================================================================
  // Reports and logs                                     (MPEngineReport.cpp)
  // ==========================================================================

  // "START" starts the slot's device report anew with its header block; "END"
  // closes it (and records the pass in SATA_RecordSN.ini); any other text is one
  // line: "   %s \r\n" when indented, "[ Success ] %s \r\n" otherwise. Lines are
  // appended only to an existing report.
  void WriteReport(const std::string& line, bool indented);
  // Appends the fail section for m_ErrorCode / m_ErrorMessage, the error-log
  // entry, the Fail_Log copy and the SATA_RecordSN.ini entry. Leaves the error
  // code and message as they are.
  void WriteFailReport();
  // kind 0 idle current, 1 write/read current, 3 burn-in; other kinds write nothing.
  void AppendCurrentLog(const std::string& line, int kind);
  bool SaveBufferToFile(const std::string& name, const void* buffer, int length);
  bool AppendTextFile(const std::string& path, const std::string& line);
  // Shows "<slot>" (numberOnly) or "<slot>*<line>" on the slot's status box in the
  // running colours.
  void SetSlotStatusText(const std::string& line, bool numberOnly);
  // The device report's name: "<m_ReportFolder>\<pc>_<slot>_Report.txt".
  std::string DeviceReportPath() const;
  // The fail copy's name: "<root>\Fail_Log\<serial>(fail)_<slot>.txt".
  std::string FailCopyPath() const;

  // ==========================================================================
  // Access key and tester-board primitives               (MPEngineTester.cpp)
  // ==========================================================================

  bool SetAPKeyWithRetry(uint8_t readBack, int sleepMs);
  bool PowerResetTester(bool report, bool disableDevSlp);
  // 1 device detected, 4 no device inserted, 5 detect polling time-out, 0 failed.
  int WaitCardDetect(unsigned tries);
  bool GetCardState(uint8_t& state, uint32_t& statusWord, bool report);
  bool GetIdleCurrent(double& mA);
  bool GetMaxCurrent(double& mA, void* unused = nullptr);
  bool ClearCurrentBuffer();
  bool AdjustCardVoltage(int level);
  bool WaitCardPresent();
  // 1 ready, 0 failed, 2 time-out.
  int WaitCardReady(uint8_t& state, double timeoutSec);
  bool CheckTesterVersion(bool skipCheck);
  std::string GetTesterFwVersion();
  bool ReadTesterPage();
  // mA of a current reading (raw = hi * 256 + lo) on a tester of the given kind.
  static double ConvertCurrentReading(uint8_t hi, uint8_t lo, int testerKind);

  int m_TesterType = 0;                 // page byte 484: 1, 2, 3, 4
  int m_TesterOutputVoltage = 0;        // page byte 486: 0 old FW, 1 5V, 2 3.3V, 3 no card
  int m_UsbGeneration = 0;              // page byte 256
  int m_SataGeneration = 0;             // page byte 257
  int m_SataPowerOn = 0;                // page byte 258
  uint8_t m_TesterInfoValid = 0;        // the three above come from tester FW >= 3.03
  std::string m_TesterFwVersion;        // "%d.%02x"
  std::string m_TesterPageName;         // 12 characters of the USB page

  // ==========================================================================
  // Register access and volume lock                    (MPEngineRegister.cpp)
  // ==========================================================================

  // ==========================================================================
  // Information services                                   (MPEngineInfo.cpp)
  // ==========================================================================

  // ==========================================================================
  // Serial numbers                                   (MPEngineSerialNumber.cpp)
  // ==========================================================================

  // ==========================================================================
  // Info block                                          (MPEngineInfoBlock.cpp)
  // ==========================================================================

  // ==========================================================================
  // Preformat                                           (MPEnginePreformat.cpp)
  // ==========================================================================

  // ==========================================================================
  // Normal-mode current check                             (MPEngineCurrent.cpp)
  // ==========================================================================

  // Measures the idle current, logs it to the current log of logKind and, for
  // logKind 0, fails with "M_I16" above m_MaxCurrent's recipe limit.
  bool CheckNormalModeCurrent(int logKind);

  uint8_t m_StatStandBy = 0;            // [Current Check] Statistics_StandBy != 0
  uint8_t m_StatWR = 0;                 // [Current Check] Statistics_WR != 0
  std::string m_StandByCurrentText;     // "0000" until measured ("NoRecord" when off)
  std::string m_WRCurrentText;          // "0000" until measured ("NoRecord" when off)
  uint8_t m_RdtStationForCurrent = 0;   // raised by the session open around the check

  // ==========================================================================
  // Bad-block table and burn-in info records                  (MPEngineBBT.cpp)
  // ==========================================================================

  // ==========================================================================
  // Bad-block table text file                          (MPEngineBBTText.cpp)
  // ==========================================================================

  // ==========================================================================
  // Data-path tests                                      (MPEngineDataPath.cpp)
  // ==========================================================================

  // ==========================================================================
  // Firmware image header                               (MPEngineFwImage.cpp)
  // ==========================================================================

  // ==========================================================================
  // Running-code check                               (MPEngineRunningCode.cpp)
  // ==========================================================================

  // ==========================================================================
  // Flash ID, system information and identify           (MPEngineFlashId.cpp)
  // ==========================================================================

  // ==========================================================================
  // Boot-code DRAM test                                 (MPEngineBootDram.cpp)
  // ==========================================================================

  // ==========================================================================
  // ATA feature tests                                 (MPEngineAtaFeature.cpp)
  // ==========================================================================

  // ==========================================================================
  // Capacity choice, version record, identify page, SMART  (MPEngineCapacity.cpp)
  // ==========================================================================

  // ==========================================================================
  // Power sequencing                                        (MPEnginePower.cpp)
  // ==========================================================================

  // ==========================================================================
  // Tester session open                                   (MPEngineSession.cpp)
  // ==========================================================================

  // ==========================================================================
  // Erase all and bad-block table build                     (MPEngineErase.cpp)
  // ==========================================================================

  // ==========================================================================
  // Capacity and info-block check                       (MPEngineCheckInfo.cpp)
  // ==========================================================================

  // ==========================================================================
  // Firmware download to program RAM through ISP          (MPEngineIspPram.cpp)
  // ==========================================================================

  // ==========================================================================
  // Boot code, jump and device bring-up                    (MPEngineBringUp.cpp)
  // ==========================================================================

  // ==========================================================================
  // Flash programming through ISP and verify             (MPEngineIspFlash.cpp)
  // ==========================================================================

  // ==========================================================================
  // Card information                                      (MPEngineCardInfo.cpp)
  // ==========================================================================

  // ==========================================================================
  // Controller and flash configuration check            (MPEngineFlashConfig.cpp)
  // ==========================================================================

  // ==========================================================================
  // eFuse and IC version                                     (MPEngineEFuse.cpp)
  // ==========================================================================

  // ==========================================================================
  // DEVSLP check and DRAM test                         (MPEngineDevSlpDram.cpp)
  // ==========================================================================

  // ==========================================================================
  // Bad-block scan with automatic capacity                (MPEngineScanBad.cpp)
  // ==========================================================================

  // ==========================================================================
  // Flash interface timing-window scan                 (MPEngineTimingScan.cpp)
  // ==========================================================================

  // ==========================================================================
  // Burn-in log readout and verdict                      (MPEngineRdtResult.cpp)
  // ==========================================================================

 private:
  void AllocateBuffers(uint32_t cmdBufferSize);
  void FreeBuffers();
  void InitRunFormSettings();

  bool m_Usable = false;
  CStopRequest m_Stop;
};
