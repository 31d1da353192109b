// CMPWorker: one slot's share of a run pass. A page makes one worker per slot
// that takes part and posts it to the pass's CWorkerPool; a pool thread calls Run,
// which waits 3 s, makes the slot's engine, runs the operation of the configured
// test station, ends the test with one record of its outcome (SlotOutcome.h) that
// feeds the status box, the page's values (g_SlotResult, the error-code out text,
// the test time, the slot's outcome cell) and the run files, powers the slot off
// in tester mode and deletes the engine and the worker itself.
//
// Run modes: 1, 4 and 10 take the standard path (single, or loop while the loop
// check is ticked); 6, 7, 8 and 9 are the legacy page's slot watches and serial
// scan; any other mode (the legacy Bad Block run's 11) runs nothing and leaves
// the slot idle with the not-run code "H_F8". The operation is chosen by
// ChooseOperation (OperationDispatch.h); when
// none applies, or the engine cannot be made, the slot fails with a code and
// message of its own (H_W01, Z_x01) instead of counting as run.
//
// Operation convention (the station operations follow it): BeginOperation()
// writes "START" to the slot's report; the first failing step ends the operation
// with OperationFailed() (SessionOpenFailed() for the session open, which shows a
// slot without a drive as idle); a pass ends with OperationPassed(take line). Each
// operation ends with its record exactly once through Conclude, which paints the
// status box from it; Publish hands the record to the page at the test's end.
//
// Threads: a worker is used by its one pool thread, which Run binds to the
// slot's timeline of the platform clock (slot n on timeline n). It writes only its own slot's
// status box (a thread-safe model), progress position, count texts, run-state
// entry and g_Slot* entries; shared files are written under the run-log lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "device/StationHelpers.h"
#include "engine/MarksLeftRecord.h"
#include "engine/StopRequest.h"
#include "engine/formats/BlockInfoRecord.h"
#include "run/OperationDispatch.h"
#include "run/RunLocks.h"
#include "run/RunState.h"
#include "run/SlotOutcome.h"
#include "run/WorkerPool.h"

class CMPEngine;
class CProgressTarget;
struct MpPass;
struct MpRecipe;
struct RdtPass;
struct RdtRecipe;
class CSerialDrawOrder;
class CTextTarget;
namespace plat {
class ColorEditModel;
}

// The code of a run in which no station operation ran: an unsupported
// controller, or a run mode and station that no operation serves.
inline constexpr const char* kNoOperationCode = "H_W01";
// The code of a drive an earlier station failed and left its marks on, refused by
// a station that would take those marks for that station's pass.
inline constexpr const char* kMarksLeftCode = "H_M01";

// What the page hands to a worker.
struct WorkerSetup {
  int runMode = 1;
  RunLockArray* locks = nullptr;                 // the pass's run locks (required)
  plat::ColorEditModel* statusBox = nullptr;     // the slot's status box
  CProgressTarget* progress = nullptr;           // the slot's progress bar, 0..100
  int port = 0;                                  // drive index handed to the engine
  std::string portCode;                          // U2A: the port the slot is bound to (empty: by index)
  int slotNo = 0;                                // 1-based
  const std::atomic<bool>* loopCheck = nullptr;  // ticked: loop path; null: never ticked
  std::array<CTextTarget*, 3> countControls{};   // Total, Good, Bad (may be null)
  std::string logFolder;                         // the run's log root folder
  std::string* errorCodeOut = nullptr;           // the slot's final code, "0_00" on a pass
  intptr_t elapsedOwner = 0;                     // the page's elapsed-time control, for the engine
  std::atomic<int>* runState = nullptr;          // the page's run state, indexed by slot - 1
  CStopRequest stop;                             // raised when the run must end early
  double* elapsedOut = nullptr;                  // the slot's last test time in seconds (may be null)
  CSerialDrawOrder* serialOrder = nullptr;       // the pass's serial-draw order; null: arrival order
  SlotOutcomeCell* outcome = nullptr;            // the slot's last record (may be null)
  // The pass's station with its text, handed to the worker and its engines; unset:
  // the worker reads TestStation of the tool settings once, when it is made.
  std::optional<StationSetting> station;
};

