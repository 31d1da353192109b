/*
 * Reads one drive's identity and its flash IDs when the dialog is first shown, and puts them into
 * read-only widgets. The constructor builds the widgets, and showEvent starts OnInitDialog, which
 * works through a fixed chain on a probe engine: session, firmware name check, drive flash ID,
 * then the ID table of the CEs. A failed step writes the error text and returns, so whatever
 * earlier steps have shown stays visible. The label and port members must be set before the first
 * show, since the probe engine is created from them.
 */
#include "ui/mainpage/CFlashIdDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "device/FlashMap.h"
#include "device/Globals.h"
#include "engine/MPEngine.h"
#include "ui/mainpage/FlashIdText.h"

namespace mainpage {

namespace {

constexpr int kProbeKind = 11;
constexpr int kSessionKind = 1;
constexpr int kFwNameCheckMode = 4;
constexpr int kCesPerChannel = 8;
constexpr const char* kTesterFailed = "Tester Failed!!!";
constexpr const char* kGetInfoFailed = "Device Get Info Failed!!!";

QString Local(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

QLineEdit* ReadOnlyEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(true);
  edit->setMinimumWidth(300);
  return edit;
}

// One CE's row: the list's lines and the "CE<n>" labels beside them share it.
int CeRowHeight(const QWidget& list) { return list.fontMetrics().height() + 6; }

// A channel's CE IDs, one line each in CE order, beside their "CE<n>" labels.
QListWidget* ChannelListWidget(QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setViewMode(QListView::ListMode);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setFocusPolicy(Qt::NoFocus);
  list->setUniformItemSizes(true);
  list->setSpacing(0);
  // The height holds exactly eight rows plus the frame: with a font height of 16 a row is 22
  // pixels, so 176 plus both frame edges. Both scroll bars are off, so a taller row would push the
  // last CE out of reach.
  list->setFixedHeight(kCesPerChannel * CeRowHeight(*list) + 2 * list->frameWidth());
  list->setMinimumWidth(220);
  return list;
}

}  // namespace

CFlashIdDlg::CFlashIdDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Flash ID");
  serial_ = ReadOnlyEdit(this);
  model_ = ReadOnlyEdit(this);
  fwName_ = ReadOnlyEdit(this);
  flashId_ = new QLabel("00 00 00 00 00 00 00 00", this);
  error_ = new QLabel(this);
  error_->setWordWrap(true);
  error_->setMinimumWidth(300);
  channel0_ = ChannelListWidget(this);
  channel1_ = ChannelListWidget(this);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setAutoDefault(false);

  auto* identity = new QGridLayout;
  identity->addWidget(new QLabel("SN :", this), 0, 0);
  identity->addWidget(serial_, 0, 1);
  identity->addWidget(new QLabel("Model Name :", this), 1, 0);
  identity->addWidget(model_, 1, 1);
  identity->addWidget(new QLabel("FW Name :", this), 2, 0);
  identity->addWidget(fwName_, 2, 1);
  identity->addWidget(new QLabel("Flash ID :", this), 3, 0);
  identity->addWidget(flashId_, 3, 1);
  identity->addWidget(new QLabel("Error :", this), 4, 0, Qt::AlignTop);
  identity->addWidget(error_, 4, 1);

  auto* channels = new QGridLayout;
  QListWidget* lists[] = {channel0_, channel1_};
  for (int channel = 0; channel < 2; ++channel) {
    channels->addWidget(new QLabel(channel == 0 ? "Channel 0" : "Channel 1", this), 0, 2 * channel + 1);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    // The list's frame shifts its first line down, so the labels start lower by the same amount to
    // stay level with the lines.
    labels->setContentsMargins(0, lists[channel]->frameWidth(), 0, 0);
    for (int i = 0; i < kCesPerChannel; ++i) {
      // CE numbers run on across the channels: label 3 of channel 1 is CE11.
      auto* ce = new QLabel(QString("CE%1").arg(channel * kCesPerChannel + i), this);
      ce->setFixedHeight(CeRowHeight(*lists[channel]));
      labels->addWidget(ce);
    }
    labels->addStretch(1);
    // Each channel takes two grid columns, labels then list: 0 and 1 for channel 0, 2 and 3 for
    // channel 1.
    channels->addLayout(labels, 1, 2 * channel);
    channels->addWidget(lists[channel], 1, 2 * channel + 1, Qt::AlignTop);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(identity);
  layout->addLayout(channels);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &CFlashIdDlg::reject);
}

void CFlashIdDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The flag is not cleared in this class, so showing the same dialog object again keeps the first
  // reading.
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
}

void CFlashIdDlg::OnInitDialog() {
  // The probe engine lives only while the dialog opens; every return deletes it.
  std::unique_ptr<CMPEngine> engine = CMPEngine::CreateProbeForm(m_nPort, kProbeKind, m_strLabel, 0, 0);
  if (!engine) {
    error_->setText(kGetInfoFailed);
    return;
  }
  engine->m_bKeepRunningFw = 0;
  // The tester session is opened just when g_bU2AMode is 0; otherwise the short circuit skips the
  // call and the chain goes on.
  if (g_bU2AMode == 0 && !engine->OpenTesterSession(kSessionKind)) {
    error_->setText(kTesterFailed);
    return;
  }
  // Behind a bridge the name check hands over the drive's IDENTIFY data; a tester
  // board answers it with the running firmware's name only, so there the drive's
  // identity is read first, from the same running code.
  const bool tester = g_bU2AMode == 0;
  std::array<uint8_t, 512> testerIdentify{};
  // A failed read here is not an error. It is remembered in testerIdentity and leads to blank
  // identity data further down.
  const bool testerIdentity = tester && engine->ReadIdentifyPage(testerIdentify.data(), true);
  std::array<uint8_t, 512> identify{};
  if (!engine->CheckFwNameOnBootCode(kFwNameCheckMode, false, 0, "", identify.data())) {
    error_->setText(Local(engine->Result().message));
    return;
  }
  if (tester) {
    const RunningCode& running = engine->Drive().running;
    // The early reading counts if it succeeded and the drive state after the name check shows
    // romMode set and no RDT code running. Otherwise zeroed data replaces what the name check
    // returned, so the tester's answer is not decoded as a drive identity.
    const bool handedOver = testerIdentity && running.romMode && !running.rdtCodeRunning;
    identify = handedOver ? testerIdentify : std::array<uint8_t, 512>{};
  }
  const IdentifyTexts texts = DecodeIdentifyTexts(identify);
  fwName_->setText(Local(texts.firmware));
  model_->setText(Local(texts.model));
  serial_->setText(Local(texts.serial));

  if (!engine->CheckFlashID(false, false)) {
    error_->setText(kGetInfoFailed);
    return;
  }
  std::string driveId = engine->Drive().flashIdText;
  // The unsigned char parameter matters: std::toupper is undefined for negative values, which a
  // plain char may hold. The upper-case text is also what BuildFlashIdTable receives below.
  std::transform(driveId.begin(), driveId.end(), driveId.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  flashId_->setText(Local(driveId));

  std::array<uint8_t, 512> table{};
  if (!engine->GetScanAllFlashID(table.data())) {
    error_->setText(kGetInfoFailed);
    return;
  }
  const FlashIdTable ids = BuildFlashIdTable(table, driveId, [](int ce) { return GetFlashIndexOfCe(ce, false); });
  channel0_->clear();
  channel1_->clear();
  // CE 0-7 go to channel 0 and CE 8-15 to channel 1. Constructing an item with the list as its
  // parent appends it, so the loop order is the line order.
  for (int ce = 0; ce < 2 * kCesPerChannel; ++ce) {
    QListWidget* list = ce < kCesPerChannel ? channel0_ : channel1_;
    auto* item = new QListWidgetItem(Local(ids.ids[static_cast<size_t>(ce)]), list);
    // The hint gives the line the same height as its "CE" label; the font's default height would
    // let the two columns drift apart.
    item->setSizeHint(QSize(0, CeRowHeight(*list)));
  }
  error_->setText(Local(ids.error));
}

}  // namespace mainpage
