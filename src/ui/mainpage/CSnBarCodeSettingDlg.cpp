/*
 * Edits one serial number per port in a grid of text boxes. The first show loads the stored
 * serials into the boxes, and from then on the boxes hold the working copy until Save checks them
 * as a set and writes them back. The focus filter and the Enter handler share the current port
 * number, which lets Enter walk from box to box instead of closing the dialog. Reset and Cancel
 * leave the stored serials as they are.
 */
#include "ui/mainpage/CSnBarCodeSettingDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "engine/FormatText.h"
#include "platform/MessageBox.h"
#include "ui/mainpage/DialogCaptions.h"
#include "ui/mainpage/SlotTables.h"

namespace mainpage {

namespace {

constexpr const char* kCaptionSection = "SN BarCode";
constexpr int kPortsPerGroup = 8;

// Counterpart of the toLocal8Bit() in OnSave: both directions must use the same encoding, or
// non-ASCII text would change between load and save.
QString Local(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CSnBarCodeSettingDlg::CSnBarCodeSettingDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("SN Setting(Bar Code)");
  auto* grid = new QGridLayout;
  const char* groupTexts[] = {"Serial Number(1-8)", "Serial Number(9-16)", "Serial Number(17-24)"};
  for (int g = 0; g < 3; ++g) {
    groupLabels_[static_cast<size_t>(g)] = new QLabel(groupTexts[g], this);
    grid->addWidget(groupLabels_[static_cast<size_t>(g)], 0, 2 * g, 1, 2);
  }
  for (int port = 1; port <= kBarCodePorts; ++port) {
    // Ports run down a column of eight, then move to the next label/edit pair. Port 10 gives group
    // 1 and row 2, so its label is in grid column 2 and its edit in column 3; row 0 holds the
    // group titles.
    const int group = (port - 1) / kPortsPerGroup;
    const int row = 1 + (port - 1) % kPortsPerGroup;
    auto* edit = new QLineEdit(this);
    edit->setMinimumWidth(180);
    edit->installEventFilter(this);
    edits_[static_cast<size_t>(port - 1)] = edit;
    grid->addWidget(new QLabel(QString::fromStdString(FormatText("Port %02d:", port)), this), row, 2 * group);
    grid->addWidget(edit, row, 2 * group + 1);
  }
  grid->setHorizontalSpacing(10);
  reset_ = new QPushButton("Reset SN", this);
  save_ = new QPushButton("Save", this);
  cancel_ = new QPushButton("Cancel", this);
  // No button takes Enter: it belongs to the port edits.
  for (QPushButton* b : {reset_, save_, cancel_}) b->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(reset_);
  buttons->addStretch(1);
  buttons->addWidget(save_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  // OnSave asks through this member, so a replacement set after construction takes effect.
  portHoldsDrive = [](int port) { return g_SlotPort.Get(port) != 0; };
  connect(reset_, &QPushButton::clicked, this, &CSnBarCodeSettingDlg::OnResetSn);
  connect(save_, &QPushButton::clicked, this, &CSnBarCodeSettingDlg::OnSave);
  connect(cancel_, &QPushButton::clicked, this, &CSnBarCodeSettingDlg::reject);
}

void CSnBarCodeSettingDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Qt sends a show event again after each hide; without this flag a second show would overwrite
  // unsaved typing with the stored serials.
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
}

void CSnBarCodeSettingDlg::OnInitDialog() {
  currentPort_ = 1;
  edits_[0]->setFocus();
  const BarCodeSerials serials = ReadBarCodeSerials();
  for (int port = 1; port <= kBarCodePorts; ++port) {
    QLineEdit* edit = edits_[static_cast<size_t>(port - 1)];
    // No length cut: a serial that does not fit is refused by Save, not shortened.
    edit->setText(Local(serials[static_cast<size_t>(port - 1)]));
  }
  ApplyCaptions(kCaptionSection, {
                                     {save_, "IDC_BTN_Save"},
                                     {cancel_, "IDCANCEL"},
                                     {reset_, "IDC_BTN_ResetSN"},
                                     {groupLabels_[0], "IDC_STATIC_SN1_8"},
                                     {groupLabels_[1], "IDC_STATIC_SN9_16"},
                                     {groupLabels_[2], "IDC_STATIC_SN17_24"},
                                 });
}

// Clicking or tabbing into a box makes it the current port, so Enter in port 5 goes on to port 6.
// The event is passed on, and the edit still handles its own focus.
bool CSnBarCodeSettingDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    for (int port = 1; port <= kBarCodePorts; ++port)
      if (watched == edits_[static_cast<size_t>(port - 1)]) currentPort_ = port;
  }
  return QDialog::eventFilter(watched, event);
}

void CSnBarCodeSettingDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    OnOK();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Enter on the last port does nothing. The number is advanced before the focus moves, and the
// resulting FocusIn sets the same value again.
void CSnBarCodeSettingDlg::OnOK() {
  if (currentPort_ < 1 || currentPort_ >= kBarCodePorts) return;
  ++currentPort_;
  edits_[static_cast<size_t>(currentPort_ - 1)]->setFocus();
}

void CSnBarCodeSettingDlg::OnResetSn() {
  for (QLineEdit* edit : edits_) edit->clear();
}

void CSnBarCodeSettingDlg::OnSave() {
  BarCodeSerials typed;
  for (int port = 1; port <= kBarCodePorts; ++port)
    typed[static_cast<size_t>(port - 1)] = edits_[static_cast<size_t>(port - 1)]->text().toLocal8Bit().toStdString();
  const BarCodeSave save = PrepareBarCodeSave(typed, portHoldsDrive);
  // A refusal leaves the dialog open with the typed text intact and writes nothing.
  if (!save.refusal.empty()) {
    plat::MessageBox(save.refusal, "", plat::MB_OK);
    return;
  }
  WriteBarCodeSerials(save.values);
  // Closes with the same result code as Cancel, so the return value of exec() does not tell a
  // caller that serials were saved.
  reject();
}

}  // namespace mainpage
