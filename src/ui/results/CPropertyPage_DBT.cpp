/*
 * Runs one bad-table action at a time on a worker and keeps the page in step with it. StartRun
 * clears the display, locks the controls and hands the worker a setup that points at the page's
 * progress and status models. A timer copies the progress to the bar meanwhile. When the work
 * ends, a queued call brings FinishRun to the UI thread, where it joins the worker, takes the
 * outcome under the lock and unlocks the controls. The chosen drive is kept in disks_, with -1 for
 * none.
 */
#include "ui/results/CPropertyPage_DBT.h"

#include <QDesktopServices>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "device/FolderHelpers.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/ThreadHandOver.h"
#include "ui/controls/CColorEdit.h"
#include "ui/mainpage/RunUnderWay.h"
#include "ui/results/DiskComboBox.h"

namespace results {

namespace {

constexpr int kFileLinePiece = 511;

// The file's lines as the list shows them: pieces of at most 511 characters (a
// longer line gives several), trailing white space removed.
std::vector<std::string> FileListLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string piece;
  auto flush = [&] {
    size_t end = piece.find_last_not_of(" \t\r\n\f\v");
    lines.push_back(end == std::string::npos ? std::string() : piece.substr(0, end + 1));
    piece.clear();
  };
  for (char c : text) {
    piece.push_back(c);
    // The newline counts towards the 511: 1200 characters and a newline give entries of 511, 511
    // and 178 characters, the newline being trimmed from the last. A line of exactly 511
    // characters is followed by an empty entry, because its newline starts a new piece.
    if (c == '\n' || piece.size() == kFileLinePiece) flush();
  }
  // Text that does not end in a newline still has its last piece waiting here.
  if (!piece.empty()) flush();
  return lines;
}

}  // namespace

CPropertyPage_DBT::CPropertyPage_DBT(QWidget* parent) : QWidget(parent) {
  setObjectName("CPropertyPage_DBT");
  resize(760, 520);
  diskLabel_ = new QLabel("Disk :", this);
  diskList_ = new CDiskComboBox(this);
  getBbt_ = new QPushButton("Get BBT", this);
  writeBbt_ = new QPushButton("Write BBT", this);
  eraseAll_ = new QPushButton("Erase All", this);
  openFile_ = new QPushButton("Open file", this);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  status_ = new ctl::CColorEdit(this);
  status_->setReadOnly(true);
  status_->setEnabled(false);
  status_->SetStatusColors(0x000000, 0xFFFFFF);
  fileList_ = new QListWidget(this);
  QFont listFont("Courier New");
  listFont.setPixelSize(15);
  fileList_->setFont(listFont);
  fileList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  connect(diskList_, &CDiskComboBox::dropDown, this, &CPropertyPage_DBT::OnDropDownDisk);
  connect(diskList_, QOverload<int>::of(&QComboBox::activated), this, &CPropertyPage_DBT::OnSelChangeDisk);
  connect(getBbt_, &QPushButton::clicked, this, &CPropertyPage_DBT::OnBnClickedGetBbt);
  connect(writeBbt_, &QPushButton::clicked, this, &CPropertyPage_DBT::OnBnClickedWriteBbt);
  connect(eraseAll_, &QPushButton::clicked, this, &CPropertyPage_DBT::OnBnClickedEraseAll);
  connect(openFile_, &QPushButton::clicked, this, &CPropertyPage_DBT::OnBnClickedOpenFile);
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(100);
  // The worker writes only the model, since widgets belong to the UI thread; the bar is therefore
  // polled and lags by about one interval.
  connect(progressTimer_, &QTimer::timeout, this, [this] { progress_->setValue(progressModel_.GetPos()); });

  // What the dialog's start-up does.
  MakeDirectoryPath(BbtFolderPath());
  fileList_->clear();
  diskList_->clear();
  disks_.deviceIndex = -1;
  LayOut();
  ShowBbtFile();
}

// The worker's task uses `this` and the page's models, which must outlive it, so this blocks until
// the run has ended.
CPropertyPage_DBT::~CPropertyPage_DBT() { worker_.Join(); }

void CPropertyPage_DBT::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void CPropertyPage_DBT::LayOut() {
  const int w = width();
  diskLabel_->setGeometry(10, 12, 36, 24);
  diskList_->setGeometry(46, 12, 50, 24);
  getBbt_->setGeometry(102, 10, 72, 28);
  writeBbt_->setGeometry(176, 10, 72, 28);
  eraseAll_->setGeometry(250, 10, 72, 28);
  openFile_->setGeometry(324, 10, 72, 28);
  const int rest = std::max(120, w - 404 - 10);
  progress_->setGeometry(404, 4, rest, 12);
  status_->setGeometry(404, 18, rest, 28);
  fileList_->setGeometry(10, 50, std::max(0, w - 20), std::max(0, height() - 60));
  fileList_->raise();
}

