// CMPEngine: the per-slot mass-production engine. One object exists per drive
// under test for one run (run form), or for one probing action of a page or
// dialog (probe form). Every flow step is a member of this one class; it owns
// the slot's CDriveCommand and sends every command through it, records the last
// failure in m_Result.code / m_Result.message and writes the slot's device report.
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
// Data paths every step follows:
//  - device replies and command blocks are read and laid through named layouts
//    (device/SystemInfoLayout.h, device/layouts/BoardReplyLayout.h, engine/formats/InfoBlockRules.h,
//    engine/formats/RdtParameterBlock.h, engine/formats/BbtRecords.h ...), never by numbers in the
//    step; a reply other steps need is decoded once by the step that reads it and
//    kept decoded (m_Drive.systemInfo, m_CardDetectReply);
//  - a block built from the recipe is two parts: reading the recipe into a plain
//    struct (a member such as ReadRdtRecipe) and a pure function that lays the bytes
//    and returns them with the report lines (rdtblock::Lay), tested as a table;
//  - the transport is the command object's: m_Command->IsU2A(), never g_bU2AMode;
//  - a simulator scenario key a step needs is a row of its section's table in
//    src/sim/scenario/ (LineKeys, BoardKeys, DriveKeys, FaultKeys, ImageKeys) and of
//    the key tables of docs/SIMULATOR.md.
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
//    returns false (FailAsStep does the three). Step letters: A session open and device bring-up; C boot-code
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

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/StationHelpers.h"
#include "device/layouts/BoardReplyLayout.h"
#include "device/layouts/InfoBlockLayout.h"
#include "engine/EngineValues.h"
#include "engine/PageArea.h"
#include "engine/StopRequest.h"
#include "engine/formats/BbtRecords.h"
#include "engine/formats/SystemInfoDecode.h"
#include "engine/rules/TimingScan.h"
#include "platform/VolumeLock.h"

