/*
 * Builds the widgets of a result page and carries one run from a click to the shown result.
 * Choosing a disk or pressing the button leads to StartRun, which reads the widgets on the UI
 * thread and hands copies to the worker. The worker stores its outcome under outcomeLock_ and
 * queues FinishRun, which joins it and passes the outcome to the derived page through TakeOutcome.
 * Progress travels separately: a timer copies progressModel_ to the bar. Saved reports bypass the
 * worker and reach the lists through LoadReport and ShowView. SetColumns has to run before a list
 * is filled.
 */
#include "ui/results/CResultPage.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "device/Globals.h"
#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/ThreadHandOver.h"
#include "ui/controls/CColorEdit.h"
#include "ui/mainpage/RunUnderWay.h"
#include "ui/results/CBlockMapDlg.h"
#include "ui/results/DiskComboBox.h"

namespace results {

namespace {

constexpr int kRowHeight = 20;
constexpr int kFieldColumns = 3;

// The bad block lists share one sort direction (it starts cleared: the first click
// sorts descending). UI thread only.
bool g_sortDescending = false;

QTableWidget* MakeList(QWidget* parent) {
  auto* list = new QTableWidget(parent);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->verticalHeader()->hide();
  list->verticalHeader()->setDefaultSectionSize(kRowHeight);
  list->setShowGrid(true);
  list->setWordWrap(false);
  return list;
}

}  // namespace

CResultPage::CResultPage(const char* name, int pageNumber, const char* folderSuffix, bool hasCurrentLater,
                         std::vector<FieldSpec> fields, QWidget* parent)
    : QWidget(parent), pageNumber_(pageNumber), folderSuffix_(folderSuffix), fieldOrder_(std::move(fields)) {
  setObjectName(name);
  resize(1000, 700);
  diskLabel_ = new QLabel("Disk :", this);
  diskList_ = new CDiskComboBox(this);
  showResult_ = new QPushButton("Show Result", this);
  resultLabel_ = new QLabel(this);
  status_ = new ctl::CColorEdit(this);
  status_->setReadOnly(true);
  status_->setEnabled(false);
  status_->SetTextSize(18, 0);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  raw_ = new QListWidget(this);
  raw_->hide();
  limitCheck_ = new QCheckBox("Bad Block Limit :", this);
  limitEdit_ = new QLineEdit("0", this);
  limitEdit_->setEnabled(false);
  openFile_ = new QPushButton("Open File", this);
  loadData_ = new QPushButton("Load Data", this);
  blockMap_ = new QPushButton("Block Map", this);

  kinds_ = MakeList(this);
  // Stays null on a page without this list, so loops over the lists and FillList test for null.
  if (hasCurrentLater) currentLater_ = MakeList(this);
  channels_[0] = MakeList(this);
  channels_[1] = MakeList(this);
  early_ = MakeList(this);
  later_ = MakeList(this);
  for (QTableWidget* list : {kinds_, currentLater_, channels_[0], channels_[1], early_, later_}) {
    if (list) listCaptions_[list] = new QLabel(this);
  }
  for (const FieldSpec& f : fieldOrder_) {
    fieldLabels_[f.field] = new QLabel(f.caption, this);
    auto* box = new QLineEdit(this);
    box->setReadOnly(true);
    fieldBoxes_[f.field] = box;
  }

  connect(diskList_, &CDiskComboBox::dropDown, this, &CResultPage::OnDropDownDisk);
  // activated fires for a choice made by the user but not for setCurrentIndex, so OnSetActive can
  // show the first entry without starting a run.
  connect(diskList_, QOverload<int>::of(&QComboBox::activated), this, &CResultPage::OnCbnSelchangeDisk);
  connect(showResult_, &QPushButton::clicked, this, &CResultPage::OnBnClickedShowResult);
  connect(limitCheck_, &QCheckBox::clicked, this, &CResultPage::OnBnClickedBadBlockLimit);
  connect(openFile_, &QPushButton::clicked, this, &CResultPage::OnBnClickedOpenFile);
  connect(loadData_, &QPushButton::clicked, this, &CResultPage::OnBnClickedLoadData);
  connect(blockMap_, &QPushButton::clicked, this, &CResultPage::OnBnClickedBlockMap);
  for (QTableWidget* list : {early_, later_}) {
    connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, list](int column) { SortBlockList(list, column); });
  }
  // Polling lets the bar follow the worker without the worker calling into a widget. The timer
  // ticks only between StartRun and FinishRun.
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(100);
  connect(progressTimer_, &QTimer::timeout, this, [this] { progress_->setValue(progressModel_.GetPos()); });
}

CResultPage::~CResultPage() { worker_.Join(); }

