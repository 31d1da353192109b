/*
 * Builds a report page and fills it the first time it is shown. The constructor creates the
 * controls and tags each one that code must look up with a numeric id, and ShowControl later finds
 * them by that id to hide or show them. The first show event runs OnInitDialog, which works out
 * summaryPath_ and supported_ before the two Show methods that read them. The workbook and
 * text-save handlers depend on the report folder, name and text, which come in through setters and
 * may still be empty.
 */
#include "legacy/CSecondPropertyPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "device/StationHelpers.h"
#include "legacy/SummaryReport.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/SystemFacts.h"

namespace legacy {

namespace {

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

// Tags a widget with the id that Control searches for and hands back the same pointer type, so a
// control can be created, tagged and stored in its member in one expression.
template <typename W>
W* WithId(W* widget, int id) {
  widget->setProperty("controlId", id);
  return widget;
}

// Widens every column whose heading or cells do not fit in it.
void WidenToText(ctl::CReportListCtrl* list) {
  for (int c = 0; c < list->GetColumnCount(); ++c) {
    const int width = list->columnWidth(c);
    // Fitting to the contents can also shrink a column, so the earlier width is put back when the
    // result is narrower. A column of 100 whose text needs 70 stays at 100; one whose text needs
    // 130 becomes 130.
    list->resizeColumnToContents(c);
    if (list->columnWidth(c) < width) list->setColumnWidth(c, width);
  }
}

}  // namespace

// Every control gets a Qt parent here, which deletes it, so the raw member pointers own nothing
// and the defaulted destructor is enough.
CSecondPropertyPage::CSecondPropertyPage(QWidget* parent) : QWidget(parent) {
  resize(860, 640);

  auto* totalGroup = new QGroupBox("Total Card Product", this);
  totalList_ = WithId(new ctl::CReportListCtrl(totalGroup), kTotalListId);
  totalList_->SetCheckboxMode(ctl::kCheckNone);
  // Both scroll bars can stay off because ShowSummaryReport fixes the list's height to exactly its
  // heading and rows.
  totalList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  totalList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* totalLayout = new QVBoxLayout(totalGroup);
  totalLayout->addWidget(totalList_);

  auto* errorGroup = new QGroupBox("Error Code Summary", this);
  errorList_ = WithId(new ctl::CReportListCtrl(errorGroup), kErrorListId);
  errorList_->SetCheckboxMode(ctl::kCheckNone);
  auto* errorLayout = new QVBoxLayout(errorGroup);
  errorLayout->addWidget(errorList_);

  auto* otherGroup = new QGroupBox("Other Information", this);
  auto* headerLabel = new QLabel("ISP Firmware - Header Info.", otherGroup);
  headerBox_ = WithId(new QPlainTextEdit(otherGroup), kHeaderBoxId);
  headerBox_->setReadOnly(true);
  headerBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* otherLayout = new QVBoxLayout(otherGroup);
  otherLayout->addWidget(headerLabel);
  otherLayout->addWidget(headerBox_, 1);

  workbookGroup_ = WithId(new QGroupBox(this), kWorkbookGroupId);
  workbookLabel_ =
      WithId(new QLabel("Please select _summary.xls for generate report  :", workbookGroup_), kWorkbookLabelId);
  workbookCombo_ = WithId(new QComboBox(workbookGroup_), kWorkbookComboId);
  generate_ = WithId(new QPushButton("Generate ", workbookGroup_), kGenerateId);
  saveText_ = WithId(new QPushButton("Save as Text file", workbookGroup_), kSaveTextId);
  anotherCheck_ = WithId(new QCheckBox("Generate another _summary.xls ", workbookGroup_), kAnotherCheckId);
  auto* workbookLayout = new QGridLayout(workbookGroup_);
  workbookLayout->addWidget(workbookLabel_, 0, 0, 1, 2);
  workbookLayout->addWidget(workbookCombo_, 1, 0);
  workbookLayout->addWidget(generate_, 1, 1);
  workbookLayout->addWidget(anotherCheck_, 2, 0);
  workbookLayout->addWidget(saveText_, 2, 1);
  workbookLayout->setColumnStretch(0, 1);

  // These two are in no layout and stay hidden, but Control(1) and Control(2) still find them.
  ok_ = WithId(new QPushButton("OK", this), 1);
  cancel_ = WithId(new QPushButton("Cancel", this), 2);
  ok_->hide();
  cancel_->hide();

  auto* left = new QVBoxLayout;
  left->addWidget(totalGroup);
  left->addWidget(otherGroup, 1);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 1);
  columns->addWidget(errorGroup, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns, 1);
  layout->addWidget(workbookGroup_);