class CMPWorker : public CPoolJob {
 public:
  // Records (results file, run logs, serial records, reports, block-info files):
  // a drive is never counted as passed when one of its records could not be
  // written. Such a slot fails with this code and a message that names the file
  // and the system error; a slot that failed already keeps its own code.
  static constexpr const char* kLostRecordCode = "A_x08";

  // Sets the slot text and tool version, reads ControllerType and DEVSLP_Control
  // of the parameter file, and takes the test station of the setup.
  explicit CMPWorker(const WorkerSetup& setup);
  ~CMPWorker() override;
  CMPWorker(const CMPWorker&) = delete;
  CMPWorker& operator=(const CMPWorker&) = delete;

  // The whole slot procedure; deletes the worker at its end, so the poster must
  // not touch it after posting. The worker must have been made with new.
  void Run(int threadArg) override;
  // Deletes the worker without running it, showing the slot as not run (idle,
  // state text "Not run") and leaving "H_F8" (slot not run) as its code.
  void Release() override;

  // Station operations. Each takes no argument, reports its outcome through
  // ReportStatus and returns true when the drive passed.
  virtual bool DoMP();
  virtual bool DoQC();
  virtual bool DoEraseAll();
  virtual bool DoRDT();
  virtual bool Do0MBCheck();
  virtual bool DoUpdateFW();
  virtual bool DoRDTResult();
  virtual bool DoUpdateFWByISP();

  // Paints the slot's status box for the report and records the state (worker
  // status, g_SlotState, run state), by the table in MPWorkerStatus.cpp.
  void ReportStatus(const StatusReport& report);
  // Appends "*" and the note to the box's text, black on red (green).
  void AppendStatusText(const std::string& note);
  void AppendStatusTextGreen(const std::string& note);

  // Counts the test of `outcome` in the total log, error log and run summary and
  // shows the new counts. The caller holds the run-log lock. False when a write
  // failed (noted as a lost record, see FailForLostRecord).
  bool WriteRunLogs(const SlotOutcome& outcome);
  // A drive WriteRunLogs counted as passed, counted again as the failure
  // `failed` it ended with; the caller holds the run-log lock. False when a write
  // failed (noted as a lost record).
  bool RecountAsFailure(const SlotOutcome& failed);
  // Records the failed drive of `outcome` (its serial number and code) in the
  // station's fail serial-number record, queues it and copies the queued entries
  // to the upload folder. Not called by any run path.
  void WriteFailSNRecord(const SlotOutcome& outcome);
  // Adds the line of `outcome` to the results file (g_ResultsFilePath) and rewrites
  // its checksum. The caller holds the run-log lock. False when either write
  // failed (noted as a lost record).
  bool WriteResultsLine(const SlotOutcome& outcome);
  // The results-file checksum of `path`; nullopt when the file cannot be read.
  static std::optional<uint16_t> ComputeResultsChecksum(const std::string& path);
  // Appends the record to the slot's block-info file, replacing the file whole
  // (never a half record); takes the run-log lock. A failure leaves one line in the
  // slot's report.
  void WriteBlockInfoToFile(const BlockInfoRecord& record);
  // Copies `sourcePath` to "<tool folder>Log\#<port>_<station word>_<time>.txt".
  // A copy that fails is noted as a lost record.
  void CopyRunLog(const std::string& sourcePath, int station);
  // The message of the first record of this test that could not be written
  // (the worker's own files and the engine's); empty when none.
  std::string LostRecord() const;

  int GetStatus() const { return m_Status; }
  // The record of the slot's last (or current) test.
  const SlotOutcome& Outcome() const { return m_Outcome; }
  int GetSlotNo() const { return m_SlotNo; }