void CResultPage::SetListCaption(QTableWidget* list, const char* caption) {
  auto it = listCaptions_.find(list);
  if (it != listCaptions_.end()) it->second->setText(caption);
}

void CResultPage::LoadCaptions(const char* section, const char* diskKey, const char* showKey, const char* resultKey) {
  auto caption = [&](const char* key) {
    return QString::fromStdString(TrimText(plat::GetProfileString(section, key, "", GetLanguageFilePath(), 261)));
  };
  diskLabel_->setText(caption(diskKey));
  showResult_->setText(caption(showKey));
  resultLabel_->setText(caption(resultKey));
}

// Uses find, not the index operator, which would insert a null box for a field the page does not
// have.
QLineEdit* CResultPage::FieldBox(Field f) const {
  auto it = fieldBoxes_.find(f);
  return it == fieldBoxes_.end() ? nullptr : it->second;
}

void CResultPage::SetFieldCaption(Field f, const char* caption) {
  auto it = fieldLabels_.find(f);
  if (it != fieldLabels_.end()) it->second->setText(caption);
}

// clear() drops the old header items as well as the cells. The column count set here is what
// FillList and LayOut go by later.
void CResultPage::SetColumns(QTableWidget* list, const std::vector<std::string>& headers) {
  list->clear();
  list->setRowCount(0);
  list->setColumnCount(static_cast<int>(headers.size()));
  QStringList labels;
  for (const std::string& h : headers) labels << QString::fromStdString(h);
  list->setHorizontalHeaderLabels(labels);
}

void CResultPage::FillList(QTableWidget* list, const ResultList& rows) {
  if (!list) return;
  // With sorting on, a row could move as soon as its sort cell is set, and the remaining cells
  // would land in the wrong row.
  list->setSortingEnabled(false);
  list->setRowCount(static_cast<int>(rows.Size()));
  for (size_t r = 0; r < rows.Size(); ++r) {
    for (int c = 0; c < list->columnCount(); ++c) {
      list->setItem(static_cast<int>(r), c,
                    new QTableWidgetItem(QString::fromStdString(rows.Get(r, static_cast<size_t>(c)))));
    }
  }
}

void CResultPage::ShowView() {
  raw_->clear();
  for (const std::string& line : view_.raw) raw_->addItem(QString::fromStdString(line));
  if (raw_->count() > 0) raw_->setCurrentRow(raw_->count() - 1);
  FillList(kinds_, view_.kinds);
  FillList(currentLater_, view_.currentLater);
  FillList(channels_[0], view_.channel[0]);
  FillList(channels_[1], view_.channel[1]);
  FillList(early_, view_.early);
  FillList(later_, view_.later);
  for (auto& [field, box] : fieldBoxes_) {
    // A field missing from the view keeps the text its box already had; it is not blanked.
    auto it = view_.fields.find(field);
    if (it != view_.fields.end()) box->setText(QString::fromStdString(it->second));
  }
}

// The combo box is editable, so the text can be anything: " 7 " gives 7, while an empty or
// non-numeric text gives 0.
int CResultPage::SlotOfChoice() const { return std::atoi(diskList_->currentText().trimmed().toStdString().c_str()); }

// Rebuilding the list resets the drive index to -1, and setCurrentIndex only shows the first
// entry. The drive behind it is looked up when "Show Result" is pressed.
void CResultPage::OnSetActive() {
  g_nCurrentPage = pageNumber_;
  OnDropDownDisk();
  if (diskList_->count() > 0) diskList_->setCurrentIndex(0);
}

void CResultPage::OnKillActive() {
  if (!worker_.Running()) EnableRunControls(true);
}

void CResultPage::OnDropDownDisk() {
  // A rebuild would reset the drive index and refill the port map in the middle of the run.
  if (worker_.Running()) return;
  FillDiskList(disks_, hooks_.refresh);
  diskList_->clear();
  for (const std::string& item : disks_.items) diskList_->addItem(QString::fromStdString(item));
  // Adding to an empty combo box selects its first item by itself; this undoes that, so no slot
  // appears chosen while the drive index is -1.
  diskList_->setCurrentIndex(-1);
}

void CResultPage::OnCbnSelchangeDisk(int item) {
  disks_.deviceIndex = DeviceIndexOfItem(disks_, diskList_->itemText(item).toStdString());
  OnBnClickedShowResult();
}

void CResultPage::OnBnClickedBadBlockLimit() {
  const bool on = limitCheck_->isChecked();
  limitEdit_->setEnabled(on);
  // StartRun reads this text whether or not the box is ticked, so "0" is what a run gets when the
  // limit is off.
  if (!on) limitEdit_->setText("0");
}

