// CSnBarCodeSettingDlg: the "SN Setting(Bar Code)" dialog, in which the operator
// scans or types one serial number for each of the 24 tester ports (SnBarCode.h).
// Enter, as a bar-code reader sends it after each code, moves to the next port and
// never closes the dialog. "Reset SN" empties the edits without writing; "Save"
// refuses when a port whose slot holds a drive has no serial, a serial is longer
// than 20 bytes or two ports hold the same one, else writes all 24 and closes. Save and Cancel both end the dialog with Rejected.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "ui/mainpage/SnBarCode.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace mainpage {

class CSnBarCodeSettingDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CSnBarCodeSettingDlg(QWidget* parent = nullptr);

  // Whether the slot of `port` holds a drive; by default the page's g_SlotPort.
  std::function<bool(int port)> portHoldsDrive;

  int CurrentPort() const { return currentPort_; }
  QLineEdit* PortEdit(int port) const { return edits_[static_cast<size_t>(port - 1)]; }
  QPushButton* ResetButton() const { return reset_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnInitDialog();
  void OnOK();  // Enter: the next port
  void OnResetSn();
  void OnSave();

  std::array<QLineEdit*, kBarCodePorts> edits_{};
  std::array<QLabel*, 3> groupLabels_{};
  QPushButton* reset_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* cancel_ = nullptr;
  int currentPort_ = 1;
  bool initialised_ = false;
};

}  // namespace mainpage