 protected:
  // --- Operation convention -------------------------------------------------
  // Ends the test with `outcome` (slot number and serial number filled in): the
  // worker keeps it as the test's record and paints the status box from it. A
  // later Conclude of the same test (a stop, a lost record) replaces it.
  void Conclude(SlotOutcome outcome);
  // Notes the start clock and writes "START" to the slot's report.
  void BeginOperation();
  // The common failure end: last error code and error-code out = the engine's
  // code; ReportStatus(0, code, engine message); false.
  bool OperationFailed();
  // The session open's failure end: a slot without a drive ("P_A01", "P_x01")
  // is shown idle (state 4, the code, no message), a session the stop cut short
  // (its report begun) as stopped (OperationStopped); any other code fails as above.
  bool SessionOpenFailed();
  // The pass end: the take line (a plain report line), ReportStatus(1, "Pass"),
  // progress 100, "END", a 100 ms pause, progress 0, error-code out "0_00"; true.
  // With the run's stop requested before the pass is reported, the stopped end
  // instead (both pass ends).
  bool OperationPassed(const std::string& takeLine);
  // The pass end of the operations that give their own: the take line (plain, or
  // a success line), ReportStatus(state, passText), progress 100, the locked
  // volume dismounted ("UN Lock Drive Fail" when that fails), "END", a 100 ms
  // pause, progress 0, error-code out "0_00"; true.
  bool OperationPassedWith(const std::string& takeLine, bool plainLine, int state, const std::string& passText);
  // Concludes the test as passed unless the run's stop was requested (false).
  bool ConcludePass(const std::string& passText, bool secondForm);
  // The end of an operation the run's stop cut short: the slot is recorded as
  // stopped by the operator (kStoppedCode, a failure) and its report ends with the
  // stop's section (CMPEngine::ReportStop); false.
  bool OperationStopped();
  // A failure whose code and message the operation sets itself: SetError, the
  // engine's fail report, then OperationFailed().
  bool FailWithOwnCode(const std::string& code, const std::string& message);
  // The engine's fail report, then OperationFailed().
  bool FailWithReport();
  // Seconds since BeginOperation.
  double OperationSeconds() const;
  // Locks the drive's volume for the operation and says so in the report ("Drive
  // Letter are Locked." / "... Not Locked."); a failure is not an error. Every
  // failure end releases a held volume without dismounting it.
  void LockVolumeForOperation();
  // [Options] CHCEMap read as hexadecimal, its low 16 bits; 0 when empty or not a
  // number.
  uint16_t UiCeMap() const;

  // True when the slot's drive sits on a tester board (not behind a USB-to-ATA
  // bridge), as the engine's command object was made.
  bool TesterMode() const;
  void SetProgress(int position);
  std::mutex& RunLock(size_t index);
  // Waits on the platform clock in slices of at most 100 ms; false (early) once
  // the run's stop is requested.
  bool Pause(uint32_t ms);

  // --- Steps of the MP operation (MPWorkerMP.cpp) ---------------------------
  // DoMP reads its recipe (MpRecipe.h), then runs these over it and the state the
  // operation learns of the drive (MpPass). Each failing step ends the operation
  // and returns false.
  bool MpPreCheck(const MpRecipe& recipe, MpPass& pass);
  bool MpDrawSerial(MpPass& pass);
  bool MpBringUp(const MpRecipe& recipe, MpPass& pass);
  bool MpFromBootCode(const MpRecipe& recipe, MpPass& pass);
  void MpReadBurnInRecord(MpPass& pass);
  bool MpEraseBootedDrive(const MpRecipe& recipe, MpPass& pass);
  bool MpFromRunningCode(const MpRecipe& recipe, MpPass& pass);
  bool MpBuildDrive(const MpRecipe& recipe, MpPass& pass);
  bool MpRestartOnFirmware();
  void MpApplyCeMapRule(const MpRecipe& recipe, const MpPass& pass);
  void MpReadUniqueIds();
  // False, with the engine's code set, when the station's EraseType is not a type.
  bool MpOverrideEraseType(const MpRecipe& recipe, uint8_t& type);
  // False with the engine's code set when the scan or the return to the
  // downloaded code fails.
  bool MpTimingWindowScan(const MpRecipe& recipe, bool flashHoldsFirmware);
  // [RD Debug] TestInFinity, read anew at each call.
  bool MpEndless() const;