void CResultPage::OnBnClickedShowResult() {
  if (worker_.Running()) return;
  if (mainpage::MainPageRunActive()) {  // the drives are the run's
    plat::MessageBox(mainpage::kRunUnderWayMessage, "", plat::MB_OK | plat::MB_ICONWARNING);
    return;
  }
  // No drive is stored after a list rebuild or ForgetDrive, so it is looked up from the shown
  // text. Drive indexes start at 1; anything lower goes back to -1 and no run starts.
  if (disks_.deviceIndex == -1) {
    disks_.deviceIndex = DeviceIndexOfItem(disks_, diskList_->currentText().toStdString());
    if (disks_.deviceIndex < 1) {
      disks_.deviceIndex = -1;
      return;
    }
  }
  StartRun();
}

void CResultPage::StartRun() {
  EnableRunControls(false);
  progressModel_.SetPos(0);
  progress_->setValue(0);
  // Called before the limit and the other inputs are read, so a change the derived page makes to
  // them here still counts for this run.
  BeforeRun();
  const std::string limit = TrimText(limitEdit_->text().toStdString());
  PageRunSetup setup;
  setup.deviceIndex = disks_.deviceIndex;
  setup.slotNo = SlotOfChoice();
  setup.rootFolder = PageRootFolder(folderSuffix_);
  // Raw pointers to the page's progress and status models: both must outlive the worker, which is
  // why a run has to be joined before they go.
  setup.progress = &progressModel_;
  setup.status = status_->Model().get();
  reportPath_ = PageReportPath(setup.rootFolder, setup.slotNo);
  progressTimer_->start();
  // The worker gets its own copy because "Load Data" stays enabled during a run and overwrites
  // reportPath_.
  const std::string report = reportPath_;
  worker_.Start(
      [this, setup, limit, report] {
        ResultPageOutcome outcome = Run(setup, limit, report);
        std::lock_guard<std::mutex> hold(outcomeLock_);
        outcome_ = std::move(outcome);
      },
      [this] { QMetaObject::invokeMethod(this, plat::HandOver([this] { FinishRun(); }), Qt::QueuedConnection); });
}

void CResultPage::WaitForRun() { FinishRun(); }

// Reached both from the queued call and from WaitForRun. The Running() test lets a call that finds
// no worker drop out, so an outcome is not taken twice.
void CResultPage::FinishRun() {
  if (!worker_.Running()) return;
  worker_.Join();
  progressTimer_->stop();
  // Read once more after the join, since the worker may have moved the position after the last
  // timer tick.
  progress_->setValue(progressModel_.GetPos());
  ResultPageOutcome outcome;
  {
    std::lock_guard<std::mutex> hold(outcomeLock_);
    outcome = std::move(outcome_);
  }
  // The controls come back only after the derived page has taken the outcome, so a new run cannot
  // start on half-updated page state.
  TakeOutcome(outcome);
  EnableRunControls(true);
}

// Only the two controls that can start a run are switched; loading, opening and mapping reports
// stay available meanwhile.
void CResultPage::EnableRunControls(bool enable) {
  diskList_->setEnabled(enable);
  showResult_->setEnabled(enable);
}

void CResultPage::OnBnClickedOpenFile() {
  const std::string root = PageRootFolder(folderSuffix_);
  // Built from the slot shown now, not from reportPath_, so it works without a run and follows the
  // drop-down.
  const std::string path = PageReportPath(root, SlotOfChoice());
  if (hooks_.openFile) {
    hooks_.openFile(path);
  } else {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(plat::ToHostPath(path))));
  }
}

void CResultPage::OnBnClickedLoadData() {
  // Holds the dialog's start folder from here on, even if the dialog is cancelled.
  reportPath_ = PageRootFolder(folderSuffix_) + "\\D_Reports";
  std::string chosen;
  if (hooks_.chooseReport) {
    chosen = hooks_.chooseReport(reportPath_);
  } else {
    chosen = QFileDialog::getOpenFileName(this, QString(), QString::fromStdString(plat::ToHostPath(reportPath_)),
                                          "(*.txt) (*.txt)", nullptr, QFileDialog::ReadOnly)
                 .toStdString();
  }
  // A cancelled dialog returns an empty name; the view and the lists then stay as they were.
  if (chosen.empty() || !plat::FileExists(chosen)) return;
  LoadReport(chosen);
  ShowView();
}

void CResultPage::OnBnClickedBlockMap() {
  const std::string report = PageReportPath(PageRootFolder(folderSuffix_), SlotOfChoice());
  if (hooks_.showBlockMap) {
    hooks_.showBlockMap(report);
    return;
  }
  CBlockMapDlg dlg(report, {}, this);
  dlg.exec();
}

