// The earlier single-page station: 24 test slots (of the 48 rows its dialog
// carries), the tester detection, the QC (F8), Initial (F4), Bad Block and
// Pretest runs over all slots, the good and bad card counts, the parameter
// profiles and the per-slot report viewer.
//
// A run stays inside its button's handler: each pass posts one run worker per
// slot with a drive (CStationPass) on a helper thread while the page keeps
// handling events, then counts the pass's slot codes into the run logs. QC and
// Initial end with a finish phase in which workers watch the slots until the
// button ("Finish") is pressed again. While a pass runs, every other run trigger
// does nothing.
#pragma once

#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ProgressTarget.h"
#include "run/StationPass.h"
#include "run/WorkerPool.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
namespace ctl {
class CColorEdit;
class CImageButton;
}  // namespace ctl

namespace legacy {

using ctl::CColorEdit;
using ctl::CImageButton;
class CShapedBitmapButton;

class CFirstPropertyPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSlots = 24;
  static constexpr int kRows = 48;
  // Run modes the buttons give the workers.
  static constexpr int kModeInitial = 1;
  static constexpr int kModeQC = 4;
  static constexpr int kModePretest = 10;
  static constexpr int kModeBadBlock = 11;
  static constexpr int kModeFinish = 7;

  // Runs the workers of one pass and returns when every one has ended; writes
  // each slot's code into codes[slot - 1]. The default posts run workers.
  using PassRunner =
      std::function<void(int runMode, const std::vector<PassSlot>& passSlots, std::vector<std::string>& codes)>;
  // Fills ports[slot] (passSlots 1..24) with the drive of the tester in that slot, 0
  // for none; false when the detection failed. The default asks CSataTester.
  using TesterFinder = std::function<bool(std::array<int, kSlots + 1>& ports)>;

  explicit CFirstPropertyPage(QWidget* parent = nullptr);
  ~CFirstPropertyPage() override;

  void SetPassRunner(PassRunner runner) { passRunner_ = std::move(runner); }
  void SetTesterFinder(TesterFinder finder) { testerFinder_ = std::move(finder); }

  void OnInitDialog();
  void OnSetActive();
  void ShowProductInfo();
  void ResetSlotDisplays();
  void ArrangeSlots();
  // The indicator button shows bitmap 268.
  void SetIndicatorBitmap();

  void OnBnClickedQC();
  void OnBnClickedInitial();
  void OnBnClickedBadBlock();
  void OnBnClickedPretest();
  void OnBnClickedClearRecord();
  void OnBnClickedDetectTesters();
  void OnBnClickedLock();
  // The tester of `slot` on drive `port`: its firmware is new enough / its
  // information page reads. Each notes the tester's type for the slot.
  bool CheckTesterFirmware(int port, int slot);
  bool CheckTesterPage(int port, int slot);
  int FirmwareMark(int slot) const { return firmwareMark_[slot]; }
  // Asks for a parameter file (an existing file) and copies it in (ReloadParamFrom).
  void OnBnClickedReloadParam();
  // Copies `chosen` over the parameter file (the file dialog's choice).
  void ReloadParamFrom(const std::string& chosen);
  void FillProfileCombo();
  void OnSelchangeProfileCombo();
  // The report file of a slot (1..48) and the viewer opened on it.
  std::string SlotReportPath(int slot) const;
  void OpenSlotReport(int slot);

  bool Running() const { return running_; }
  const std::string& LogRoot() const { return logRoot_; }
  int SlotPort(int slot) const { return slot >= 1 && slot <= kSlots ? ports_[slot] : 0; }
  CColorEdit* StatusBox(int slot) const { return status_[slot - 1]; }
  QProgressBar* ProgressBar(int slot) const { return progressBars_[slot - 1]; }
  QPushButton* ReportButton(int slot) const { return reportButtons_[slot - 1]; }
  CImageButton* QCButton() const { return qc_; }
  CImageButton* InitialButton() const { return initial_; }
  CImageButton* BadBlockButton() const { return badBlock_; }
  CImageButton* PretestButton() const { return pretest_; }
  CImageButton* TimeButton() const { return time_; }
  CImageButton* ReloadButton() const { return reload_; }
  QLineEdit* TotalBox() const { return total_; }
  QLineEdit* GoodBox() const { return good_; }
  QLineEdit* BadBox() const { return bad_; }
  QLineEdit* SerialBox() const { return serial_; }
  QListWidget* InfoList() const { return info_; }
  QComboBox* ProfileCombo() const { return profiles_; }
  QCheckBox* AutoDetectCheck() const { return autoDetect_; }
  QCheckBox* LoopCheck() const { return loop_; }
  QCheckBox* LockCheck() const { return lock_; }
  std::vector<std::string> ProfileList() const { return profileList_; }
  // The record of slot `slot`'s last test in a pass the page ran itself; none when
  // it had none.
  std::optional<SlotOutcome> SlotRecord(int slot) const;

