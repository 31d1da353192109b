// The summary report page: the fail, pass and total card counts of a finished run
// with their rates, every error code with its count and share of the failures
// (from the run's _Summary.log), and the header of the MP firmware image named in
// the parameter file.
//
// The workbook choice (1511, 1513, 1272 "Generate ", 1512) and the text save
// (1273) start hidden; the page owner may set the report folder, name and text
// they use. The page swallows every key press and Esc.
#pragma once

#include <QWidget>
#include <string>

#include "ui/controls/CReportListCtrl.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace legacy {

class CSecondPropertyPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kErrorListId = 1509;
  static constexpr int kTotalListId = 1510;
  static constexpr int kWorkbookComboId = 1511;
  static constexpr int kAnotherCheckId = 1512;
  static constexpr int kWorkbookLabelId = 1513;
  static constexpr int kHeaderBoxId = 1521;
  static constexpr int kWorkbookGroupId = 1529;
  static constexpr int kGenerateId = 1272;
  static constexpr int kSaveTextId = 1273;

  explicit CSecondPropertyPage(QWidget* parent = nullptr);
  ~CSecondPropertyPage() override;

  // Runs once, when the page is first shown: the run folder and summary path, the
  // station and controller, then the summary report and the image header.
  void OnInitDialog();
  void ShowSummaryReport();  // "Generate "
  void ShowIspHeaderInfo();
  void OnBnClickedSaveText();  // "Save as Text file"
  void OnBnClickedAnotherSummary();

  // Appends `text` and a line end to the header box, in the fixed-pitch font; with
  // `clear` set, empties the box instead.
  void AppendEditLine(const std::string& text, bool clear);
  // Appends `text` to the end of the existing file `path`: 0 on success, 1 when
  // the file cannot be opened or written.
  static int AppendFileText(const std::string& path, const std::string& text);

  void SetReportFolder(const std::string& folder) { reportFolder_ = folder; }
  void SetReportName(const std::string& name) { reportName_ = name; }
  void SetReportText(const std::string& text) { reportText_ = text; }

  const std::string& SummaryPath() const { return summaryPath_; }
  bool Supported() const { return supported_ != 0; }
  int Station() const { return station_; }
  bool AnotherWorkbook() const { return anotherWorkbook_ != 0; }

  ctl::CReportListCtrl* ErrorList() const { return errorList_; }
  ctl::CReportListCtrl* TotalList() const { return totalList_; }
  QPlainTextEdit* HeaderBox() const { return headerBox_; }
  QComboBox* WorkbookCombo() const { return workbookCombo_; }
  // The control of a resource id (the ids above, 1 and 2 for OK and Cancel).
  QWidget* Control(int id) const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowControl(int id, bool show);

  ctl::CReportListCtrl* errorList_ = nullptr;
  ctl::CReportListCtrl* totalList_ = nullptr;
  QPlainTextEdit* headerBox_ = nullptr;
  QComboBox* workbookCombo_ = nullptr;
  QCheckBox* anotherCheck_ = nullptr;
  QLabel* workbookLabel_ = nullptr;
  QGroupBox* workbookGroup_ = nullptr;
  QPushButton* generate_ = nullptr;
  QPushButton* saveText_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;

  std::string reportFolder_;
  std::string summaryPath_;
  std::string reportText_;
  std::string reportName_;
  int anotherWorkbook_ = 0;
  int supported_ = 0;
  int station_ = 0;
  bool initialised_ = false;
};

}  // namespace legacy