  connect(generate_, &QPushButton::clicked, this, &CSecondPropertyPage::ShowSummaryReport);
  connect(saveText_, &QPushButton::clicked, this, &CSecondPropertyPage::OnBnClickedSaveText);
  connect(anotherCheck_, &QCheckBox::clicked, this, &CSecondPropertyPage::OnBnClickedAnotherSummary);

  // This has to follow the creation of all controls: findChildren returns only the widgets that
  // exist at this moment, including inner ones such as the lists' headers. A control added later
  // needs its own installEventFilter call.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  installEventFilter(this);
}

CSecondPropertyPage::~CSecondPropertyPage() = default;

// Searches the whole widget tree on each call and returns null for an unknown id. The isValid test
// matters because a missing property converts to 0, so an id of 0 would otherwise match any
// untagged widget.
QWidget* CSecondPropertyPage::Control(int id) const {
  for (QWidget* child : findChildren<QWidget*>())
    if (child->property("controlId").isValid() && child->property("controlId").toInt() == id) return child;
  return nullptr;
}

void CSecondPropertyPage::ShowControl(int id, bool show) {
  QWidget* control = Control(id);
  if (!control) return;
  control->setVisible(show);
  // The frame 1529 holds the workbook controls: a control shown in it shows it too.
  if (show && control->parentWidget() == workbookGroup_) workbookGroup_->show();
}

// Show events arrive each time the page reappears; the flag limits the initialisation to the
// first.
void CSecondPropertyPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!initialised_) OnInitDialog();
}

bool CSecondPropertyPage::eventFilter(QObject* watched, QEvent* event) {
  // Key presses (Esc among them) never reach the page's controls.
  if (event->type() == QEvent::KeyPress) return true;
  return QWidget::eventFilter(watched, event);
}

void CSecondPropertyPage::OnInitDialog() {
  // Set before the work below, so that a further show event arriving while it runs, for example
  // during a message box, cannot start it again.
  initialised_ = true;
  for (int id : {kTotalListId, kErrorListId, kGenerateId, kWorkbookComboId, kWorkbookLabelId}) ShowControl(id, false);
  station_ = GetTestStation();
  summaryPath_ = SummaryPathIn(SummaryRunFolder(station_, plat::ComputerName()));
  for (int id : {kAnotherCheckId, kSaveTextId, kGenerateId, kWorkbookGroupId}) ShowControl(id, false);
  supported_ = ParamControllerSupported() ? 1 : 0;
  // The lists were hidden above and appear only if this finds the summary file. The header
  // information is read either way.
  ShowSummaryReport();
  ShowIspHeaderInfo();
}

