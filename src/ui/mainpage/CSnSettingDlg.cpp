/*
 * Builds the controls of the serial-number rule dialog and moves values between them and the
 * caller's public members. The first show loads the members into the controls; until that is done
 * initialised_ holds back the handlers of the two combos, while those of the edits already run, so
 * the loading order matters. A new length refits both serials and then the mask, and a changed
 * mask passes its fixed characters on to both serials. OK gathers the controls into one
 * SnRuleInput and stores the rule when CheckSnRule reports no error. The bar-code choice goes
 * straight to the settings file, so reject() has to undo it there.
 */
#include "ui/mainpage/CSnSettingDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "run/SaveCheck.h"
#include "ui/mainpage/CSnBarCodeSettingDlg.h"
#include "ui/mainpage/DialogCaptions.h"
#include "ui/mainpage/SnRule.h"

namespace mainpage {

namespace {

constexpr const char* kCaptionSection = "SN Setting";
constexpr const char* kOptionsSection = "Options";
constexpr const char* kUseBarCodeKey = "UseBarCode";
constexpr unsigned kUseBarCodeReadChars = 20;
constexpr int kModelNameMax = 40;
constexpr int kFwNameMax = 8;
constexpr int kDatePosMax = 2;

// The rule's strings hold bytes in the system's local 8-bit encoding while the controls hold
// QString; Local() and Text() are the two directions of that conversion.
QString Local(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}
std::string Text(const QLineEdit* edit) { return edit->text().toLocal8Bit().toStdString(); }
QString TrimmedLength(const QString& text) { return QString::number(text.trimmed().size()); }

QLabel* LengthStatic(QWidget* parent, const char* text) {
  auto* label = new QLabel(text, parent);
  label->setMinimumWidth(24);
  return label;
}

}  // namespace

CSnSettingDlg::CSnSettingDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("SN Setting");
  lengthLabel_ = new QLabel("SN Length :", this);
  beginLabel_ = new QLabel("Begin Serial  :", this);
  endLabel_ = new QLabel("End Serial  :", this);
  maskLabel_ = new QLabel("Serial Mask :", this);
  datePosLabel_ = new QLabel("Start Date Pos :", this);
  modelLabel_ = new QLabel("Model Name  :", this);
  fwLabel_ = new QLabel("FW Name  :", this);
  lengthCombo_ = new QComboBox(this);
  for (int n = kMinLength; n <= kMaxLength; ++n) lengthCombo_->addItem(QString::number(n));
  dateCombo_ = new QComboBox(this);
  for (const SnDateFormat& f : kSnDateFormats) dateCombo_->addItem(f.name);
  begin_ = new QLineEdit(this);
  end_ = new QLineEdit(this);
  mask_ = new QLineEdit(this);
  datePos_ = new QLineEdit(this);
  // Anything but a digit is refused while typing. An empty text is acceptable to this pattern, so
  // OnOK() can still hand an empty position to CheckSnRule.
  datePos_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), datePos_));
  model_ = new QLineEdit(this);
  fwName_ = new QLineEdit(this);
  for (QLineEdit* e : {begin_, end_, mask_, model_}) e->setMinimumWidth(260);
  beginLength_ = LengthStatic(this, "20");
  endLength_ = LengthStatic(this, "20");
  maskLength_ = LengthStatic(this, "20");
  modelLength_ = LengthStatic(this, "40");
  dateCheck_ = new QCheckBox("Date :", this);
  datePreview_ = new QLabel("YYYYMMDD", this);
  barCodeCheck_ = new QCheckBox("Using BarCode", this);
  barCodeButton_ = new QPushButton("SN Set (BarCode)", this);
  // Without auto-default, a focused button leaves Enter to the dialog's default button, so Enter
  // means OK here and on Cancel.
  barCodeButton_->setAutoDefault(false);
  ok_ = new QPushButton("OK", this);
  ok_->setDefault(true);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setAutoDefault(false);

  auto* grid = new QGridLayout;
  grid->addWidget(lengthLabel_, 0, 0);
  grid->addWidget(lengthCombo_, 0, 1, Qt::AlignLeft);
  grid->addWidget(beginLabel_, 1, 0);
  grid->addWidget(begin_, 1, 1);
  grid->addWidget(beginLength_, 1, 2);
  grid->addWidget(endLabel_, 2, 0);
  grid->addWidget(end_, 2, 1);
  grid->addWidget(endLength_, 2, 2);
  grid->addWidget(maskLabel_, 3, 0);
  grid->addWidget(mask_, 3, 1);
  grid->addWidget(maskLength_, 3, 2);
  auto* date = new QHBoxLayout;
  date->addWidget(dateCombo_);
  date->addWidget(datePreview_);
  date->addStretch(1);
  grid->addWidget(dateCheck_, 4, 0);
  grid->addLayout(date, 4, 1);
  grid->addWidget(datePosLabel_, 5, 0);
  grid->addWidget(datePos_, 5, 1, Qt::AlignLeft);
  grid->addWidget(modelLabel_, 6, 0);
  grid->addWidget(model_, 6, 1);
  grid->addWidget(modelLength_, 6, 2);
  grid->addWidget(fwLabel_, 7, 0);
  grid->addWidget(fwName_, 7, 1, Qt::AlignLeft);
  auto* barCode = new QHBoxLayout;
  barCode->addWidget(barCodeCheck_);
  barCode->addWidget(barCodeButton_);
  barCode->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(barCode);
  layout->addLayout(buttons);

  // The model and firmware names with their labels are left out, so they stay editable in bar-code
  // mode.
  ruleControls_ = {lengthCombo_, dateCombo_, begin_,      end_,        mask_,      datePos_,
                   lengthLabel_, dateCheck_, beginLabel_, endLabel_,   maskLabel_, datePosLabel_,
                   beginLength_, endLength_, maskLength_, datePreview_};

  // The form's result is ignored because its Save and its Cancel both end with Rejected. The
  // button's handler looks this member up at each click, so a replacement set after construction
  // takes effect.
  openBarCodeForm = [] {
    CSnBarCodeSettingDlg form(nullptr);
    form.exec();
  };
  // The combos answer the operator's choice; the edits answer every change of
  // their text, also the dialog's own.
  connect(lengthCombo_, &QComboBox::currentIndexChanged, this, [this] {
    // OnInitDialog() selects an entry before the edits have their texts; without this test the
    // refit would run on edits that are still empty.
    if (initialised_) OnLengthChange();
  });
  connect(dateCombo_, &QComboBox::currentIndexChanged, this, [this] {
    if (initialised_) OnDatePreview();
  });
  connect(mask_, &QLineEdit::textChanged, this, &CSnSettingDlg::OnMaskChange);
  connect(begin_, &QLineEdit::textChanged, this, [this](const QString& t) { beginLength_->setText(TrimmedLength(t)); });
  connect(end_, &QLineEdit::textChanged, this, [this](const QString& t) { endLength_->setText(TrimmedLength(t)); });
  connect(model_, &QLineEdit::textChanged, this, [this](const QString& t) { modelLength_->setText(TrimmedLength(t)); });
  // clicked, unlike toggled, is not emitted by setChecked(), so loading the box or taking a choice
  // back in code does not write the file again.
  connect(barCodeCheck_, &QCheckBox::clicked, this, &CSnSettingDlg::OnUsingBarCode);
  connect(barCodeButton_, &QPushButton::clicked, this, [this] { openBarCodeForm(); });
  connect(ok_, &QPushButton::clicked, this, &CSnSettingDlg::OnOK);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

