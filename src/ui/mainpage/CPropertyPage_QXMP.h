// The "Main Function" page: the slot grid, Scan and Start, the parameter-file
// choice and its summary, the station, capacity, flash map and Flash ID Mask
// choices, the count boxes and the mapping controls.
//
// The page binds its widgets to the window-free logic of this folder: slot boxes
// and progress come from CMainPageSlots (which worker and identify threads write,
// and which a GUI timer paints), folders and counts from CRunBookkeeping, settings
// from ToolSettings. No other thread touches a widget.
#pragma once

#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/SataTester.h"
#include "ui/controls/CPropertyPage.h"
#include "ui/mainpage/MainPageSlots.h"
#include "ui/mainpage/RunBookkeeping.h"
#include "ui/mainpage/SlotGridLayout.h"
#include "ui/mainpage/StartRun.h"

class QCheckBox;
class QDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
namespace plat {
class DeviceChangeWatcher;
}
namespace ctl {
class CColorEdit;
class CImageButton;
}  // namespace ctl

namespace mainpage {

inline constexpr int kGridSlots = 32;
inline constexpr int kTesterSlots = 24;
inline constexpr int kCheckFailMark = 0xF0;

class CPropertyPage_QXMP : public ctl::CPropertyPage {
  Q_OBJECT

 public:
  explicit CPropertyPage_QXMP(QWidget* parent = nullptr);
  ~CPropertyPage_QXMP() override;

  void OnInitDialog() override;
  bool OnSetActive() override;
  // Closing the program while a run is under way asks the operator first; on yes
  // every slot is stopped and the window closes once the run has ended. When idle
  // the window closes at once.
  bool OnQueryClose() override;

  // Page operations.
  void ApplyPageSettings();
  void LayoutSlots(unsigned count, int top, int margin, unsigned width, unsigned height);
  void OnBnClickedScan();
  void OnBnClickedStart();
  void OnAccelStart();
  void OpenSlotReport(int slot);
  bool CheckSlotTester(int port, int slot);
  bool ReadSlotTesterPage(int port, int slot);
  void FillParamFileList();
  void ShowSetupInfo();
  void RefreshPageState();
  void ShowStopping();  // the slots under test say that the run is stopping
  std::string LoadMainCaption(int id);

  // Control handlers.
  void OnCheckLockIni();
  void OnSelchangeParamFile();
  void OnDropdownParamFile();
  void OnBnClickedCopy();
  void OnSelchangeStation();
  void OnSelchangeCapacity();
  void OnChangeFlashIdMask();
  void OnCheckKeepSN();
  void OnCheckShort();
  void FillFlashMapList();
  void OnSelchangeFlashTypeFile();
  void OnSelchangeFlashCEType();
  void OnBnClickedClear();
  // "Reset": the yield counts of the station's total log go to 0.
  void OnBnClickedReset();
  void OnSelchangeSlotNumber();
  // WM_DEVICECHANGE, delivered on the GUI thread.
  void OnDeviceChangeEvent(plat::DeviceChange change, const std::string& link);

  // The run Start began (passes, counters); its end re-enables Scan and Start.
  CStartRun& Run() { return *startRun_; }
  // Runs the page's modal dialogs (slot result, Flash ID, Error Code List, SN
  // Setting); by default QDialog::exec. Tests answer them instead of the person.
  using DialogRunner = std::function<int(QDialog& dialog)>;
  void SetDialogRunner(DialogRunner runner) { runDialog_ = std::move(runner); }
  // The result dialog's go-on starts the single-slot run a second later through
  // this (by default a single-shot timer); tests take the call instead.
  using DelayedCall = std::function<void(int delayMs, std::function<void()> call)>;
  void SetDelayedCall(DelayedCall later) { delayedCall_ = std::move(later); }
  void OnBnClickedErrorList();
  void OnBnClickedEdit();

  // What the page holds and shows.
  CMainPageSlots& Slots() { return *slots_; }
  CRunBookkeeping& Bookkeeping() { return bookkeeping_; }
  CSataTester& Tester() { return m_tester; }
  int SlotCount() const { return m_nSlotNumber; }
  const SlotGridPlan& GridPlan() const { return plan_; }
  QWidget* SlotGrid() const { return grid_; }
  QPushButton* SlotButton(int slot) const { return slotButtons_[slot - 1]; }
  ctl::CColorEdit* StatusBox(int slot) const { return status_[slot - 1]; }
  QProgressBar* ProgressBar(int slot) const { return progress_[slot - 1]; }
  ctl::CImageButton* ScanButton() const { return scan_; }
  ctl::CImageButton* StartButton() const { return start_; }
  ctl::CImageButton* ElapsedButton() const { return elapsed_; }
  QComboBox* ParamFileCombo() const { return paramFile_; }
  QComboBox* StationCombo() const { return station_; }
  ctl::CColorEdit* ModeBox() const { return modeBox_; }
  QComboBox* CapacityCombo() const { return capacity_; }
  QComboBox* SlotNumberCombo() const { return slotNumber_; }
  QComboBox* FlashTypeFileCombo() const { return flashTypeFile_; }
  QComboBox* FlashCETypeCombo() const { return flashCEType_; }
  QCheckBox* LockCheck() const { return lock_; }
  QCheckBox* KeepSnCheck() const { return keepSn_; }
  QCheckBox* ShortCheck() const { return short_; }
  QCheckBox* ScanAllIdCheck() const { return scanAllId_; }
  QLineEdit* FlashIdMaskEdit() const { return flashIdMask_; }
  QPushButton* SnEditButton() const { return snEdit_; }
  QPushButton* ErrorListButton() const { return errorList_; }
  QPushButton* ResetButton() const { return reset_; }
  // The controls that write the run's settings (tool settings, the working
  // parameter file, the serial-number rule) or its counts; all are off during a run.
  std::vector<QWidget*> RunSettingControls() const;
  QLineEdit* SerialBox() const { return serial_; }
  QLineEdit* ModelBox() const { return model_; }
  QListWidget* InfoList() const { return infoList_; }
  QLineEdit* TotalBox() const { return total_; }
  QLineEdit* GoodBox() const { return good_; }
  QLineEdit* BadBox() const { return bad_; }
  QLabel* SummaryLabel(int id) const;  // 1760..1764
  std::vector<std::string> IniFiles() const { return m_iniFiles; }

