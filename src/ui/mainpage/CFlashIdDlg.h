// CFlashIdDlg: the "Flash ID" dialog of one slot's drive. While it opens it makes
// a short-lived probe engine for the drive (in tester mode after opening the
// tester session), reads the drive's identity and its flash IDs per CE, shows the
// IDs of CE 0-7 and CE 8-15 in the channel 0 and channel 1 lists, and names the CEs
// whose ID differs from the drive's own (FlashIdText.h). Every failure leaves the
// dialog open with the reason in the Error text. It writes nothing to any file.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QShowEvent;

namespace mainpage {

class CFlashIdDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CFlashIdDlg(QWidget* parent = nullptr);

  // Set by the caller before the dialog is shown.
  std::string m_strLabel;  // the MP firmware image name (ISP_MPBINCode of param.ini)
  int m_nSlot = 0;
  int m_nPort = 0;  // the drive index of the slot's drive

  QLineEdit* SerialEdit() const { return serial_; }
  QLineEdit* ModelEdit() const { return model_; }
  QLineEdit* FwNameEdit() const { return fwName_; }
  QLabel* FlashIdText() const { return flashId_; }
  QLabel* ErrorText() const { return error_; }
  QListWidget* ChannelList(int channel) const { return channel == 0 ? channel0_ : channel1_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnInitDialog();

  QLineEdit* serial_ = nullptr;
  QLineEdit* model_ = nullptr;
  QLineEdit* fwName_ = nullptr;
  QLabel* flashId_ = nullptr;
  QLabel* error_ = nullptr;
  QListWidget* channel0_ = nullptr;
  QListWidget* channel1_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool initialised_ = false;
};

}  // namespace mainpage