// The flag is raised after the loading, which keeps the combo handlers quiet meanwhile. It is not
// lowered again in this class, so a second exec() of the same object shows the controls as they
// were left and does not reread the members.
void CSnSettingDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!initialised_) {
    OnInitDialog();
    initialised_ = true;
  }
}

void CSnSettingDlg::LoadCaptions() {
  ApplyCaptions(kCaptionSection, {
                                     {lengthLabel_, "IDC_STATIC_SN_LEN"},
                                     {beginLabel_, "IDC_STATIC_SN_START"},
                                     {endLabel_, "IDC_STATIC_SN_END"},
                                     {maskLabel_, "IDC_STATIC_SN_MASK"},
                                     {dateCheck_, "IDC_CHECK_DATE"},
                                     {ok_, "IDC_BTN_SN_OK"},
                                     {cancel_, "IDC_BTN_SN_CANCEL"},
                                     {datePosLabel_, "IDC_STATIC_SN_DATE_POS"},
                                     {barCodeCheck_, "IDC_CHECK_UsingBarcode"},
                                     {barCodeButton_, "IDC_BTN_BarCodeSet"},
                                     {modelLabel_, "IDC_STATIC_SN_MODELNAME"},
                                     {fwLabel_, "IDC_STATIC_SN_FWNAME"},
                                 });
}

