// CSnSettingDlg: the "SN Setting" dialog in which the operator edits the
// serial-number rule (SnRule.h). The caller fills the public members, runs exec()
// and reads them back on Accepted; Cancel leaves them as they were (except the
// date position, which an OK whose later check failed has already read). The
// dialog keeps the serials and the mask fitted to the chosen length, copies the
// mask's fixed characters into both serials, previews today's date code, and
// refuses an inconsistent rule on OK with a message box.
//
// "Using BarCode" is the one value the dialog writes itself: UseBarCode of
// [Options] in the serial-number settings file, when the dialog opens and at each
// click, through the platform's locked profile writer. A write that fails shows
// the lost-record message (run/SaveCheck.h); a click whose choice was not written
// is taken back. "SN Set (BarCode)" opens the bar-code form.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace mainpage {

class CSnSettingDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMinLength = 12, kMaxLength = 20;

  explicit CSnSettingDlg(QWidget* parent = nullptr);

  // The rule, set by the caller and read back after Accepted.
  int m_nSnLength = 20;
  std::string m_strBeginSerial, m_strEndSerial, m_strSerialMask, m_strModelName;
  bool m_bAddDate = false;
  int m_nDateType = 0;
  int m_nDatePosition = 1;
  bool m_bShowFwName = false;
  std::string m_strFwName;

  // Opens the bar-code form (by default modally, without a parent); tests replace it.
  std::function<void()> openBarCodeForm;

  QComboBox* LengthCombo() const { return lengthCombo_; }
  QComboBox* DateCombo() const { return dateCombo_; }
  QLineEdit* BeginEdit() const { return begin_; }
  QLineEdit* EndEdit() const { return end_; }
  QLineEdit* MaskEdit() const { return mask_; }
  QLineEdit* DatePosEdit() const { return datePos_; }
  QLineEdit* ModelEdit() const { return model_; }
  QLineEdit* FwNameEdit() const { return fwName_; }
  QLabel* BeginLength() const { return beginLength_; }
  QLabel* EndLength() const { return endLength_; }
  QLabel* MaskLength() const { return maskLength_; }
  QLabel* ModelLength() const { return modelLength_; }
  QLabel* DatePreview() const { return datePreview_; }
  QLabel* FwNameLabel() const { return fwLabel_; }
  QCheckBox* DateCheck() const { return dateCheck_; }
  QCheckBox* BarCodeCheck() const { return barCodeCheck_; }
  QPushButton* BarCodeButton() const { return barCodeButton_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  // The controls the bar-code choice disables.
  const std::vector<QWidget*>& RuleControls() const { return ruleControls_; }

  // Cancel, Escape or the close button: a switch to bar-code mode made in the
  // dialog is taken back (a run in that mode needs each port's serial).
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnInitDialog();
  void LoadCaptions();
  void OnLengthChange();
  void OnMaskChange();
  void OnDatePreview();
  void OnUsingBarCode();
  // Writes the choice to the file; false, with the failure shown, when it failed.
  bool SaveBarCodeChoice(bool useBarCode);
  // The bar-code button and the rule's controls follow the choice.
  void ApplyBarCodeChoice(bool useBarCode);
  void OnOK();

  bool barCodeAtOpen_ = false;  // the bar-code choice the dialog opened with
  QLabel* lengthLabel_ = nullptr;
  QLabel* beginLabel_ = nullptr;
  QLabel* endLabel_ = nullptr;
  QLabel* maskLabel_ = nullptr;
  QLabel* datePosLabel_ = nullptr;
  QLabel* modelLabel_ = nullptr;
  QLabel* fwLabel_ = nullptr;
  QComboBox* lengthCombo_ = nullptr;
  QComboBox* dateCombo_ = nullptr;
  QLineEdit* begin_ = nullptr;
  QLineEdit* end_ = nullptr;
  QLineEdit* mask_ = nullptr;
  QLineEdit* datePos_ = nullptr;
  QLineEdit* model_ = nullptr;
  QLineEdit* fwName_ = nullptr;
  QLabel* beginLength_ = nullptr;
  QLabel* endLength_ = nullptr;
  QLabel* maskLength_ = nullptr;
  QLabel* modelLength_ = nullptr;
  QCheckBox* dateCheck_ = nullptr;
  QLabel* datePreview_ = nullptr;
  QCheckBox* barCodeCheck_ = nullptr;
  QPushButton* barCodeButton_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::vector<QWidget*> ruleControls_;
  bool initialised_ = false;
};

}  // namespace mainpage