  // --- Steps of the burn-in pre-test (MPWorkerRdt.cpp) -----------------------
  // DoRDT reads its recipe (RdtRecipe.h), then runs these over it and what the
  // pre-test learns of the drive (RdtPass). Each failing step ends the operation
  // and returns false.
  bool RdtBringUp(const RdtRecipe& recipe);
  bool RdtEraseBootedDrive(const RdtRecipe& recipe, RdtPass& pass);
  bool RdtFromRunningCode(const RdtRecipe& recipe, RdtPass& pass);
  bool RdtCheckFlash(const RdtRecipe& recipe);
  void RdtSetCeMapBeforeErase(const RdtRecipe& recipe);
  // False when the tool settings' Capacity does not fit the drive's CE count.
  bool RdtCapacityFits(const RdtRecipe& recipe) const;

  // --- Parts of the MP operation (MPWorkerMPCheck.cpp) ------------------------
  // The serial number under the info-block lock: the drive's own (KeepSN, read
  // from IDENTIFY) or a new one from the serial-number rule.
  bool DrawSerialForMP();
  // The data-path test of the finished drive: copy-compare (DMA, or PIO for QC) or
  // the write-read burn-in the settings ask for, with `share` of the progress bar.
  bool RunDataPathTest(int share, bool pio);
  // Sensors, data path, second bad-block scan, eFuse cut, info-block mark, SMART,
  // capacity and identity.
  bool CheckFinishedDrive(BlockInfoRecord& record, bool burnInChecked);
  bool CheckCapacityAndIdentity();
  // The pass end of the MP operation with its pass text.
  void ReportMpPass(bool shortRun);

  // --- Points the tests replace ----------------------------------------------
  // The tester's card-detect state: 1 drive present, 4, 5 or 255 no drive.
  virtual int DetectCard();
  // Switches the tester slot's power off at the end of a test (tester mode).
  virtual void PowerOffSlot();
  // The slot's engine for one test; nullptr when it cannot be made.
  virtual std::unique_ptr<CMPEngine> MakeEngine(intptr_t elapsedOwner);

  // --- Fields ----------------------------------------------------------------
  RunLockArray* m_pLocks = nullptr;
  CSerialDrawOrder* m_pSerialOrder = nullptr;  // null: slots draw serials as they arrive
  std::unique_ptr<CMPEngine> m_pEngine;
  plat::ColorEditModel* m_pStatusBox = nullptr;
  CProgressTarget* m_pProgress = nullptr;
  std::array<CTextTarget*, 3> m_CountControls{};
  std::string m_LastErrorCode;     // key of the summary's error list
  std::string m_LastErrorMessage;  // of a failure without an engine
  std::string m_SlotText;          // "%d" of the slot number
  std::string m_ToolVersion;       // "V2.05"
  std::string m_LogFolder;
  std::string m_TotalLogPath;  // set by WriteRunLogs
  // What the last WriteRunLogs counted of a passed drive (RecountAsFailure).
  struct CountedPass {
    bool total = false;
    bool good = false;
    bool lastSerial = false;
    std::optional<std::string> lastSerialBefore;  // the total log's last serial number before it
    bool pass = false;
  };
  CountedPass m_CountedPass;
  void ShowCounts(int total, int good, int bad);
  std::string m_ErrorLogPath;  // set by WriteRunLogs
  std::string* m_pErrorCodeOut = nullptr;
  const std::atomic<bool>* m_pLoopCheck = nullptr;
  intptr_t m_ElapsedOwner = 0;
  int m_SlotNo = 0;
  int m_RunMode = 0;
  int m_Status = -1;  // the state last reported
  int m_Port = 0;
  std::string m_PortCode;  // U2A: the port bound at the pass start
  std::atomic<int>* m_pRunState = nullptr;
  uint8_t m_DevSlpControl = 0;        // [Options] DEVSLP_Control == 1
  uint8_t m_SupportedController = 0;  // [Device Info] ControllerType begins with QX7310
  std::string m_TextBuffer;           // ControllerType, later reused by the operations
  std::string m_StartTime;            // "%04d/%02d/%02d_%02d:%02d:%02d" at the test's start
  std::string m_EndTime;              // "%02d:%02d:%02d", set by WriteResultsLine
  uint64_t m_StartClock = 0;          // platform clock around the operation (ms)
  uint64_t m_EndClock = 0;
  double m_Elapsed = 0;  // seconds
  double* m_pElapsedOut = nullptr;
  uint64_t m_OperationStartClock = 0;  // set by BeginOperation
  bool m_VolumeLocked = false;         // the operation holds the drive's volume
  uint32_t m_CapacityMB = 0;           // the MP operation's capacity (MB)
  std::string m_ModelText;             // ... and the identity texts of its pass text
  std::string m_SerialText;
  StationSetting m_Station;   // the station and its text, as the pass read them
  int m_TestStation = 0;      // m_Station.number
  bool m_StopIfFail = false;  // [RD Debug] StopIfFail == 1
  bool m_OnlyDoISP = false;   // [Options] OnlyDoISP != 0
  CStopRequest m_Stop;
  std::string m_BlockInfoFolder;  // BlockInfoFolder()