void CSnSettingDlg::OnInitDialog() {
  LoadCaptions();
  // A length below 12 selects no entry (and then counts as 11).
  const int entry = std::min(m_nSnLength - kMinLength, kMaxLength - kMinLength);
  // A length of 16 gives entry 4; 25 gives 13, capped to 8, which is the entry for 20; 10 gives -2
  // and so no selection.
  lengthCombo_->setCurrentIndex(entry < 0 ? -1 : entry);
  // The limit must be set before the texts, which setText() cuts to it. The floor of 1 matters for
  // a length of 0 or less: 0 gives entry -12 and a limit of 0 without it. OnLengthChange() below
  // then sets the limit that follows from the selected entry.
  for (QLineEdit* e : {begin_, end_, mask_}) e->setMaxLength(std::max(1, entry + kMinLength));
  dateCombo_->setCurrentIndex(m_nDateType < 0 || m_nDateType >= kSnDateFormatCount ? 0 : m_nDateType);
  dateCheck_->setChecked(m_bAddDate);
  begin_->setText(Local(m_strBeginSerial));
  end_->setText(Local(m_strEndSerial));
  // This must follow the two serials: a changed mask text runs OnMaskChange() at once, and loading
  // the serials afterwards would overwrite the characters it put into them.
  mask_->setText(Local(m_strSerialMask));
  datePos_->setMaxLength(kDatePosMax);
  datePos_->setText(QString::number(m_nDatePosition));
  model_->setMaxLength(kModelNameMax);
  model_->setText(Local(m_strModelName));
  fwName_->setMaxLength(kFwNameMax);
  fwName_->setText(Local(m_strFwName));
  fwLabel_->setVisible(m_bShowFwName);
  fwName_->setVisible(m_bShowFwName);

  // After trimming, exactly "1" means bar-code mode; a missing key, an empty value or any other
  // text counts as off.
  const std::string useBarCode = TrimText(
      plat::GetProfileString(kOptionsSection, kUseBarCodeKey, "", SerialNumberFilePath(), kUseBarCodeReadChars));
  barCodeCheck_->setChecked(useBarCode == "1");
  barCodeAtOpen_ = useBarCode == "1";
  // This puts the value into its plain form, so a missing key becomes "0". The result is not used:
  // when the write fails, the dialog still opens with the choice it read.
  SaveBarCodeChoice(useBarCode == "1");
  ApplyBarCodeChoice(useBarCode == "1");
  // The combo handlers were held back while loading, so their work is done here once by hand.
  OnDatePreview();
  OnLengthChange();
}

// Fits both serials and the mask to the selected length: index 4 gives 16, and no selection (-1)
// gives 11. The limit goes before the text, as a longer text would otherwise be cut to the old
// limit. The mask comes last, so that OnMaskChange(), if its text changes, works on serials
// already refitted.
void CSnSettingDlg::OnLengthChange() {
  const int n = lengthCombo_->currentIndex() + kMinLength;
  const struct {
    QLineEdit* edit;
    char pad;
  } fields[] = {{begin_, '0'}, {end_, '0'}, {mask_, '#'}};
  for (const auto& f : fields) {
    f.edit->setMaxLength(std::max(1, n));
    f.edit->setText(Local(FitToLength(Text(f.edit), n, f.pad)));
  }
}