namespace rdtblock {
struct Recipe;
}
namespace bbt {
class WalkNotes;
}
namespace isp {
struct FlashPlan;
struct Transfer;
}  // namespace isp
class CDriveCommand;
class CReportFileWriter;
struct BlockInfoRecord;
class CProgressTarget;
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
  // stored and not used by the engine. `station`: the station of the run with its
  // text, as its pass read them; none: TestStation of the tool settings, read now.
  CMPEngine(int port, int runMode, int slotNo, const std::string& rootFolder, plat::ColorEditModel* statusBox,
            intptr_t ownerValue = 0, std::optional<StationSetting> station = std::nullopt);
  // Probe form: buffers and the command object only; reads no recipe setting and
  // forms no path. kind 11 marks the controller as supported.
  CMPEngine(int port, int kind, const std::string& label, uint8_t flagA, uint8_t flagB);
  ~CMPEngine();
  CMPEngine(const CMPEngine&) = delete;
  CMPEngine& operator=(const CMPEngine&) = delete;

  // Preferred way to make an engine: nullptr (after the message box "Cannot
  // allocate page memory !") when its buffers or page areas cannot be had.
  // `station`: the station of the run; none: TestStation of the tool settings.
  static std::unique_ptr<CMPEngine> CreateRunForm(int port, int runMode, int slotNo, const std::string& rootFolder,
                                                  plat::ColorEditModel* statusBox, intptr_t ownerValue = 0,
                                                  std::optional<StationSetting> station = std::nullopt);
  static std::unique_ptr<CMPEngine> CreateProbeForm(int port, int kind, const std::string& label, uint8_t flagA,
                                                    uint8_t flagB);
  // False when construction could not have a page area. Such an engine (made
  // directly, not through the factories) refuses the access key, and every step
  // that works in a page area before any command, with "Z_x01"
  // ("Cannot allocate page memory !").
  bool IsUsable() const { return m_Usable; }

  int GetPort() const { return m_Slot.port; }
  // U2A: the port the engine's drive index is bound to (CDriveCommand::BindPort).
  void BindPort(const std::string& portCode);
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
  // Replaces every 'x' in m_Result.code by the step letter.
  void ReplaceErrorStepLetter(char letter);
  // SetError, then the fail report when report is true; returns false.
  bool FailStep(const std::string& code, const std::string& message, bool report);
  // A called step failed: ReplaceErrorStepLetter(letter), then the fail report;
  // returns false.
  bool FailAsStep(char letter);

  // The engine's facts (engine/EngineValues.h): what the last failing step left,
  // the slot with its tester board, and what the steps learned of the drive. The
  // engine owns them as values; its steps write them as fields (m_Result.code,
  // m_Drive.running.romMode, ...). Other layers read them through these const views
  // and change them only through the named operations below.
  const StepResult& Result() const { return m_Result; }
  const SlotIdentity& Slot() const { return m_Slot; }
  const DriveFacts& Drive() const { return m_Drive; }
  // The tester board's facts as a whole (the session open reads them from the
  // board; tests give them as one value).
  void SetBoard(const TesterBoardFacts& board) { m_Slot.board = board; }
  void SetStationCode(int stationCode) { m_Slot.stationCode = stationCode; }
  void ClearError() { m_Result.code.clear(); }
  void SetPcName(const std::string& name) { m_Slot.pcName = name; }
  // The one place the drive's serial number is taken (as the label, the drive's
  // IDENTIFY, its burn-in log or a draw gives it).
  void KeepSerialNumber(const std::string& serial) { m_Drive.serialNumber = serial; }
  // The drive has no serial number (a new report, a draw that handed out none).
  void ForgetSerialNumber() { KeepSerialNumber(std::string()); }
  // The serial number the drive's IDENTIFY page reports, noted when it reports one.
  void NoteReportedSerial(const uint8_t* identifyPage);
  // The serial number this test's records name: the drive's serial number, or,
  // while it has none (refused before the draw, or a draw that handed out none),
  // the one its IDENTIFY reported in this test. Empty when the drive told none.
  const std::string& RecordSerial() const {
    return m_Drive.serialNumber.empty() ? m_Drive.reportedSerial : m_Drive.serialNumber;
  }
  // The CE map the flow works with from here on (bit i = CE i present, 0 = all
  // CEs), as the burn-in record or the pass's run information gives it. The CE
  // count stays as the steps found it.
  void AdoptCeMap(uint16_t ceMap) { m_Drive.ceMap = ceMap; }

  // What the run layer asks of the slot's command object and volume hold.
  bool OverBridge() const;         // the slot's commands go through a USB-to-ATA bridge
  std::string DevicePath() const;  // the system path of the slot's own disk
  void ReleaseDeviceVolume();      // lets go of what LockDeviceVolume holds
  void ResetLaterSpecCounter() { m_LaterSpecCounter = 0; }

 private:
  // Write access for the engine's own helpers that are not members
  // (engine/EngineFacts.h), and for tests (tests/support/TestFacts.h).
  friend class EngineFacts;
  friend class TestFacts;

  StepResult m_Result;
  SlotIdentity m_Slot;
  DriveFacts m_Drive;

 public:
  // Identity and owner.
  plat::ColorEditModel* m_StatusWnd = nullptr;  // the slot's status box model, not owned
  intptr_t m_OwnerValue = 0;                    // owner's sixth argument, stored only
  int m_ProbeKind = 0;
  uint8_t m_ProbeFlagA = 0;
  std::string m_Label;  // label of a probe-form engine

  // Recipe settings read by the run form.
  uint8_t m_SupportedController = 0;  // ControllerType begins with "QX7310"
  uint8_t m_DevSlpControl = 0;        // [Options] DEVSLP_Control == 1
  uint8_t m_BoardPowerPath = 0;       // power commands in their switch-board form
  uint8_t m_PowerModeOverride = 0;    // set by the settings page: supply mode 2
  int m_PowerOnDelay = 0;             // [Options] PowerOnDelayTime / 10, 0 = not set
  int m_MaxCurrent = 0;               // [General Info] MaxCurrent (mA), default 400

  // Paths (system path texts).
  std::string m_SettingIniPath;    // "%c:\SATA_Setting.ini" on the tool folder's drive
  std::string m_RootFolder;        // station log folder of this run
  std::string m_ReportFolder;      // "<root>\D_Reports\"
  std::string m_CurrentLogFolder;  // prefix of the current-log names (owner may set)
  std::string m_ErrorLogPath;      // Error_Init.log / Error_Debug.log
  std::string m_TotalLogPath;      // Total_Init.log / Total_Debug.log
  std::string m_RecordSnIniPath;   // "<root>\SATA_RecordSN.ini"
  std::string m_BinInfoFolder;     // "<root>\BINInfo\"
  std::string m_ReportPath;        // device report last written by WriteReport

  // Last failure.
  int m_LastOsError = 0;       // OS error of the last command (fail report)
  uint8_t m_LastCdb[16] = {};  // last command block (fail report)

  // Buffers and work areas, owned.
  std::vector<uint8_t> m_CmdBuffer;            // run form 1024 bytes, probe form 512
  uint8_t m_PageBuffer[2048] = {};             // tester USB page (528 used), replies
  uint8_t m_Buffer512A[512] = {};              // configuration steps: the info block read from the drive
  uint8_t m_InfoBlockBuffer[512] = {};         // the info block being built
  std::array<std::string, 128> m_StringBlock;  // texts of the steps (per-CE flash ID texts)
  static constexpr uint32_t kPageAreaSize[3] = {2u << 20, 2u << 20, 256u << 10};
  PageArea m_PageAreaBase[3];         // three page areas: 2 MiB, 2 MiB, 256 KiB
  uint8_t* m_PageArea[3] = {};        // working pointers into them (steps may advance)
  uint8_t m_RegBuffer[512] = {};      // register request/reply buffer
  CardDetectReply m_CardDetectReply;  // the last card detect of GetCardState, decoded

  // Timing of the timed steps (platform clock, milliseconds).
  double m_ElapsedSec = 0;
  uint64_t m_StartClock = 0;
  uint64_t m_NowClock = 0;

  std::string m_WorkText;  // scratch text; emptied by every fail report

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
  // Appends the fail section for m_Result.code / m_Result.message, then the failure's
  // records (WriteFailRecords) unless the code says the slot holds no drive
  // (NoDriveCode): such a slot is not counted as a tested drive, so it gets no
  // record of a drive's failure. Leaves the error code and message as they are.
  // Once the run's stop is requested it is ReportStop instead (outside the marks'
  // take-back): the stop may have cut the step's wait short.
  void WriteFailReport();
  // The fail section alone: message, code, last command, OS error, board registers.
  void WriteFailSection();
  // The run's stop cut the test short: the slot's code and message become the
  // stop's (kStoppedCode) and the report gets its fail section once, with no
  // failure records (a stop is no fault of the drive).
  void ReportStop();
  // The records of a drive's failure, for m_Result.code / m_Result.message: the
  // error-log entry, the Fail_Log copy of the device report and the
  // SATA_RecordSN.ini entry. The worker calls it for a failure recorded in the
  // results file whose step wrote none, so that every failing results line has
  // its records and no other slot has any.
  void WriteFailRecords();
  // Takes back the "[Tester-N PASS]" entry this test's END wrote: a pass the run
  // turns into a failure after it (one of its records lost) keeps no pass in the
  // serial record. A take-back that cannot be written is a lost record.
  void TakeBackPassRecord();
  // The failure's records were written since this test's "START".
  bool FailureRecorded() const { return m_FailureRecorded; }
  // The codes with which the session open finds no drive in the slot ("P_A01",
  // "P_x01"): the run shows such a slot idle.
  static bool NoDriveCode(const std::string& code);
  // kind 0 idle current, 1 write/read current, 3 burn-in; other kinds write nothing.
  void AppendCurrentLog(const std::string& line, int kind);
  bool SaveBufferToFile(const std::string& name, const void* buffer, int length);
  bool AppendTextFile(const std::string& path, const std::string& line);
  // Shows "<slot>" (numberOnly) or "<slot>*<line>" on the slot's status box in the
  // running colours.
  void SetSlotStatusText(const std::string& line, bool numberOnly);
  // The device report's name: "<m_ReportFolder>\<pc>_<slot>_Report.txt".
  std::string DeviceReportPath() const;
  // The fail copy's name: "<root>\Fail_Log\<serial>(fail)_<slot>.txt" (a copy
  // never replaces an earlier one: plat::CopyFileUnderFreeName).
  std::string FailCopyPath() const;
  // The serial record's section of this slot's passes: "Tester-<slot> PASS".
  std::string PassRecordSection() const;

  // Records whose loss matters (the report, the serial record, the error log, the
  // fail copy): a write of one that failed is noted here, the first one kept, so
  // the run never counts the drive as passed without it. `written` is the write's
  // result; returns it.
  bool CheckRecordWrite(bool written, const char* what, const std::string& path);
  // A step whose record could not be written fails with "A_x08" and the message
  // of RecordWriteMessage; false.
  bool FailRecordWrite(const char* what, const std::string& path);
  // "Write <what> file-<path> Failed, ErrorCode : <errno> (<system text>)", of
  // this thread's last failed write.
  static std::string RecordWriteMessage(const char* what, const std::string& path);
  // The message of the first record write of this engine that failed (the
  // report's lines included); empty when every one was written.
  std::string RecordWriteFailure() const;
  std::string m_RecordWriteFailure;  // set by CheckRecordWrite
  bool m_FailureRecorded = false;    // WriteFailRecords ran in this test
  bool m_StopReported = false;       // ReportStop wrote its section in this test
  bool m_TakingBackMarks = false;    // TakeBackMarks runs: its failures get no records
  uint8_t m_MarksAtRisk = 0;         // NoteMarksAtRisk
  bool m_BurnInFirmwareAtRisk = false;
  std::string m_PassRecordKey;  // the key END wrote under "Tester-N PASS" (empty: none)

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

  // ==========================================================================
  // Register access and volume lock                    (MPEngineRegister.cpp)
  // ==========================================================================

  // Request block of the register commands: [0-3] address, [4-7] value (LE).
  // Write4ByteReg and Read4ByteReg record "I_x33" / "I_x20" / "I_x34" and write no
  // fail report; Read4ByteReg leaves the reply (address, value) in m_CmdBuffer.
  bool Write4ByteReg(uint32_t address, uint32_t value, int selector);
  bool Read4ByteReg(uint32_t address, int selector);
  // mode 0 write, 1 read (reply in m_RegBuffer); command failures write the fail
  // report; any other mode is true without a command.
  bool Access4ByteReg(int mode, uint32_t address, uint32_t value, int selector);
  // Merges (merge) or replaces m_Drive.ceMap with uiMap and sends it; a zero map sends nothing.
  bool SetDynamicCEMap(uint16_t uiMap, bool merge);
  // The first drive letter from D: up (mask bit per letter) whose folder sits on
  // the disk with this device number; CD-ROM letters are skipped.
  bool FindDriveLetterByDeviceNumber(uint32_t logicalDriveMask, int deviceNumber, char& letter);
  // Holds the volumes of this slot's own disk (never another disk's); see
  // platform/VolumeLock.h. Neither sets an error code.
  bool LockDeviceVolume();
  // Unmounts what is mounted of the held volumes and releases them (always).
  bool DismountDeviceVolume();

  plat::DiskVolumeLock m_VolumeHandle;  // the held volumes of LockDeviceVolume

  // ==========================================================================
  // Information services                                   (MPEngineInfo.cpp)
  // ==========================================================================

  // Pad and mapping values of the timing-window scan from the system information.
  bool GetSystemInfoMapping();
  bool GetScanAllFlashID(uint8_t* destination512);
  // The 8-character custom firmware name (or "Set Firmware Name"); empty when the
  // firmware file name has no known form.
  std::string GetCustomFwName(bool useSetName, const std::string& fileName);
  // Flh_MPBinType of the FlashInfo.ini entry whose Flh_ID equals flashId (any case).
  std::string FindFlashMPBinType(const std::string& flashId);
  bool ReadWriteInfoBlock(uint8_t* buffer512, bool write);
  bool SaveBufferToFileRaw(const std::string& path, const void* buffer, int length);

  int m_PadValue0 = 0;  // system information byte 244
  int m_PadValue1 = 0;  // byte 245
  int m_Mapping0 = 0;   // byte 328: CE mapping of channel 0
  int m_Mapping1 = 0;   // byte 329: CE mapping of channel 1

  // ==========================================================================
  // Serial numbers                                   (MPEngineSerialNumber.cpp)
  // ==========================================================================

  // Composes the drive's serial number from the rule file (the shared
  // SATA_Setting.ini, or MPToolSetting.ini when its UseLocalSN is 1), makes it
  // m_Drive.serialNumber, writes it into m_InfoBlockBuffer at 18 and, in run modes 1, 10
  // and 11 unless peekOnly, stores the next number. The draw holds the rule file's
  // lock (all slots and processes); false with "M_x33" when that lock cannot be
  // had within its bound, and with "M_S34" when a draw other than a peek would
  // hand out a number after the rule's end value (the rule is used up); a storing
  // draw fails "M_S35" rather than hand out a number serial::DrawRefusal refuses.
  // The rule file is SerialNumberFilePath()'s, as Start finds it.
  bool GenerateSerialNumber(bool peekOnly);
  // Whether a draw hands every drive a number of its own (AutoIncreseSerialNum not
  // 0), as the draw and Start's check of the rule read it.
  static bool SerialIncreasesPerDrive();
  // The eight-digit scheme that reserves SATA_Setting.ini while it counts.
  bool GenerateSerialNumberLocked();
  // Writes this engine's own slot entry of g_SlotSerialNumbers; false (nothing
  // written) for a slot number outside the table.
  bool StoreSlotSerialNumber(const std::string& serial);

  std::string m_BaseSerialNumber;  // base serial text of the rule

  // ==========================================================================
  // Info block                                          (MPEngineInfoBlock.cpp)
  // ==========================================================================

  // Builds the 512-byte info block in m_InfoBlockBuffer. With generateSerial (and
  // a station other than QC) only the serial number is drawn. keepDriveIdentity
  // takes bytes 18-77 from m_InfoPageBuffer. With useRdtRecord a record that begins
  // "QXRT" is carried at 401-464, else a zeroed one. Failures write the fail report.
  bool BuildInfoBlock(bool generateSerial, bool keepDriveIdentity, const uint8_t* rdtRecord, bool useRdtRecord);
  // The sectors the block last built gives the drive (bytes 100-103): 0 when it
  // leaves the drive its own size, and then no size rule of the block (the
  // SSDSizePercent rule among them) has shaped the drive.
  uint32_t BuiltExportedSectors() const;

  uint8_t m_InfoPageBuffer[512] = {};  // the drive's info page 0, as ReadInfoPage leaves it
  uint8_t m_bIcThirdFlag = 0;          // third IC flag of the IC version check

  // ==========================================================================
  // Preformat                                           (MPEnginePreformat.cpp)
  // ==========================================================================

  // writeInfo: the info-write form (1024-byte info block + SMART array, preformat
  // type 1, then the DPS table); else the burn-in form (512-byte RDT parameter
  // block, type 2). The bar advances one position per change of the polled
  // status, at most progressSteps positions. waitBusy goes to the command and
  // chooses the waiting scheme (status polling once a second, else the card state
  // every 500 ms). Failures: "F_H07", "F_H08", "S_xMA", "S_xMB", "M_F55", "I_H10".
  bool DoPreFormat(bool writeInfo, CProgressTarget* progress, int progressSteps, bool burnInFlag, bool waitBusy);
  // The info-write block: the info block buffer, then the SMART attribute array
  // with its toggles, byte overrides and outside file ("S_xMA", "S_xMB").
  bool BuildPreformatInfoBlock(uint8_t* block1024);
  // The burn-in parameter block from the recipe ("M_F55" when the special tests
  // would log too much): the recipe read, then laid (RdtParameterBlock.h).
  bool BuildRdtParameterBlock(uint8_t* block512, bool burnInFlag);
  rdtblock::Recipe ReadRdtRecipe(bool burnInFlag);
  // Seconds the drive may take, by physical size and channel count.
  int PreformatTimeLimitSec() const;

  // ==========================================================================
  // Normal-mode current check                             (MPEngineCurrent.cpp)
  // ==========================================================================

  // Measures the idle current, logs it to the current log of logKind and, for
  // logKind 0, fails with "M_I16" above m_MaxCurrent's recipe limit.
  bool CheckNormalModeCurrent(int logKind);

  uint8_t m_StatStandBy = 0;           // [Current Check] Statistics_StandBy != 0
  uint8_t m_StatWR = 0;                // [Current Check] Statistics_WR != 0
  uint8_t m_RdtStationForCurrent = 0;  // raised by the session open around the check
  // After a failed write-read test: the highest current into m_Drive.wrCurrentText, when
  // the statistics are on and the current check's station flag is raised (the
  // flag is lowered then).
  void KeepWriteReadCurrent();

  // ==========================================================================
  // Bad-block table and burn-in info records                  (MPEngineBBT.cpp)
  // ==========================================================================

  // Reads the 64-byte BBTParameter header and the table into m_BbtBuffer (its
  // length in sectors from the header, read in 128-sector chunks); with a checksum
  // pointer also its CRC-16/GENIBUS. False with no code on a wrong magic.
  bool ReadBBT(uint8_t* header64, uint16_t* checksum = nullptr);
  // Writes the table page by page and then the burn-in record behind it; without
  // a record, or with one that lacks "QXRT", a fresh record is written (a caller's
  // record is then reset in place). With a checksum pointer the CRC is stored in
  // the record too. The table must hold the header's length.
  bool WriteBBT(std::span<const uint8_t> table, uint8_t* rdtRecord64, const uint8_t* header64,
                uint16_t* checksum = nullptr);
  bool ReadRDTInfo(uint8_t* record64, uint16_t* checksum = nullptr);
  // Header length x 512, or (no header) the table size the drive's geometry needs
  // rounded up to whole pages.
  uint64_t GetBBTByteLength(const uint8_t* header64 = nullptr) const;

  // Counting and listing over m_BbtBuffer (see bbt::CountFilter / ListFilter).
  using BadBlockCounters = int32_t[64][16][4];  // [CE slot][die][plane]
  void CountBadBlocksPerCEDiePlane(BadBlockCounters& counters, int slotCount, const uint8_t* header64, uint8_t flags,
                                   uint8_t markType);
  // counts: early, burn-in, later, the rest (good).
  void CountBadBlockTotals(uint32_t (&counts)[4], int slotCount, const uint8_t* header64);
  // ceSlot -1: every CE slot that takes part.
  uint32_t CountBadBlocksOfCE(int slotCount, int ceSlot, const uint8_t* header64, uint8_t include, uint8_t exclude);
  // Lists hold at most kBbtListEntries addresses; unused entries are 0xFFFF.
  static constexpr size_t kBbtListEntries = 32768;
  void ListBadBlocks(std::span<uint16_t> list, int ceSlot, int die, const uint8_t* header64, uint8_t flags,
                     uint8_t markType);
  void ListBadBlocksByMask(std::span<uint16_t> list, int* count, int ceSlot, int die, const uint8_t* header64,
                           uint8_t category, uint8_t cause);
  void FreeBBTBuffer() { std::vector<uint8_t>().swap(m_BbtBuffer); }
  // The flash values of the system information and the CE maps that the table
  // operations use.
  bbt::DriveGeometry BbtGeometry() const;

  std::vector<uint8_t> m_BbtBuffer;  // table of the last ReadBBT (empty = none)

  // ==========================================================================
  // Bad-block table text file                          (MPEngineBBTText.cpp)
  // ==========================================================================

  // Writes BBT.txt from m_BbtBuffer (a new file replaces the old one only when it
  // was written whole); false with "A_x08" and a message box when it cannot be.
  bool SaveBBTTextFile(const std::string& fileName, int slotCount, const uint8_t* header64, const uint8_t* rdtRecord64);
  // Marks the blocks the file lists in `table`. A missing or unreadable file is a
  // failure ("A_x08"): the caller must not write a table that was not loaded.
  bool LoadBBTTextFile(const std::string& fileName, std::span<uint8_t> table, const uint8_t* header64);
  // The 64 RAW bytes of "[RDT Info]" / "[BBT Parameter]"; the output is filled only
  // when the file has the section. A missing file is a failure as above.
  bool LoadRDTInfoFromFile(const std::string& fileName, uint8_t* record64);
  bool LoadBBTParameterFromFile(const std::string& fileName, uint8_t* header64);
  static std::string WrapTextLine(const std::string& text, int width, int indent);
  // ORs category and cause into the marks of one entry's block addresses.
  void MarkBlocksFromTextLine(std::span<uint8_t> table, const std::string& entry, int ceSlot, int die,
                              const uint8_t* header64, uint8_t category, uint8_t cause);
  // One entry of the file: its text, CE slot and die, and the bits its section sets.
  struct BbtTextEntry {
    std::string text;
    int slot = 0;
    int die = 0;
    uint8_t category = 0;
    uint8_t cause = 0;
  };
  // Marks the blocks of many entries, walking each die of the table once for all
  // entries that land on it; what does not fit goes to `notes`.
  void MarkBlocksFromTextEntries(std::span<uint8_t> table, const std::vector<BbtTextEntry>& entries,
                                 const uint8_t* header64, bbt::WalkNotes& notes);

  // ==========================================================================
  // Data-path tests                                      (MPEngineDataPath.cpp)
  // ==========================================================================

  // Write a pattern, read it back, compare and clear: over two areas (start and
  // end of the drive) with DMA, over one area in the middle with PIO, and over a
  // capacity or percentage at the end in several loops ("F_K11"-"F_K19", "I_x32").
  bool CopyCompareTestDMA(CProgressTarget* progress, int span);
  bool CopyCompareTestPIO(CProgressTarget* progress, int span);
  // capacityMode: amount in GB, else a percentage of the logical size.
  bool WriteReadBurnInTest(CProgressTarget* progress, int span, float amount, uint8_t capacityMode, int loops);
  // Whole sectors of byteLength in pieces of 128 sectors from lba: the 28-bit DMA
  // command, or with use48 the layout B command on tester type 4, else layout A.
  bool WriteDataChunked(const uint8_t* buffer, uint32_t byteLength, uint64_t lba, uint8_t use48);
  bool ReadDataChunked(uint8_t* buffer, uint32_t byteLength, uint64_t lba, uint8_t use48);

  uint8_t m_UseUsb3Transfer = 0;  // the layout B block commands work on this tester

  // ==========================================================================
  // Firmware image header                               (MPEngineFwImage.cpp)
  // ==========================================================================

  // How a firmware step opens its image file: two passes of (given path, path in
  // the tool folder) with a retry line between them, one such pass, or the given
  // path only.
  enum class FirmwareOpenMode { TwoPasses, GivenThenFallback, GivenOnly };
  struct FirmwareLoadRequest {
    std::string iniKey;  // [Device Info] key naming the file; empty: `path`
    std::string path;
    std::string binType;           // image of a collection
    bool chooseByFlashId = false;  // empty binType: by the collection's flash records
    std::string flashIdText;
    char letter = 'C';  // step letter of the codes
    FirmwareOpenMode openMode = FirmwareOpenMode::TwoPasses;
    std::string retryLine;  // logged after a failed pass
    bool trimLeadingBlanks = false;
    bool reportPath = false;  // the path as a report line
    std::string checksumMessage = "MP Bin Code Fail";
    bool checksumMessageBox = false;
  };
  // Reads, descrambles and checks the file and leaves the chosen image in the image
  // buffer (the first page area); imageLength 0 when a collection has no such bin
  // type. Failures ("S_x01", "S_x04", "S_x06" with the step letter) write no fail
  // report: the calling step does.
  bool LoadFirmwareImage(const FirmwareLoadRequest& request, uint32_t& imageLength);
  // sumSelector 0 PRAM code sum, 1 normal code sum, other: neither. "S_x06".
  bool BINHeaderCheck(const uint8_t* image, uint32_t length, int sumSelector, bool requireRdt);
  static uint32_t Crc32Words(const uint32_t* words, uint32_t count, uint32_t initial);

  uint8_t m_bRdtImage = 0;      // the last checked header is a burn-in firmware
  uint32_t m_PramCodeSize = 0;  // bytes, from the last checked header
  uint32_t m_NormalCodeSize = 0;

  // ==========================================================================
  // Running-code check                               (MPEngineRunningCode.cpp)
  // ==========================================================================

  // Reads the running firmware name and sorts it: mode 0 boot code must run (tester
  // mode only), 1 burner code, 2 firmware from flash, 3 and 4 identify only.
  // `reply` (512 bytes, may be null) receives the raw name reply (tester mode) or
  // the IDENTIFY data (U2A mode) when production firmware runs; callers that need
  // IDENTIFY data in tester mode read it themselves.
  bool ChkRC(int mode, bool checkVersion, bool report, const std::string& expectedName, uint8_t* reply = nullptr);

  // ==========================================================================
  // Flash ID, system information and identify           (MPEngineFlashId.cpp)
  // ==========================================================================

  // Reads the flash ID of positions 0-63 and takes the first present one (or the
  // first that matches the recipe's Flh_ID under the Flash ID mask).
  bool CheckFlashID(bool compareWithRecipe, bool takeFirst);
  // Reads and decodes the system information; a firmware start-up error fails
  // with "I_x08" and its message and changes no decoded value.
  bool GetSystemInfo();
  // labelMode: serial number and firmware revision; else logical size, firmware
  // revision, SATA speed and DEVSLP state.
  bool ReadIdentifyInfo(int ignored, bool labelMode);
  bool ReadUniqueID(uint8_t cePosition, uint16_t address);
  void PrintScanAllFlashIDTable();
  // Field `index` of `text` cut at a one-character delimiter, trimmed; empty when
  // the delimiter is absent or the index is past the last field.
  static std::string GetTextField(const std::string& text, const std::string& delimiter, int index);

  // Flash ID.
  uint8_t m_FlashId[7] = {};
  uint8_t m_bFlashIdAdjusted = 0;
  uint8_t m_ScanAllFlashIdTable[512] = {};  // copy kept by the card-information steps

  // The drive's system information, decoded once by GetSystemInfo and kept whole
  // (SystemInfoDecode.h): every step reads its values here; tests set a decoded
  // record. Names the line's engineers know, and where they live:
  //   m_PhysicalSize      m_Drive.systemInfo.physicalSizeMB
  //   m_RDT_Loops         m_Drive.systemInfo.rdtLoops
  //   m_RDTFastPageLoops  m_Drive.systemInfo.rdtFastPageLoops (total: RdtTotalLoops())
  //   DRAM size           m_Drive.systemInfo.dramSizeMB (the boot-code DRAM test puts the
  //                       recipe's DDRSize in its place)
  //   flash number        m_Drive.ceCount: the record's ceCount, or the count of
  //                       CEs in m_Drive.ceMap
  // The bad-block table operations take their geometry from it (BbtGeometry()).
  uint64_t m_LogicalSizeCopy = 0;
  uint32_t m_LogicalSizeMB = 0;
  uint8_t m_bDevSleepEnabled = 0;  // word 79 bit 8

  // ==========================================================================
  // Boot-code DRAM test                                 (MPEngineBootDram.cpp)
  // ==========================================================================

  // Writes [Options] DDRSize MB of DRAM with one random 64 KiB pattern through the
  // program-RAM commands of the boot code, reads it back and compares.
  bool SDRTestOnBootCode(CProgressTarget* progress, int span);

  // ==========================================================================
  // ATA feature tests                                 (MPEngineAtaFeature.cpp)
  // ==========================================================================

  bool StandByImmediate();
  // Tries the sensor positions 0-2 and checks the answer against Put_Thermal_Sensor.
  bool DetectThermalSensor();
  // SMART temperature attribute present and within 10-150 degrees C.
  bool CheckThermalSensor();
  // Fails on the threshold-exceeded signature (LBA mid F4, LBA high 2C), and
  // ("T_x07") when the output registers cannot be read.
  bool CheckSmartReturnStatus();
  // Security erase with a recovery from the frozen state.
  bool DoSecurityErase();
  bool DoResetSmart();
  // The texts of a long vendor operation's card-state poll: its code, and what is
  // said on the failed state, on 0x00, on 0xFF and past the limit.
  struct CardPollTexts {
    const char* code;
    const char* failed;
    const char* zero;
    const char* ones;
    const char* timeout;
  };
  // Polls the card state every 300 ms until it says done; a failure state, the
  // limit (seconds from now) or a stop fails the step with the given texts.
  bool PollCardUntilDone(const CardPollTexts& texts, double limitSec);
  // Sets the maximum address to maxLba and checks it through IDENTIFY.
  bool EnableHPA(uint32_t maxLba);

  uint8_t m_bThermalSensor = 0;  // a sensor answered in DetectThermalSensor
  int m_ThermalSensorIndex = 0;  // at this position (0-2)
  int m_SmartTemperature = 0;    // degrees C of the last CheckThermalSensor

  // ==========================================================================
  // Capacity choice, version record, identify page, SMART  (MPEngineCapacity.cpp)
  // ==========================================================================

  // identify: IDENTIFY DEVICE, else the controller firmware name page.
  bool ReadIdentifyPage(uint8_t* buffer512, bool identify);
  // The 5-byte version record of the tool and its MP firmware file.
  static void MPVersion(uint8_t* record5);
  int GetSelectedCapacity() const { return m_SelectedCapacity; }
  bool ReadInfoBlockPage0();
  bool ReadSmartData(uint8_t* buffer512);
  bool ReadSmartEntry(uint8_t* buffer512);
  // Capacity in GB from AutoCapacity_SizeArray within the flash and the limit; 0 none.
  int SelectCapacity();
  int GetAutoCapacityMaxBadPercent(int capacityGB);
  int GetFlashClock(bool flag);
  int GetFlashInterface(bool flag);

  // Set by the analysis steps; 0 until they run.
  int m_SelectedCapacity = 0;  // GB chosen by the bad-block scan
  int ScanValueRe[2] = {};     // read window per channel (bit 15: came out <= 0)
  int ScanValueWr[2] = {};     // write window per channel
  int m_ReadMaxDuty[2] = {};   // best read duty of the first and the last channel
  uint8_t m_bIcQX7310 = 0;     // set by the IC version check: a known IC version

  // ==========================================================================
  // Power sequencing                                        (MPEnginePower.cpp)
  // ==========================================================================

  // The slot's card power: off and on, card and tester resets, the DEVSLP pin out
  // of the way, the short test, and the waits for a ready card. Power commands go
  // in their switch-board form when m_BoardPowerPath or TesterSetting.ini
  // [Options] SATA_Tester_Switch_Board says so; their power-on delay argument is
  // chosen by PowerOnDelayArgument (PowerOnDelay.h). Settings are read at every call.
  bool PowerResetCard(bool report);
  // disableDevSlp: only a kind-4 tester drives the pin ("P_x15" otherwise).
  bool ResetTesterAndCard(bool report, int ignored, bool disableDevSlp);
  // type 0 off, 1 on, 2 power-on test 5 V, 3 power-on test 3.3 V. supplyMode is
  // replaced by 2 with m_PowerModeOverride and by 1 with [Options] PowerOn_5V.
  bool PowerOffOn(int type, bool report, int supplyMode, bool disableDevSlp);
  // Powers the card off and tests the supply for a short to ground (two tries,
  // unless [Options] SkipPowerGroundShortTest), then sets the 3.3 V level where
  // the tester supplies 3.3 V. Writes no fail report; the caller does.
  bool CheckPowerGroundShort();
  bool PollingDeviceStatus(unsigned seconds);
  // Variants that no flow calls: a card reset with a second ready wait, a power
  // switch with their own delays and codes, and a tester-and-card power cycle
  // followed by the key and IDENTIFY.
  bool PowerResetCardChecked(bool report);
  bool PowerSwitchOffOn(int type, bool report, int supplyMode, bool disableDevSlp);
  bool PowerCycleTesterAndCard(bool disableDevSlp);

  // ==========================================================================
  // Tester session open                                   (MPEngineSession.cpp)
  // ==========================================================================

  // The first step of every run: logs tool, PC, tester and image, reads the tester
  // page, checks the board against the recipe and the supply for a short, powers
  // the drive and waits until it is ready, resets tester and drive once more,
  // unlocks the vendor commands, checks the current and the running code and, for
  // the stations that need it, that the drive comes up unlocked. kind 4 (QC) also
  // reads the drive's serial number into g_SlotSerialNumbers. Step letter A; every
  // failure writes the fail report.
  bool OpenTesterSession(int kind);
  // Its two waits, each bounded by its own limit whatever the board answers (a
  // failed card-state read counts against the limit): the busy wait after the
  // first power-on (90 s; a drive on its self burn-in code fails at once) and the
  // device-state wait after the second (10 s). Both record their final code (with
  // the letter A) and leave the fail report to the caller.
  bool WaitPowerOnBusyEnds();
  bool WaitDeviceStateReady();

  int m_LaterSpecCounter = 0;  // the bad-block scan's later-spec counter; the session resets it

  // ==========================================================================
  // Erase all and bad-block table build                     (MPEngineErase.cpp)
  // ==========================================================================

  // Has the drive erase its blocks (eraseType bit 0x10 clear) or build its
  // bad-block table (bit set) and waits, bounded by a time-out that scales with
  // the physical size and the CE address mode (EraseAllTiming.h), moving the bar
  // by 5 positions within progressSpan. polling: the drive is polled with the
  // status trigger once a second and its result byte decides each of 5 tries;
  // else the card state is read every 300 ms. Erase types other than 0x21 set the
  // access key again afterwards (skipJump 0: after the jump to the boot code).
  // Step letter E; one fail section per failure; the total goes to m_ElapsedSec.
  bool EraseAllBlock(uint8_t eraseType, uint8_t skipJump, CProgressTarget* progress, int progressSpan, uint8_t polling);

  // ==========================================================================
  // Capacity and info-block check                       (MPEngineCheckInfo.cpp)
  // ==========================================================================

  // mode 0: CheckCapacity, then CheckInfoBlock; any other mode the block only.
  bool CheckInfo(uint8_t mode);
  // The snapped physical size against Flh_Capacity ("M_G11"), then the drive's
  // sectors against the HPA address on the QC station, the set size (SetSSDSize,
  // SetSSDSizeLBA, SSDSizePercent; 64-bit sector counts) ("M_G08") or the recipe
  // capacity ("M_G17"). Step letter G; every failure writes the fail report.
  bool CheckCapacity();
  // m_InfoBlockBuffer (built) against m_Buffer512A (the drive's): the drive's must
  // begin "Vortel" ("I_G03"); the first other difference ("I_G15") saves both
  // copies. For a supported controller the fields that may differ are cleared
  // first and a difference in a known field is named.
  bool CheckInfoBlock();
  // Adds the good-card mark of `mark` (1 0x01, 2 0x02, 3 0x05, 4 0x10) and the one
  // kept by ReadInfoPage to the drive's block, checks and writes it; from the write
  // on, the stage marks are at risk (NoteMarksAtRisk). Step letter Q.
  bool WriteInfoBlock(int mark);
  // Each nonzero argument demands its stage's mark ("P_x02"); on the QC station an
  // up-load mark without RunUpLoad ("S_x18") and an RMA sample ("S_x23") fail. No
  // fail report.
  bool CheckGoodCardMark(uint8_t preTestInit, uint8_t qc, uint8_t burnIn, uint8_t pcBurnIn);
  // Reads info page 0 into m_InfoPageBuffer and keeps its good-card mark (stations
  // 1, 3, 4, 5 and 8 only its bits 0x01 and 0x04). Step letter D.
  bool ReadInfoPage();
  bool DoEraseISPCode();
  // The info code with "Vortel" and the custom firmware name (cut to 8 characters).
  bool UpdateInfoCode();

  uint32_t m_KeptGoodCardMark = 0;  // byte 511 of info page 0 as ReadInfoPage kept it

  // ==========================================================================
  // Marks a failed station takes back                (MPEngineMarkTakeBack.cpp)
  // ==========================================================================

  // A mark on the drive says its station passed: the stage marks of info page 0
  // (MP-OK and QC, byte 511) and burn-in firmware in flash (it burns in at its next
  // start with power). A station notes each before the step that may leave it on
  // the drive (a mark write the host saw fail may still have run); the worker takes
  // back what was noted when the test ends in anything but a pass.
  static constexpr uint8_t kStageMarks = infoblock::kGoodMarkMp | infoblock::kGoodMarkQc;
  void NoteMarksAtRisk(uint8_t bits) { m_MarksAtRisk |= bits; }
  void NoteBurnInFirmwareAtRisk() { m_BurnInFirmwareAtRisk = true; }
  bool MarksAtRisk() const { return m_MarksAtRisk != 0 || m_BurnInFirmwareAtRisk; }
  // Clears `bits` of byte 511 of the drive's info page 0 (key, read, write, key); a
  // page without "Vortel" or without those bits is left alone. Either way the bits
  // are no longer at risk. Step letter Q: a refused key "I_Q01", a failed read or
  // write "I_Q10", each with its fail report.
  bool ClearGoodCardMarks(uint8_t bits);
  // Takes back what was noted: the stage marks cleared, burn-in firmware erased
  // with the flash (erase type 1, the table kept). It runs to its end whatever the
  // run's stop says (its waits end by the drive's time-outs). A mark write the host
  // saw fail is read back. The slot's code and message stay; a step that fails
  // here leaves its fail section in the report and no failure records. What stays
  // on the drive is said in the report ("Marks NOT taken back!!") and kept in the
  // line's record of marks left (RecordMarksLeft). True when nothing noted is left
  // on the drive.
  bool TakeBackMarks();
  // What the last TakeBackMarks left on the drive ("MP-OK mark + burn-in firmware").
  std::string MarksLeftText() const;
  // The line's record of marks left (engine/MarksLeftRecord.h) beside SATA_Setting.ini.
  std::string MarksLeftPath() const;
  // The drive's serial number as its IDENTIFY gives it now; empty when it does not
  // answer.
  std::string DriveSerialNow();

 private:
  // Info page 0's mark byte as the drive gives it now (0 for a page without
  // "Vortel"); none when the key or the read fails.
  std::optional<uint8_t> ReadGoodCardMarks();
  // Writes what the take-back left under the drive's serial numbers (the one this
  // test knows and the one its IDENTIFY gives now); a record that cannot be written
  // is a lost record.
  void RecordMarksLeft();

 public:
  // ==========================================================================
  // Firmware download to program RAM through ISP          (MPEngineIspPram.cpp)
  // ==========================================================================

  // The burner code of the recipe's MP image (burn-in image with rdt) into the
  // controller's program RAM: the seed, sections 0-5 in 64 KiB loops, the drive's
  // CRC of each section, the jump, the burner check, the I-code section and the
  // system information. A section table whose data would lie outside the image is
  // refused before anything is sent. Step letter C; every failure writes the fail
  // report. The flash ID text is not used: the bin type comes from the recipe.
  bool ISPProgramPRAM(bool rdt, const std::string& flashIdText);
  // The same download for the bring-up, from binPath; with useFlashId the image of
  // a collection is chosen by the drive's flash ID. No fail report; a load failure
  // is shown in a message box.
  bool ISPProgramPRAMWithFlashDB(const std::string& binPath, bool useFlashId);
  // The recipe's bin type ([Flash Info] Flh_MPBinType / Flh_RDTBinType, or the
  // second type while Flash2ndBinCELimit (1-16) is not below m_Drive.ceCount).
  std::string RecipeBinType(bool rdt);
  // The sequence both share, from the image in the image buffer that passed the
  // header check; no fail report.
  bool DownloadPramImage(uint32_t length);

  // ==========================================================================
  // Boot code, jump and device bring-up                    (MPEngineBringUp.cpp)
  // ==========================================================================

  // Jumps (up to 10 sends, 5 s after the first failure, 1 s after later ones),
  // waits 5 s and then until the drive is ready (20 s). "I_x05", "I_x24", "I_x87".
  bool JumpToBootCode();
  // Boot select 2, jump, boot select 0; fail report on every failure after the
  // first access key.
  bool ForceToBootCode();
  // The settings page's bring-up: power, tester page, card state and key (tester
  // mode with powerUp), running-code check, forced boot and PRAM download as the
  // running code, station and m_bKeepRunningFw ask, card information. Failures
  // after the power-up are shown in a message box.
  bool BringUpDevice(bool powerUp, uint8_t devslp, const std::string& expectedFwName, bool useFlashId);
  // The recipe's MP image through DOWNLOAD MICROCODE (mode 3), 128 blocks a
  // transfer, the last block padded with zeros; then a power cycle in tester mode.
  bool ISPMicroCode();
  // Variants that no step calls: a card reset with the jump's ready wait, and a
  // bare jump.
  bool ResetCardAndWait();
  bool ISPJump();
  // The ready wait after a jump or card reset ("I_x24", "I_x87").
  bool WaitReadyAfterJump();

  uint8_t m_bForcedToBootCode = 0;  // a forced boot succeeded
  uint8_t m_bKeepRunningFw = 0;     // bring-up leaves a drive on its flash firmware (settings page)

  // ==========================================================================
  // Flash programming through ISP and verify             (MPEngineIspFlash.cpp)
  // ==========================================================================

  // The normal code of the recipe's MP image (burn-in image with rdt; binType, when
  // not empty, replaces the recipe's) into flash: seed, blocks, the drive's check,
  // programming, header and block read-back compared with the image, the jump and
  // (unless shortCheck) the running-code check. A normal-code size that would send
  // less than the firmware is refused before anything is sent. Step letter F;
  // every failure writes the fail report.
  bool ISPProgramFlash(bool rdt, bool shortCheck, const std::string& binType);
  // Reads the firmware on flash back and compares it with the MP image.
  bool VerifyFirmwareOnFlash();
  // What programming and verifying share first: the image loaded and its header
  // checked, the transfer planned, the seed sent. Every failure writes the fail report.
  bool LoadImageAndSendSeed(const FirmwareLoadRequest& request, bool rdt, isp::FlashPlan& plan);
  // The header read back (headerSectors of it) and checked by the drive on a tester.
  bool VerifyFlashHeader(uint32_t headerSectors);
  // The read-back and compare both share; a difference writes the two dumps.
  bool ReadBackFlashBlocks(const std::vector<isp::Transfer>& blocks);
  // The two dump files of a compare failure, written whole and one slot at a time;
  // best effort: they never change the step's code and message.
  void SaveVerifyDumps(const uint8_t* expected, const uint8_t* read, uint32_t bytes);

  // ==========================================================================
  // Card information                                      (MPEngineCardInfo.cpp)
  // ==========================================================================

  // What the drive is made of: IDENTIFY, the drive's flash ID, the system
  // information, the flash ID of every position (texts in m_StringBlock[0..63]);
  // then, unless skipTableChecks, either the drive's info block into m_Buffer512A
  // (readInfoBlock) or the scan-all check: every present CE against the drive's
  // flash ID, the recipe's CHCEMap, the flash map file's CE map and the expected
  // flash count (the drive's own with countFromDevice, else Flh_Number). A failed
  // check saves the table as ".\ScanAllID-<slot>.txt"; with skip_check_Flash = 1
  // the step goes on with its code and message recorded. No fail report.
  bool GetCardInfomation(bool readInfoBlock, bool skipTableChecks, bool compareWithRecipe, bool countFromDevice);
  // The flash count of the system information against Flh_Number (no step calls it).
  bool CheckFlashNumber();

  uint16_t m_FoundCeMap = 0;  // positions 0-15 found by the last scan-all check
  int m_FoundCeCount = 0;     // positions found by the last scan-all check

  // ==========================================================================
  // Controller and flash configuration check            (MPEngineFlashConfig.cpp)
  // ==========================================================================

  // The recipe against the drive, in this order, the first difference failing:
  // controller type ("S_D02"), card information, firmware support ("M_D14"), dash
  // version (mode 4, "M_D20"), with readInfoBlock the drive's info block (mode 4:
  // its good-card marks) and running code, flash count ("M_D09", not with dynamic
  // CE), type ("M_D10"/"S_D03"), maker ("M_D12"), flash ID overall and per CE
  // ("M_D06": a match of either masked half passes), physical capacity ("M_D11"),
  // DRAM size ("D_D01"; 5 = not set) and SATA speed ("M_D02"). Then the info block
  // and, with rdtRecord, the burn-in record (from the block, else the table) and
  // its CE map. Step letter D; every failure writes the fail report.
  bool CheckFlashConfig(int mode, bool readInfoBlock, uint8_t* rdtRecord);
  // Sorts the running firmware by its name (boot, burner, firmware, burn-in
  // firmware; the custom or expected name counts as firmware, any name in mode 4)
  // and brings the drive to its boot code (at most one forced boot), where
  // IDENTIFY shows a "QX00" model. Stores messages only, no code.
  bool CheckFwNameOnBootCode(int mode, bool ignored, int ignored2, const std::string& expectedName, uint8_t* out);
  // The scan-all table, then the unique ID of every present entry (all are tried).
  bool ReadAllFlashUniqueID();
  // After a failed good-card mark: the drive's system information saved as
  // ".\RecordSystemInfoBlock_<serial>.Bin", best effort (the code stays).
  void SaveGoodMarkSystemInfo();

  // ==========================================================================
  // eFuse and IC version                                     (MPEngineEFuse.cpp)
  // ==========================================================================

  // The fuse registers (device/EFuseLayout.h) are read with the eFuse access open;
  // every step that opened it closes it again on every exit (best effort: a failed
  // close changes neither the result nor the recorded code). Register failures
  // carry the register step's code with the letter S and write the fail report.
  // mode 1: the UART and JTAG fuses against the two must-be-disabled flags
  // ("M_D53"); else the die identity is decoded into m_DieIdentity, reported
  // (quiet: only the controller ID line) and checked ("M_D52", not when quiet).
  bool CheckEFuseInfo(int mode, bool quiet, bool uartMustBeDisabled, bool jtagMustBeDisabled);
  // Blows the UART and JTAG fuses that are still enabled; a failed cut power-resets
  // the card and starts over (three retries in one call, shared by the fuses;
  // "T_x18" after that). A blown fuse reads disabled and is not cut again. The AES
  // fuse has no state bit to tell whether it is blown and is never cut.
  bool CutEFuse(bool cutUart, bool cutJtag, bool cutAes);
  // Reads the IC version into the IC flags; true only for a QX7310 that is not an
  // RM5170 (other versions fail without a code of their own).
  bool CheckICVer();

  int32_t m_DieIdentity[8] = {};  // trim good die, Y, X, wafer ID, lot IDs 4, 3, 2, 1
  uint8_t m_bIcRM5170 = 0;        // set by the IC version check with m_bIcQX7310

  // ==========================================================================
  // DEVSLP check and DRAM test                         (MPEngineDevSlpDram.cpp)
  // ==========================================================================

  // Drives the DEVSLP signal through the tester board (a bridge, or a tester
  // firmware that reports its page information): the drive must enable the
  // feature within 10 passes, leave the ready state while the signal is asserted
  // and be ready again within 10 s of its release, still on its firmware. Step
  // letter W.
  bool CheckDEVSLP();
  // The DRAM size of the system information against [Options] DDRSize ("D_S01");
  // unless sizeOnly, one random pattern written by DMA over the DRAM test range in
  // chunks (128 sectors, 256 once the wide transfer works on the tester,
  // [Write_Read DDR] SC within 1..256 - 255 on a bridge), read back and compared
  // ("D_S02" with the dumps ReadBackDDR-3/-6). The chunk that would reach the end
  // of the range is not tested. Step letter S.
  bool SDRWriteReadTest(CProgressTarget* progress, int share, uint8_t sizeOnly);

  // ==========================================================================
  // Bad-block scan with automatic capacity                (MPEngineScanBad.cpp)
  // ==========================================================================

  // Judges the flash by the bad blocks of its table, per CE slot, die and plane.
  // earlyScan: the early-bad form (burn-in record cross-check and CE map adoption,
  // early counts against the per-plane limit, automatic capacity); else the
  // later-bad form (later and early counts, the later limit per CE, the burn-in
  // summary) with countMode 0 (later and early), 2 (later only), 1 or 3. The
  // progress advances by at most progressShare. fromLaterBadPage: run by the Later
  // Bad Result page (no cross-check, listing on; with showDeviceInfo also firmware
  // version, info-block percent and SMART spare count). blockRecord, when given, is
  // filled ("SCA1" / "SCA2"). Failures: "F_J10", "F_J27", "F_T34", "I_J08" (a flash
  // geometry the scan cannot divide by), "I_x06"; all but the last write the fail
  // report. The BBT buffer is freed on every path.
  bool ScanBadBlock(bool earlyScan, int countMode, CProgressTarget* progress, int progressShare, bool fromLaterBadPage,
                    BlockInfoRecord* blockRecord, bool showDeviceInfo);

  std::string m_BadCountSummary;  // ",%d/NA" (early form) or ",%d/%d" per visited CE
  uint32_t m_EarlyBadTotal = 0;   // later-bad form: sums of the visited CEs
  uint32_t m_LaterBadTotal = 0;
  // Set only on the Later Bad Result page's own engine: its bad-block limit text
  // ("" or "0" no limit, a number of bad blocks per plane, or a number followed by
  // "%" of the blocks per CE). The scan then runs without automatic capacity and
  // the recipe's later limit and applies this limit from the first die. Nothing
  // process-wide: other engines never see it.
  std::optional<std::string> m_LaterBadPageLimit;
  std::vector<uint16_t> m_BbtList;       // one die's block list (0xFFFF: empty)
  std::vector<uint16_t> m_BbtLaterList;  // 13 slices of one die's list, one per later sub-type

  // ==========================================================================
  // Flash interface timing-window scan                 (MPEngineTimingScan.cpp)
  // ==========================================================================

  // Sends the pad and drive block, writes a random page into every present die's
  // cache and, for each REB duty of [Options] Start_REB_Duty..End_REB_Duty, scans
  // every bank and die of both channels for their read and write edges. Chooses
  // the duty with the widest common read window for the first and the last channel,
  // checks every present bank and die of it against Scan_Window_Criteria and keeps
  // m_ReadMaxDuty, ScanValueRe and ScanValueWr for the info block. Writes
  // "<tool>_ScanWindowLog\<serial>.txt". Serves drives of two channels.
  bool Scan_Flash_SDLL();
  // The block's recipe: the engine's interface and clock, the keys of
  // [Options] and [Scan_SDLL_Para].
  timingscan::PadRecipe ReadPadRecipe(int flashInterface, int flashClock);

  timingscan::WindowTable m_ScanWindows;    // edges per duty, channel, bank, die
  uint32_t m_ReadWindowCentre[16][4] = {};  // [duty value][channel]
  uint32_t m_WriteWindowCentre[16][4] = {};

  // ==========================================================================
  // Burn-in log readout and verdict                      (MPEngineRdtResult.cpp)
  // ==========================================================================

  // Reads the logs the burn-in firmware left on the drive (temperature and the
  // burn-in info record, special tests, bad blocks and ECC bits, DRAM), writes
  // them as report lines and, with saveCsv, as CSV files under "<root>\RDT\", and
  // gives the burn-in verdict (true = passed). preCheckOnly: only whether the drive
  // runs the burn-in firmware. dramOnly: the burn-in tested the DRAM only (three
  // sensors, no flash logs). rdtInfo64 receives the info record found in the
  // temperature log; blockSummary the limit values and per-CE counts;
  // ignoreFlashFailures drops the per-CE judgement from the verdict. The progress
  // target advances twice by span / 2. Step letter T.
  bool CheckRDTResult(bool saveCsv, int unused, CProgressTarget* progress, int span, bool dramOnly, bool preCheckOnly,
                      uint8_t* rdtInfo64, BlockInfoRecord* blockSummary, bool ignoreFlashFailures);

  // Set only on the RDT Result page's own engine: the per-plane bad-block limit of
  // the readout's per-CE judgement (the same forms as m_LaterBadPageLimit).
  std::optional<std::string> m_RdtPageLimit;
  uint16_t m_RdtCeMap = 0;                   // CE map of the info record (dynamic-CE mode)
  uint32_t m_RdtSpecialLogSectors = 0;       // special test log size of the last readout
  int m_RdtTotalLoop = 0;                    // total loop of the bad-block log's last record
  int m_RdtRunLoop = 0;                      // run loop of the bad-block log
  uint32_t m_RdtSlcLaterBad[32][4][4] = {};  // SLC-mode later bad [CE][channel][plane]

 private:
  void AllocateBuffers(uint32_t cmdBufferSize);
  void InitRunFormSettings();
  // True when the page areas are there; else records "Z_x01" and gives false.
  bool PageAreasReady();

  bool m_Usable = false;
  CStopRequest m_Stop;
};