 private:
  // Notes a write of one of the test's records that failed (the first is kept);
  // returns `written`.
  bool CheckRecordWrite(bool written, const char* what, const std::string& path);
  // After the operation: a passed drive with a lost record fails (FailForLostRecord).
  bool ConfirmRecords(bool passed);
  // A record of the test is lost: a passed slot becomes a failed one with
  // kLostRecordCode and the lost record's message (status box, error-code out,
  // slot result); a failed slot keeps its code. The message goes to the debug
  // output either way. Returns false (the slot's new verdict).
  bool FailForLostRecord(bool passed);
  // The engine's records of a failure, for a failed test that has none yet.
  void WriteFailRecordsOnce();
  std::string m_LostRecord;  // the worker's own first lost record of this test
  SlotOutcome m_Outcome;     // the record of the current test
  bool m_Concluded = false;  // the current test has its record
  // The record was settled before the run's stop was requested (Conclude): a stop
  // that comes later does not replace it.
  bool m_SettledBeforeStop = false;
  SlotOutcomeCell* m_pOutcomeOut = nullptr;

  // Hands the test's record to the page: g_SlotResult, the error-code out text,
  // the test time and the slot's outcome cell, all from the record.
  void Publish();
  // A test whose operation returned without a record gets one from its result.
  void ConcludeUnreported(bool passed);
  // A test that did not pass takes back the marks its station noted as at risk
  // (CMPEngine::TakeBackMarks), before the test's records are written; a mark that
  // stays is said in the outcome's message (kMarksLeftNote) and records.
  void TakeBackMarksOfFailure();
  // The line's record of marks an earlier failed station left on this drive
  // (engine/MarksLeftRecord.h), looked up by the serial the drive gives at its
  // first answer; none without a record file. Kept for the test.
  void LookUpMarksLeft();
  // A station that stands on a mark an earlier failed station left on the drive
  // (the stage marks: `stage`; burn-in firmware: `firmware`) refuses the drive with
  // kMarksLeftCode and its fail report; true when it did.
  bool RefusedForMarksLeft(bool stage, bool firmware);
  // A pass of a station that makes the drive's marks anew takes them off the
  // record of marks left.
  void DropMarksLeftOfPass();
  std::string m_ArrivalSerial;                 // LookUpMarksLeft: the drive's serial then
  std::optional<marksleft::Left> m_MarksLeft;  // LookUpMarksLeft: what the record lists

  void RunStandardPath();
  void RunWithoutOperation();
  void RunSinglePath();
  void RunLoopPath();
  bool LoopTicked() const;
  bool Dispatch();
  bool DispatchOperation();
  bool FailWithoutOperation(WorkerOperation operation);
  void FailWithoutEngine();
  void StartTest();
  void EndTest();
  void NoteEngineStatus();
  void ReportNotRun();
  void SetRunState(int value);
  int GetRunState() const;
  void ReportLine(const std::string& line);
  void ReleaseVolume();

  // Legacy page (MPWorkerLegacy.cpp).
  void RunOneDetect();
  void RunRemovalThenInsertion();
  void RunRemovalMark();
  void RunSerialScan();
  bool WatchSlot(const std::function<bool(int detect)>& seen);
  void EndLegacy(bool powerOff);
  void PaintBox(uint32_t textColor, uint32_t backColor, const std::string* text);
};
