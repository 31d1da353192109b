/*
 * Shows a growing report file in a list, with a background thread doing the reading and the UI
 * thread doing all widget work. Showing the dialog starts the thread, which polls a LogFollower
 * and queues each non-empty update to Apply. The mutex guards only the stop and refresh flags, and
 * the condition variable cuts the wait between polls short. The file path must be set before the
 * dialog is shown, because the thread takes it when it starts. Closing or destroying the dialog
 * joins the thread.
 */
#include "legacy/CResultMessageDlg.h"

#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/ThreadHandOver.h"

namespace legacy {

namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(100);

}  // namespace

CResultMessageDlg::CResultMessageDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Result Message");
  resize(700, 390);
  group_ = new QGroupBox("Result", this);
  list_ = new QListWidget(group_);
  list_->setProperty("controlId", kListId);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_->setUniformItemSizes(true);
  auto* groupLayout = new QVBoxLayout(group_);
  groupLayout->addWidget(list_);

  openFolder_ = new QPushButton("Open the File folder", this);
  openFolder_->setProperty("controlId", kOpenFolderId);
  openFolder_->setAutoDefault(false);
  close_ = new QPushButton("Close", this);
  close_->setProperty("controlId", 2);
  close_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(openFolder_);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group_, 1);
  layout->addLayout(buttons);

  connect(openFolder_, &QPushButton::clicked, this, &CResultMessageDlg::OnBnClickedOpenFolder);
  connect(close_, &QPushButton::clicked, this, &CResultMessageDlg::reject);

  // The accelerator comes before any control sees the key.
  installEventFilter(this);
  // Must follow the creation of the controls: the search covers nested widgets, but one added
  // later would not pass its keys through the filter.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

// Destroying a std::thread that is still joinable would terminate the program.
CResultMessageDlg::~CResultMessageDlg() { StopWatcher(); }

void CResultMessageDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can receive several show events while open. The flag prevents a second start, since
  // assigning to a running std::thread terminates the program.
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
}

void CResultMessageDlg::OnInitDialog() {
  setWindowTitle(QString::fromStdString(FormatText("Result :  Tester [ %d ]", tester_)));
  list_->clear();
  LoadCaption(kOpenFolderId);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A previous close left this set, and the new thread would end before its first poll.
    stop_ = false;
  }
  watcher_ = std::thread([this] { ViewerThreadProc(); });
}

std::string CResultMessageDlg::LoadCaption(int controlId) {
  const char* key = controlId == kOpenFolderId ? "IDC_BUTTON_Open" : "Unknown";
  const std::string caption = TrimText(plat::GetProfileString("Result Dialog", key, "", GetLanguageFilePath(), 260));
  if (controlId != 0) {
    for (QWidget* child : findChildren<QWidget*>()) {
      auto* button = qobject_cast<QPushButton*>(child);
      if (button && button->property("controlId").toInt() == controlId)
        button->setText(QString::fromStdString(caption));
    }
  }
  return caption;
}

void CResultMessageDlg::ViewerThreadProc() {
  LogFollower follower(filePath_);
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // Cleared before the poll, so a Refresh arriving during the read stays set and makes the wait
    // below return at once.
    refresh_ = false;
    // The file is read unlocked, so Refresh and StopWatcher can set their flags without waiting
    // for the read.
    lock.unlock();
    LogUpdate update = follower.Poll();
    if (!update.Empty())
      QMetaObject::invokeMethod(this, plat::HandOver([this, update = std::move(update)] { Apply(update); }),
                                Qt::QueuedConnection);
    lock.lock();
    wake_.wait_for(lock, kPollPeriod, [this] { return stop_ || refresh_; });
  }
}

void CResultMessageDlg::Apply(const LogUpdate& update) {
  if (update.clear) list_->clear();
  // The order matters: the last row goes before new ones are added. With 5 rows, dropLast and 2
  // new lines give 6 rows, and row index 5 becomes current.
  if (update.dropLast && list_->count() > 0) delete list_->takeItem(list_->count() - 1);
  for (const std::string& line : update.add)
    list_->addItem(QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size())));
  if (list_->count() > 0) {
    list_->setCurrentRow(list_->count() - 1);
    list_->scrollToBottom();
  }
}

void CResultMessageDlg::Refresh() {
  std::lock_guard<std::mutex> lock(mutex_);
  refresh_ = true;
  wake_.notify_all();
}

void CResultMessageDlg::StopWatcher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    wake_.notify_all();
  }
  // The thread sees the flag within one poll of the file.
  if (watcher_.joinable()) watcher_.join();
}

void CResultMessageDlg::reject() {
  StopWatcher();
  initialised_ = false;  // shown again, it starts over
  QDialog::reject();
}

void CResultMessageDlg::OnCloseAccelerator() {
  if (GetTestStation() != kStationRDTResult) return;
  closingFlag_ = 1;
  reject();
}

void CResultMessageDlg::OnBnClickedOpenFolder() {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(plat::ToHostPath(folder_))));
}

bool CResultMessageDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Space from the keypad counts too, but Shift or Ctrl with Space passes through.
    if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      OnCloseAccelerator();
      // Consumed at every station, so Space does not press a focused button.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace legacy
