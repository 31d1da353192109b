// CScanSerialNumberDlg: the small modal dialog "Please Scan Serial Number" in which
// the operator scans one tester slot's serial number with a bar-code reader. It
// accepts a text of 1 to 20 bytes that none of slots 1 to 8 holds yet
// (g_ScannedSerial), stays on top, swallows Esc, ignores the window's close
// command, cancels itself when the settings page becomes active
// (g_SerialScanStop == 2, looked at every 200 ms), and takes Ctrl+D as a fixed
// dummy serial. Messages go through the platform's message-box sink.
//
// InstallScanSerialNumberPrompt makes it the serial-scan prompt of the run
// workers (run/SerialScanPrompt.h): a worker's question opens the dialog on the
// GUI thread and waits for the answer.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class CScanSerialNumberDlg : public QDialog {
  Q_OBJECT

 public:
  // The Ctrl+D serial: 1 to 9, 0, 9 to 1, 0.
  static constexpr const char* kDummySerial = "12345678909876543210";
  static constexpr int kMaxSerialBytes = 20;
  static constexpr int kStopPollMs = 200;

  explicit CScanSerialNumberDlg(QWidget* parent = nullptr);

  // Set by the caller before exec(): 1 to 48 (the prompt and the timer need it).
  int m_TesterNumber = 0;
  // The results.
  QString m_SerialNumber;
  QString m_SecondCode;

  // Opening (the OnInitDialog of the program): false when the tester number is out
  // of range, and the dialog then shows its resource texts without a timer.
  bool InitDialog();

  QLineEdit* SerialEdit() const { return serialEdit_; }
  QLineEdit* SecondCodeEdit() const { return secondEdit_; }
  QLabel* Prompt() const { return prompt_; }
  bool TimerRunning() const { return timerId_ != 0; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // The Enter of the serial edit: length and duplicate checks, then accept.
  void SerialEntered();
  void RefuseEntry(const QString& message);

  QLabel* prompt_ = nullptr;
  QLineEdit* serialEdit_ = nullptr;
  QLabel* secondLabel_ = nullptr;
  QLineEdit* secondEdit_ = nullptr;
  QPushButton* cancel_ = nullptr;
  int timerId_ = 0;
  bool initialised_ = false;
};

// Installs the dialog as the run workers' serial-scan prompt (and removes it with
// Uninstall...). Call on the GUI thread.
void InstallScanSerialNumberPrompt();
void UninstallScanSerialNumberPrompt();