  // Scan's results (slot numbers 1..48).
  int m_nTesterCount = 0;
  bool m_bTesterFound = false;
  int m_nMaxSlot = 24;
  std::array<int, 49> m_fwCheckFail{};
  std::array<int, 49> m_pageReadFail{};
  std::array<int, 49> m_testerType{};
  std::array<int, 49> m_usbMode{};
  std::string m_strTesterFw;
  int m_bTesterWarning = 0;
  std::string m_strFlashId;
  int m_nFlashIdCount = 0;
  bool m_bFlashIdKnown = false;
  int m_nStation = 0;
  int m_nSlotNumber = 8;
  bool m_bLayoutDone = false;
  bool m_bSingleSlotResult = false;
  std::array<std::string, 48> m_label;
  std::array<bool, 49> m_bSlotEnabled{};

  // The pass state the start controller sets: while true, Scan, Start, the
  // accelerator and every control of RunSettingControls() are off.
  void SetRunActive(bool active);
  bool RunActive() const { return runActive_; }
  // Copies the member captions into the slot buttons.
  void UpdateSlotCaptions();
  // Shows the counts kept by the bookkeeping.
  void ShowCounts();
  // Paints the slots' progress and the elapsed time and follows the run (GUI timer).
  void RefreshSlotDisplays();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  void LayoutControls();
  void StartDeviceWatch();
  void RestoreParamFileChoice();
  void FillStationCombo();
  void FillCapacityList(bool withLimit);
  void SetCombo(QComboBox* combo, const std::string& text);

  std::unique_ptr<CMainPageSlots> slots_;
  CRunBookkeeping bookkeeping_;
  CSataTester m_tester;
  SlotGridPlan plan_;
  std::vector<std::string> m_iniFiles;
  int rememberedIndex_ = -1;
  bool runActive_ = false;
  bool scanning_ = false;       // a U2A Scan's worker is under way (the page waits for it)
  bool closeAfterRun_ = false;  // the operator chose to close: the run is being stopped
  bool filling_ = false;
  DialogRunner runDialog_;
  DelayedCall delayedCall_;
  std::unique_ptr<plat::DeviceChangeWatcher> watcher_;
  std::unique_ptr<CStartRun> startRun_;  // after slots_ and bookkeeping_: it goes first

  QWidget* grid_ = nullptr;
  std::array<QPushButton*, kGridSlots> slotButtons_{};
  std::array<ctl::CColorEdit*, kGridSlots> status_{};
  std::array<QProgressBar*, kGridSlots> progress_{};
  ctl::CImageButton* scan_ = nullptr;
  ctl::CImageButton* start_ = nullptr;
  ctl::CImageButton* elapsed_ = nullptr;
  ctl::CColorEdit* yieldBox_ = nullptr;
  ctl::CColorEdit* setupBox_ = nullptr;
  ctl::CColorEdit* modeBox_ = nullptr;
  QLabel* customMode_ = nullptr;
  QLineEdit* total_ = nullptr;
  QLineEdit* good_ = nullptr;
  QLineEdit* bad_ = nullptr;
  QPushButton* reset_ = nullptr;
  QLabel* totalLabel_ = nullptr;
  QLabel* goodLabel_ = nullptr;
  QLabel* badLabel_ = nullptr;
  QLabel* iniLabel_ = nullptr;
  QComboBox* paramFile_ = nullptr;
  QCheckBox* lock_ = nullptr;
  QPushButton* copy_ = nullptr;
  QComboBox* station_ = nullptr;
  QComboBox* capacity_ = nullptr;
  QComboBox* flashTypeFile_ = nullptr;
  QComboBox* flashCEType_ = nullptr;
  QPushButton* clear_ = nullptr;
  QLabel* maskLabel_ = nullptr;
  QLineEdit* flashIdMask_ = nullptr;
  QCheckBox* dontCareCe_ = nullptr;
  QCheckBox* scanAllId_ = nullptr;
  QCheckBox* keepSn_ = nullptr;
  QCheckBox* short_ = nullptr;
  QCheckBox* mapByHub_ = nullptr;
  QCheckBox* mapByDriveNo_ = nullptr;
  QCheckBox* mapLock_ = nullptr;
  QLabel* slotNumberLabel_ = nullptr;
  QComboBox* slotNumber_ = nullptr;
  QLabel* snLabel_ = nullptr;
  QLineEdit* serial_ = nullptr;
  QLabel* modelLabel_ = nullptr;
  QLineEdit* model_ = nullptr;
  QPushButton* snEdit_ = nullptr;
  QPushButton* errorList_ = nullptr;
  QListWidget* infoList_ = nullptr;
  std::array<QLabel*, 5> summary_{};  // 1760..1764
  QTimer* displayTimer_ = nullptr;
};

}  // namespace mainpage