void CResultPage::SortBlockList(QTableWidget* list, int column) {
  // Flipped before sorting, so the first click sorts descending. As both lists share the flag, a
  // click on one followed by a click on the other sorts the second ascending. Cells hold text, so
  // ascending puts "10" before "9".
  g_sortDescending = !g_sortDescending;
  list->sortItems(column, g_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void CResultPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void CResultPage::LayOut() {
  const int w = width(), h = height();
  diskLabel_->setGeometry(10, 10, 40, 26);
  diskList_->setGeometry(52, 10, 60, 26);
  showResult_->setGeometry(120, 8, 100, 30);
  resultLabel_->setGeometry(230, 10, 120, 26);
  status_->setGeometry(350, 6, std::max(100, w - 360), 34);
  limitCheck_->setGeometry(10, 46, 130, 24);
  limitEdit_->setGeometry(142, 46, 60, 24);
  openFile_->setGeometry(212, 44, 90, 28);
  loadData_->setGeometry(306, 44, 90, 28);
  blockMap_->setGeometry(400, 44, 90, 28);
  progress_->setGeometry(500, 48, std::max(100, w - 510), 20);

  const int top = 80;
  // Two columns with margins of 10 at the sides and between them: a width of 1000 gives 485 each,
  // the left from x 10 and the right from x 505.
  const int half = (w - 30) / 2;
  // Left: kind list, current later-bad list (when shown), the two channel lists.
  std::vector<QTableWidget*> left = {kinds_};
  // isVisibleTo ignores whether the page itself is shown, so a layout made before the first show
  // already counts this list correctly.
  if (currentLater_ && currentLater_->isVisibleTo(this)) left.push_back(currentLater_);
  left.push_back(channels_[0]);
  left.push_back(channels_[1]);
  const int labelH = 18;
  // At a height of 700 with four lists each slot is 610 / 4 = 152 high, leaving 128 for the list
  // under its caption. The minimum of 60 keeps heights positive in a small window.
  const int slotH = std::max(60, (h - top - 10) / static_cast<int>(left.size()));
  int y = top;
  for (QTableWidget* list : left) {
    list->setGeometry(10, y + labelH, half, slotH - labelH - 6);
    y += slotH;
  }
  // Rounds up to whole rows: 7 fields give (7 + 2) / 3 = 3 rows and 84 pixels. At a height of 700
  // the two right lists then get 526 / 2 = 263 each.
  const int fieldRows = (static_cast<int>(fieldOrder_.size()) + kFieldColumns - 1) / kFieldColumns;
  const int fieldsH = fieldRows * 26 + 6;
  const int listsH = std::max(80, (h - top - fieldsH - 10) / 2);
  early_->setGeometry(20 + half, top + labelH, half, listsH - labelH - 6);
  later_->setGeometry(20 + half, top + listsH + labelH, half, listsH - labelH - 6);
  // Captions take their place from the lists, so this must follow the setGeometry calls above. A
  // hidden list hides its caption too.
  for (auto& [list, caption] : listCaptions_) {
    caption->setGeometry(list->x(), list->y() - labelH, list->width(), labelH);
    caption->setVisible(list->isVisibleTo(this));
  }
  const int cellW = half / kFieldColumns;
  int i = 0;
  for (const FieldSpec& f : fieldOrder_) {
    const int fx = 20 + half + (i % kFieldColumns) * cellW;
    // Fields fill row by row below both lists. With the sizes above, the field at i = 4 is in the
    // second row and column, at x 505 + 161 = 666 and y 606 + 26 = 632.
    const int fy = top + 2 * listsH + (i / kFieldColumns) * 26;
    const int labelW = cellW * 64 / 100;
    fieldLabels_[f.field]->setGeometry(fx, fy, labelW, 24);
    fieldBoxes_[f.field]->setGeometry(fx + labelW, fy, cellW - labelW - 6, 24);
    ++i;
  }
  for (QTableWidget* list : {kinds_, currentLater_, channels_[0], channels_[1], early_, later_}) {
    // A list whose columns are not set yet would cause a division by zero below.
    if (!list || list->columnCount() == 0) continue;
    // An even share of the width, but never narrower than the column's caption (the
    // list scrolls sideways then).
    const int cw = std::max(30, (list->width() - 20) / list->columnCount());
    const QFontMetrics metrics(list->horizontalHeader()->font());
    for (int c = 0; c < list->columnCount(); ++c) {
      const QTableWidgetItem* header = list->horizontalHeaderItem(c);
      // With 5 columns in 485 pixels the even share is 93; a caption 100 wide needs 114, so that
      // column becomes 114.
      const int needed = header ? metrics.horizontalAdvance(header->text()) + 14 : 0;
      list->setColumnWidth(c, std::max(cw, needed));
    }
  }
}

}  // namespace results