void CSnSettingDlg::OnMaskChange() {
  maskLength_->setText(TrimmedLength(mask_->text()));
  const std::string mask = Text(mask_);
  // A mask without fixed leading characters leaves the serials as the operator typed them.
  if (MaskPrefix(mask).empty()) return;
  begin_->setText(Local(ApplyMaskPrefix(mask, Text(begin_))));
  end_->setText(Local(ApplyMaskPrefix(mask, Text(end_))));
}

void CSnSettingDlg::OnDatePreview() {
  // The day comes from the clock's UTC time, so at UTC+8 the preview moves to the next date at
  // 08:00 local time.
  const plat::CalendarTime today = plat::Clock().UtcTime();
  datePreview_->setText(
      QString::fromStdString(SnDatePreview(dateCombo_->currentIndex(), today.year, today.month, today.day)));
}

void CSnSettingDlg::OnUsingBarCode() {
  const bool chosen = barCodeCheck_->isChecked();
  // A choice the file did not take is taken back: the box shows what a run will use.
  if (!SaveBarCodeChoice(chosen)) barCodeCheck_->setChecked(!chosen);
  // The box is read again rather than using the clicked value, since a failed write has just
  // turned it back.
  ApplyBarCodeChoice(barCodeCheck_->isChecked());
}

bool CSnSettingDlg::SaveBarCodeChoice(bool useBarCode) {
  const std::string file = SerialNumberFilePath();
  CSaveCheck check;
  check.Note(plat::WritePrivateProfileString(kOptionsSection, kUseBarCodeKey, useBarCode ? "1" : "0", file.c_str()),
             "SN", file);
  ShowSaveFailure(check.Failure());
  return check.Ok();
}

// Exactly one side is usable at a time: the bar-code button or the rule's controls. Disabled
// controls keep their values, and OnOK() still reads them.
void CSnSettingDlg::ApplyBarCodeChoice(bool useBarCode) {
  barCodeButton_->setEnabled(useBarCode);
  for (QWidget* w : ruleControls_) w->setEnabled(!useBarCode);
}

// Only a switch from off to on is undone; a choice that was already on at opening, or was turned
// off since, stays as written. If writing "0" fails, the box stays checked, in line with the file,
// and the dialog closes all the same.
void CSnSettingDlg::reject() {
  if (barCodeCheck_->isChecked() && !barCodeAtOpen_ && SaveBarCodeChoice(false)) {
    barCodeCheck_->setChecked(false);
    ApplyBarCodeChoice(false);
  }
  QDialog::reject();
}

// Everything is collected first and judged by one CheckSnRule() call. On an error the dialog stays
// open and the other public members keep their old values, so the caller never gets half a rule.
// accept() comes last because the caller reads the members once exec() returns.
void CSnSettingDlg::OnOK() {
  SnRuleInput in;
  in.length = lengthCombo_->currentIndex() + kMinLength;
  in.begin = Text(begin_);
  in.end = Text(end_);
  in.mask = Text(mask_);
  in.addDate = dateCheck_->isChecked();
  in.useBarCode = barCodeCheck_->isChecked();
  in.datePosText = Text(datePos_);
  in.dateType = dateCombo_->currentIndex();
  in.datePosition = m_nDatePosition;
  const SnRuleCheck check = CheckSnRule(in);
  // The position is read before its own check, and kept when a later check fails.
  if (check.datePosition) m_nDatePosition = *check.datePosition;
  if (!check.error.empty()) {
    plat::MessageBox(check.error, "", plat::MB_OK);
    return;
  }
  m_nSnLength = in.length;
  m_bAddDate = in.addDate;
  m_nDateType = in.dateType;
  m_strBeginSerial = in.begin;
  m_strEndSerial = in.end;
  m_strSerialMask = in.mask;
  m_strModelName = Text(model_);
  m_strFwName = Text(fwName_);
  accept();
}

}  // namespace mainpage