 Q_SIGNALS:
  // The report viewer is about to open (tests answer it instead of the person).
  void slotReportOpening(int slot, const QString& reportPath, const QString& folder);
  // Reload Param's file dialog is about to run (tests answer it instead of the person).
  void paramFileDialogOpening(QFileDialog* dialog);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct RunKind;
  void RunButton(const RunKind& kind);
  bool RunPass(const RunKind& kind, int runMode, std::vector<std::string>& codes, bool keepState);
  void RunAndPump(int runMode, const std::vector<PassSlot>& passSlots, std::vector<std::string>& codes, bool keepState);
  void EnableRunButtons(bool enable);
  void ShowCounts(const std::string& total, const std::string& good, const std::string& bad);
  void ShowElapsed();
  void DefaultPass(int runMode, const std::vector<PassSlot>& passSlots, std::vector<std::string>& codes,
                   bool keepState);

  CWorkerPool pool_;  // one thread per slot of a pass; shut down at its end
  std::array<CColorEdit*, kRows> status_{};
  std::array<QProgressBar*, kRows> progressBars_{};
  std::array<QLineEdit*, kRows> infoBoxes_{};
  std::array<QPushButton*, kRows> reportButtons_{};
  std::array<CProgressPosition, kRows> progress_;
  std::array<int, kSlots + 1> ports_{};
  std::array<bool, kSlots + 1> selected_{};
  std::array<int, kSlots + 1> firmwareMark_{};  // 240: the tester needs new firmware
  std::array<int, kSlots + 1> pageMark_{};      // 240: its page could not be read
  std::array<int, kSlots + 1> testerType_{};
  std::array<int, kSlots + 1> testerPageValue_{};
  std::string testerVersion_;
  CImageButton* reload_ = nullptr;
  CImageButton* initial_ = nullptr;
  CImageButton* badBlock_ = nullptr;
  CImageButton* clearRecord_ = nullptr;
  CImageButton* pretest_ = nullptr;
  CImageButton* qc_ = nullptr;
  CImageButton* time_ = nullptr;
  CShapedBitmapButton* indicator_ = nullptr;
  CShapedBitmapButton* detect_ = nullptr;
  QLineEdit* total_ = nullptr;
  QLineEdit* good_ = nullptr;
  QLineEdit* bad_ = nullptr;
  QLineEdit* serial_ = nullptr;
  QLabel* serialLabel_ = nullptr;
  QListWidget* info_ = nullptr;
  QComboBox* profiles_ = nullptr;
  QCheckBox* autoDetect_ = nullptr;
  QCheckBox* loop_ = nullptr;
  QCheckBox* lock_ = nullptr;
  std::vector<QWidget*> hidden_;
  QTimer* elapsedTimer_ = nullptr;
  QTimer* progressTimer_ = nullptr;

  PassRunner passRunner_;
  TesterFinder testerFinder_;
  std::vector<std::string> profileList_;
  std::map<int, SlotOutcome> lastRecords_;  // by slot, of the passes the page ran itself
  std::string logRoot_;
  std::string serialRecord_;
  int logKind_ = 4;
  int startFlag_ = 1;
  bool running_ = false;
  bool quitHeld_ = false;
  std::atomic<bool> autoDetectTicked_{false};  // a quit arrived during a pass: end the run, then quit
  uint64_t startClock_ = 0;
};

}  // namespace legacy
