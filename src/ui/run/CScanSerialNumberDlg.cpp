#include "ui/run/CScanSerialNumberDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>
#include <QTimerEvent>
#include <memory>

#include "device/layouts/IdentifyLayout.h"
#include "engine/FormatText.h"
#include "engine/rules/SerialNumberRule.h"
#include "platform/MessageBox.h"
#include "platform/ThreadHandOver.h"
#include "run/RunState.h"
#include "run/SerialScanPrompt.h"

namespace {

// The slots whose scanned serial numbers the duplicate check compares.
constexpr int kCheckedSlots = 8;
constexpr int kMaxTesterNumber = 48;

}  // namespace

CScanSerialNumberDlg::CScanSerialNumberDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Please Scan Serial Number");
  prompt_ = new QLabel("Tester # :", this);
  serialEdit_ = new QLineEdit(this);
  secondLabel_ = new QLabel("WWN:", this);
  secondEdit_ = new QLineEdit(this);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setAutoDefault(false);
  auto* layout = new QGridLayout(this);
  layout->addWidget(prompt_, 0, 0);
  layout->addWidget(serialEdit_, 0, 1);
  layout->addWidget(secondLabel_, 1, 0);
  layout->addWidget(secondEdit_, 1, 1);
  layout->addWidget(cancel_, 2, 1, Qt::AlignRight);
  serialEdit_->setMinimumWidth(220);
  serialEdit_->installEventFilter(this);
  secondEdit_->installEventFilter(this);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

bool CScanSerialNumberDlg::InitDialog() {
  initialised_ = true;
  if (m_TesterNumber <= 0 || m_TesterNumber > kMaxTesterNumber) return false;
  prompt_->setText(QString::fromStdString(FormatText("Tester [ %02d ] :", m_TesterNumber)));
  setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowStaysOnTopHint);
  secondLabel_->hide();
  secondEdit_->hide();
  serialEdit_->setEnabled(true);
  serialEdit_->setFocus();
  timerId_ = startTimer(kStopPollMs);
  return true;
}

void CScanSerialNumberDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Changing the window flags hides the window again: the opening runs once, and
  // the dialog is shown again with its new flags.
  if (!initialised_ && InitDialog()) show();
}

bool CScanSerialNumberDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_D && (key->modifiers() & Qt::ControlModifier)) {
      m_SerialNumber = kDummySerial;
      accept();
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (watched == serialEdit_) {
        SerialEntered();
        return true;
      }
      if (watched == secondEdit_) {
        m_SecondCode.clear();
        accept();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CScanSerialNumberDlg::keyPressEvent(QKeyEvent* event) {
  // Esc never closes the dialog, and no default button takes Enter.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CScanSerialNumberDlg::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_D && (event->modifiers() & Qt::ControlModifier)) {
    m_SerialNumber = kDummySerial;
    accept();
    return;
  }
  QDialog::keyReleaseEvent(event);
}

void CScanSerialNumberDlg::closeEvent(QCloseEvent* event) {
  // The window's close command is ignored; only Cancel (or the stop) ends a scan.
  event->ignore();
}

void CScanSerialNumberDlg::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timerId_) {
    QDialog::timerEvent(event);
    return;
  }
  if (g_SerialScanStop.load() == 2) {
    reject();
    return;
  }
  show();
}

void CScanSerialNumberDlg::SerialEntered() {
  m_SerialNumber.clear();
  // The scan is checked and compared as a drive would take and report it, under
  // the one rule of every bar-code serial (run/BarCodeSerialCheck.h); it is kept
  // as scanned, blanks at its ends cut.
  const std::string scan = identify::Trimmed(serialEdit_->text().toLocal8Bit().toStdString());
  const std::string serial = serial::BarCodeSerial(scan);
  const std::string bad = serial::BarCodeSerialBadCharacter(serial);
  if (!bad.empty()) {
    RefuseEntry(QString::fromStdString(FormatText(
        "SN BarCode holds %s, which no serial number record can carry, Please double check!!", bad.c_str())));
    return;
  }
  // Printable ASCII only from here on: a character is a byte.
  const int length = static_cast<int>(serial.size());
  if (length == 0 || length > kMaxSerialBytes) {
    RefuseEntry(
        QString::fromStdString(FormatText("SN BarCode length(%d) is not correct, Please double check!!", length)));
    return;
  }
  for (int slot = 1; slot <= kCheckedSlots; ++slot) {
    const std::string scanned = serial::BarCodeSerial(g_ScannedSerial.Get(slot));
    if (!scanned.empty() && scanned == serial) {
      RefuseEntry("SN BarCode is Duplicate , Please double check!!");
      return;
    }
  }
  m_SerialNumber = QString::fromStdString(scan);
  accept();
}

void CScanSerialNumberDlg::RefuseEntry(const QString& message) {
  plat::MessageBox(message.toStdString(), "", plat::MB_OK);
  serialEdit_->clear();
  serialEdit_->setFocus();
  serialEdit_->update();
}

namespace {

// Opens the dialog on the GUI thread for a worker's question and waits there for
// the answer; asked on the GUI thread itself, it opens the dialog directly.
class ScanDialogPrompt : public ISerialScanPrompt {
 public:
  SerialScanAnswer Ask(int slotNo) override {
    SerialScanAnswer answer;
    auto ask = [&] {
      CScanSerialNumberDlg dialog;
      dialog.m_TesterNumber = slotNo;
      answer.confirmed = dialog.exec() == QDialog::Accepted;
      answer.serial = dialog.m_SerialNumber.toLocal8Bit().toStdString();
      answer.secondCode = dialog.m_SecondCode.toLocal8Bit().toStdString();
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return answer;
    if (QThread::currentThread() == app->thread()) {
      ask();
    } else {
      // The answer is written on the GUI thread and read here once the blocking
      // call returns.
      QMetaObject::invokeMethod(app, plat::HandOver([&] {
                                  ask();
                                  FERRO_HANDOVER_RELEASE(&answer);
                                }),
                                Qt::BlockingQueuedConnection);
      FERRO_HANDOVER_ACQUIRE(&answer);
    }
    return answer;
  }
};

}  // namespace

void InstallScanSerialNumberPrompt() { SetSerialScanPrompt(std::make_shared<ScanDialogPrompt>()); }

void UninstallScanSerialNumberPrompt() { SetSerialScanPrompt(nullptr); }
