// What the Later Bad Result and RDT Result pages share: the disk list and
// "Show Result" that starts one worker on the chosen drive, the bad-block limit,
// the status box and progress bar, the lists and count fields of a ResultView,
// "Load Data" (a saved report), "Open File" (the slot's report) and "Block Map"
// (the map dialog over the slot's report). The two pages differ in their run,
// their lists' columns, their fields and their run folder.
//
// The worker never touches a widget: it writes the page's progress and status
// models and hands back a ResultView, which the page shows when the worker has
// ended. One worker at a time; the page joins it before it is destroyed.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ProgressTarget.h"
#include "ui/results/DiskList.h"
#include "ui/results/PageWorker.h"
#include "ui/results/ResultPageRun.h"
#include "ui/results/ResultView.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;
namespace ctl {
class CColorEdit;
}

namespace results {

class CDiskComboBox;

class CResultPage : public QWidget {
  Q_OBJECT

 public:
  // Replacements for tests: the port-map refresh, the shell's "open", the file
  // dialog of "Load Data" (start folder -> chosen file or ""), and the map dialog
  // (report path).
  struct Hooks {
    PortMapRefresh refresh;
    std::function<void(const std::string&)> openFile;
    std::function<std::string(const std::string&)> chooseReport;
    std::function<void(const std::string&)> showBlockMap;
  };

  ~CResultPage() override;
  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  // The page became the shown one: current-page number, disk list rebuilt, its
  // first entry chosen (no run starts).
  void OnSetActive();
  // The page was left: the disk list and "Show Result" are enabled again unless
  // a worker still runs.
  void OnKillActive();
  void OnDropDownDisk();
  // Choosing an entry starts a run at once.
  void OnCbnSelchangeDisk(int item);
  void OnBnClickedShowResult();
  void OnBnClickedBadBlockLimit();
  void OnBnClickedOpenFile();
  void OnBnClickedLoadData();
  void OnBnClickedBlockMap();
  // Column click on a bad block list: sorted by that column's text, the direction
  // flipping on each click (descending first).
  void SortBlockList(QTableWidget* list, int column);

  bool Running() const { return worker_.Running(); }
  void WaitForRun();

  int DriveNumber() const { return disks_.deviceIndex; }
  const ResultView& View() const { return view_; }
  const std::string& ReportPath() const { return reportPath_; }
  CDiskComboBox* DiskList() const { return diskList_; }
  QPushButton* ShowResultButton() const { return showResult_; }
  QPushButton* LoadDataButton() const { return loadData_; }
  QPushButton* OpenFileButton() const { return openFile_; }
  QPushButton* BlockMapButton() const { return blockMap_; }
  QCheckBox* LimitCheck() const { return limitCheck_; }
  QLineEdit* LimitEdit() const { return limitEdit_; }
  QProgressBar* Progress() const { return progress_; }
  ctl::CColorEdit* StatusBox() const { return status_; }
  QTableWidget* KindList() const { return kinds_; }
  QTableWidget* CurrentLaterList() const { return currentLater_; }
  QTableWidget* ChannelList(int channel) const { return channels_[channel]; }
  QTableWidget* EarlyList() const { return early_; }
  QTableWidget* LaterList() const { return later_; }
  QListWidget* RawList() const { return raw_; }
  // The field's edit box; null when the page has none for it.
  QLineEdit* FieldBox(Field f) const;

 protected:
  struct FieldSpec {
    Field field;
    const char* caption;
  };
  CResultPage(const char* name, int pageNumber, const char* folderSuffix, bool hasCurrentLater,
              std::vector<FieldSpec> fields, QWidget* parent);

  // The run of the page on its worker thread.
  virtual ResultPageOutcome Run(const PageRunSetup& setup, const std::string& limit, const std::string& report) = 0;
  // Before the worker starts (UI thread).
  virtual void BeforeRun() {}
  // Reads a report chosen with "Load Data" into the view.
  virtual void LoadReport(const std::string& path) = 0;
  // The shown view and outcome of a finished run.
  virtual void TakeOutcome(ResultPageOutcome& outcome) = 0;

  void ShowView();
  void ForgetDrive() { disks_.deviceIndex = -1; }
  void SetColumns(QTableWidget* list, const std::vector<std::string>& headers);
  void SetFieldCaption(Field f, const char* caption);
  void LayOut();
  void resizeEvent(QResizeEvent* event) override;

  ResultView view_;
  std::map<Field, QLineEdit*> fieldBoxes_;
  std::map<Field, QLabel*> fieldLabels_;
  QTableWidget* kinds_ = nullptr;
  QTableWidget* currentLater_ = nullptr;
  QTableWidget* channels_[2] = {};
  QTableWidget* early_ = nullptr;
  QTableWidget* later_ = nullptr;
  // The caption above each list.
  void SetListCaption(QTableWidget* list, const char* caption);
  std::map<QTableWidget*, QLabel*> listCaptions_;
  // The captions of the disk label, "Show Result" and the result label from the
  // language file's `section` and keys.
  void LoadCaptions(const char* section, const char* diskKey, const char* showKey, const char* resultKey);

 private:
  void StartRun();
  void FinishRun();
  void EnableRunControls(bool enable);
  void FillList(QTableWidget* list, const ResultList& rows);
  int SlotOfChoice() const;

  int pageNumber_;
  std::string folderSuffix_;
  Hooks hooks_;
  DiskChoice disks_;
  std::string reportPath_;
  QLabel* diskLabel_ = nullptr;
  CDiskComboBox* diskList_ = nullptr;
  QPushButton* showResult_ = nullptr;
  QLabel* resultLabel_ = nullptr;
  ctl::CColorEdit* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QListWidget* raw_ = nullptr;
  QCheckBox* limitCheck_ = nullptr;
  QLineEdit* limitEdit_ = nullptr;
  QPushButton* openFile_ = nullptr;
  QPushButton* loadData_ = nullptr;
  QPushButton* blockMap_ = nullptr;
  QTimer* progressTimer_ = nullptr;
  std::vector<FieldSpec> fieldOrder_;

  CProgressPosition progressModel_;
  std::mutex outcomeLock_;
  ResultPageOutcome outcome_;
  CPageWorker worker_;
};

}  // namespace results