void CSecondPropertyPage::ShowSummaryReport() {
  ShowControl(kGenerateId, false);
  ShowControl(kSaveTextId, false);
  // Leaving here keeps the lists as they were, which on the first run means hidden.
  if (!plat::FileExists(summaryPath_)) {
    plat::MessageBox("Don't found _Summary.log file !!!");
    return;
  }
  errorList_->SetColumnHeader("Error Code, 100; Counter, 80; Rate , 80");
  totalList_->SetColumnHeader("Item , 100; Counter , 80; Rate , 80");
  errorList_->show();
  totalList_->show();

  // The headings are already set and the lists visible at this point, so a file that exists but
  // cannot be read leaves the lists on screen without new rows.
  if (!plat::ReadTextFile(summaryPath_)) {
    plat::MessageBox("Open _Summary.log file Failed!!!");
    return;
  }
  const RunSummary summary = ReadRunSummary(summaryPath_);
  // Using the current item count as the insert position appends each row, which keeps the order
  // TotalRows returns.
  for (const ReportRow& row : TotalRows(summary))
    totalList_->InsertRowTexts(totalList_->GetItemCount(), row.item, {row.counter, row.rate});
  totalList_->SetGridLines(true);
  totalList_->SetEditable(false);
  WidenToText(totalList_);
  // Just the heading and the three rows.
  int height = totalList_->horizontalHeader()->sizeHint().height() + 2 * totalList_->frameWidth();
  // With a heading of 24, a frame of 1 and three rows of 30, the height comes to 24 + 2 + 90 =
  // 116. It must be summed after the rows are inserted.
  for (int r = 0; r < totalList_->GetItemCount(); ++r) height += totalList_->rowHeight(r);
  totalList_->setFixedHeight(height);

  for (const ReportRow& row : ErrorCodeRows(summary))
    errorList_->InsertRowTexts(errorList_->GetItemCount(), row.item, {row.counter, row.rate});
  // Columns count from 0, so 1 is Counter. The sort comes after the last insert, so it covers all
  // rows.
  errorList_->SortColumn(1, false);
  errorList_->SetGridLines(true);
  errorList_->SetEditable(false);
  WidenToText(errorList_);
}

// The message and the header are independent results: a message can be shown and the header lines
// still follow. Lines are appended, so calling this again adds to what the box already holds.
void CSecondPropertyPage::ShowIspHeaderInfo() {
  const IspHeaderRead read = ReadIspHeader(supported_ != 0);
  if (!read.message.empty()) plat::MessageBox(read.message);
  if (!read.shown) return;
  for (const std::string& line : IspHeaderLines(read.header)) AppendEditLine(line, false);
}

void CSecondPropertyPage::AppendEditLine(const std::string& text, bool clear) {
  if (clear) {
    headerBox_->clear();
    return;
  }
  headerBox_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  headerBox_->appendPlainText(ToQ(text));
}

// Turns the platform call's true into 0 and its false into 1, so a caller must not test the result
// as a success flag.
int CSecondPropertyPage::AppendFileText(const std::string& path, const std::string& text) {
  return plat::AppendToFile(path, text) ? 0 : 1;
}

void CSecondPropertyPage::OnBnClickedSaveText() {
  // Hidden first and shown again only at the end, so either early return leaves the button hidden.
  ShowControl(kSaveTextId, false);
  // Without a report name the file would be "_Summary.log" itself: nothing is saved.
  if (reportName_.empty()) return;
  // Folder "D:\run" and name "A1" give "D:\run\A1_Summary.log". The empty file is created first
  // because AppendFileText expects an existing one.
  const std::string path = reportFolder_ + "\\" + reportName_ + "_Summary.log";
  if (!plat::WriteNewFile(path, std::string())) return;
  AppendFileText(path, reportText_);
  ShowControl(kSaveTextId, true);
}

void CSecondPropertyPage::OnBnClickedAnotherSummary() {
  // The member, not the check box, holds the choice. setChecked does not emit clicked, so bringing
  // the box into line cannot call this handler again.
  anotherWorkbook_ = anotherWorkbook_ ? 0 : 1;
  anotherCheck_->setChecked(anotherWorkbook_ != 0);
  if (!anotherWorkbook_) {
    for (int id : {kGenerateId, kWorkbookComboId, kWorkbookLabelId}) ShowControl(id, false);
    return;
  }
  for (int id : {kGenerateId, kWorkbookComboId, kWorkbookLabelId}) ShowControl(id, true);
  // Emptied before refilling, so switching the choice off and on does not pile up entries.
  workbookCombo_->clear();
  workbookCombo_->insertItem(0, ToQ(summaryPath_));
  for (const std::string& name : plat::ListFolder(reportFolder_, "*_Summary.xls")) {
    const QString entry = ToQ(reportFolder_ + "\\" + name);
    // Index 0 is the summary path inserted above. An entry equal to it, ignoring case, is skipped;
    // a result of -1 means no match, and the entry is added.
    if (workbookCombo_->findText(entry, Qt::MatchFixedString) != 0) workbookCombo_->addItem(entry);
  }
  workbookCombo_->setCurrentIndex(0);
}

}  // namespace legacy