void CPropertyPage_DBT::ShowBbtFile() {
  const std::string path = BbtTextFilePath();
  // With no file the list keeps what it shows; a file that is there but can't be read leaves it
  // empty.
  if (!plat::FileExists(path)) return;
  fileList_->clear();
  const std::optional<std::string> text = plat::ReadTextFile(path);
  if (!text) return;
  for (const std::string& line : FileListLines(*text)) fileList_->addItem(QString::fromStdString(line));
}

void CPropertyPage_DBT::OnBnClickedOpenFile() {
  const std::string path = BbtTextFilePath();
  if (!plat::FileExists(path)) {
    plat::MessageBox("File is not exist.");
    return;
  }
  if (hooks_.openFile) {
    hooks_.openFile(path);
  } else {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(plat::ToHostPath(path))));
  }
}

void CPropertyPage_DBT::OnDropDownDisk() {
  if (worker_.Running()) return;
  FillDiskList(disks_, hooks_.refresh);
  diskList_->clear();
  for (const std::string& item : disks_.items) diskList_->addItem(QString::fromStdString(item));
  // Filling an empty combo box selects its first item; -1 undoes that, so no drive looks chosen
  // until the operator picks one.
  diskList_->setCurrentIndex(-1);
}

void CPropertyPage_DBT::OnSelChangeDisk(int item) {
  disks_.deviceIndex = DeviceIndexOfItem(disks_, diskList_->itemText(item).toStdString());
}

void CPropertyPage_DBT::StartRun(BadTableAction action) {
  if (worker_.Running()) return;
  if (mainpage::MainPageRunActive()) {  // the drives are the run's
    plat::MessageBox(mainpage::kRunUnderWayMessage, "", plat::MB_OK | plat::MB_ICONWARNING);
    return;
  }
  // The display is cleared before the drive is checked, so a press with no drive chosen still
  // empties the bar, the status and the list.
  progressModel_.SetPos(0);
  progress_->setValue(0);
  status_->SetWindowText("");
  fileList_->clear();
  if (disks_.deviceIndex == -1) return;
  EnableControls(false);

  PageRunSetup setup;
  setup.deviceIndex = disks_.deviceIndex;
  // atoi reads the leading number of the item's text and gives 0 when there is none.
  setup.slotNo = std::atoi(diskList_->currentText().trimmed().toStdString().c_str());
  setup.rootFolder = PageRootFolder(BadTableFolderSuffix(action));
  setup.progress = &progressModel_;
  setup.status = status_->Model().get();
  action_ = action;
  progressTimer_->start();
  // The task takes action and setup by value, because StartRun's locals are gone while it runs.
  // RunBadTable works outside the lock, which covers just the store of the outcome. The second
  // function only queues FinishRun, because touching widgets belongs to the UI thread.
  worker_.Start(
      [this, action, setup] {
        BadTableOutcome outcome = RunBadTable(action, setup);
        std::lock_guard<std::mutex> hold(outcomeLock_);
        outcome_ = std::move(outcome);
      },
      [this] { QMetaObject::invokeMethod(this, plat::HandOver([this] { FinishRun(); }), Qt::QueuedConnection); });
}

void CPropertyPage_DBT::WaitForRun() { FinishRun(); }

void CPropertyPage_DBT::FinishRun() {
  // WaitForRun can finish a run before the queued call arrives; that later call then finds no
  // worker and does nothing.
  if (!worker_.Running()) return;
  worker_.Join();
  progressTimer_->stop();
  // One last read after the join shows the final position, which the stopped timer may have
  // missed.
  progress_->setValue(progressModel_.GetPos());
  BadTableOutcome outcome;
  {
    std::lock_guard<std::mutex> hold(outcomeLock_);
    outcome = outcome_;
  }
  // StartRun emptied the list, so after Erase All or a run that did not pass it stays empty.
  if (outcome.passed && action_ != BadTableAction::EraseAll) ShowBbtFile();
  EnableControls(true);
}

void CPropertyPage_DBT::EnableControls(bool enable) {
  // The casts give the braced list one element type, without which the loop could not deduce it.
  for (QWidget* w : {static_cast<QWidget*>(diskList_), static_cast<QWidget*>(getBbt_), static_cast<QWidget*>(writeBbt_),
                     static_cast<QWidget*>(eraseAll_), static_cast<QWidget*>(openFile_)}) {
    w->setEnabled(enable);
  }
}

}  // namespace results
