/*
 * Shows a shared model's text and colours in a line edit. Text, font and state setters write to
 * the model; its observer, possibly on a worker thread, queues one refresh to the widget's thread,
 * where OnModelChanged copies the text and asks for a repaint. An enabled box is painted by
 * QLineEdit from the palette that ApplyEnabledColors fills, a disabled one by PaintStatus from a
 * model snapshot. The hover flag and its colours come from CColorScheme.
 */
#include "ui/controls/CColorEdit.h"

#include "platform/BoxText.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "device/StationHelpers.h"
#include "platform/Profile.h"
#include "platform/ThreadHandOver.h"

namespace ctl {

// A negative height sets the em size directly, and 0 falls back to 20 pixels.
QFont MakeStatusFont(int height, int width) {
  QFont font = QApplication::font();
  font.setWeight(QFont::Black);
  font.setStretch(QFont::Unstretched);
  const int cell = std::abs(height) > 0 ? std::abs(height) : 20;
  font.setPixelSize(cell);
  // A positive height is the whole character cell; scale the em size to fit it.
  if (height > 0) {
    const int natural = QFontMetrics(font).height();
    // The em size is scaled by the cell over the font's natural height, rounded to nearest: for a
    // cell of 20 and a natural height of 24, (400 + 12) / 24 gives 17 pixels.
    if (natural > 0) font.setPixelSize(std::max(1, (cell * cell + natural / 2) / natural));
  }
  if (width > 0) {
    // Measured at the final pixel size and at normal stretch, so the ratio holds: width 10 against
    // an average of 8 gives (1000 + 4) / 8 = 125 percent.
    const int average = QFontMetrics(font).averageCharWidth();
    if (average > 0) font.setStretch(std::clamp((100 * width + average / 2) / average, 1, 4000));
  }
  return font;
}

CColorEdit::CColorEdit(QWidget* parent) : CColorEdit(std::make_shared<plat::ColorEditModel>(), parent) {}

CColorEdit::CColorEdit(std::shared_ptr<plat::ColorEditModel> model, QWidget* parent)
    : QLineEdit(parent), model_(std::move(model)) {
  setReadOnly(true);
  setAlignment(Qt::AlignCenter);
  setMouseTracking(true);
  setText(QString::fromStdString(plat::BoxTextToUtf8(model_->GetText())));
  ApplyEnabledColors();
  model_->SetObserver([this] {
    // Many writes in a row cost one repaint: only the first posts.
    if (!refreshPosted_.exchange(true)) {
      QMetaObject::invokeMethod(this, plat::HandOver([this] { OnModelChanged(); }), Qt::QueuedConnection);
    }
  });
}

CColorEdit::~CColorEdit() {
  // Waits for a writer that is telling us right now; posted refreshes die with us.
  model_->SetObserver({});
}

void CColorEdit::SetStatusColors(ColorRef textColor, ColorRef backColor) {
  CColorScheme::SetStatusColors(textColor, backColor);
  model_->SetStatusColors(textColor, backColor);
}

ColorRef CColorEdit::GetStatusTextColor() const { return model_->GetStatusTextColor(); }
ColorRef CColorEdit::GetStatusBackColor() const { return model_->GetStatusBackColor(); }

void CColorEdit::SetTextSize(int height, int width) { model_->SetTextSize(height, width); }
plat::ColorEditFontSize CColorEdit::GetFontSize() const { return model_->GetFontSize(); }

void CColorEdit::SetWindowText(const std::string& text) { model_->SetText(text); }
std::string CColorEdit::GetWindowText() const { return model_->GetText(); }

std::string CColorEdit::GetStateText() const { return model_->GetStateText(); }
void CColorEdit::SetStateText(const std::string& text) { model_->SetStateText(text); }
std::string CColorEdit::GetErrorCodeText() const { return model_->GetErrorCodeText(); }
void CColorEdit::SetErrorCodeText(const std::string& text) { model_->SetErrorCodeText(text); }
std::string CColorEdit::GetErrorMessageText() const { return model_->GetErrorMessageText(); }
void CColorEdit::SetErrorMessageText(const std::string& text) { model_->SetErrorMessageText(text); }

void CColorEdit::OnModelChanged() {
  // Cleared before the model is read: a write that lands after this line posts a new refresh,
  // whereas clearing it last could lose that write.
  refreshPosted_.store(false);
  const QString text = QString::fromStdString(plat::BoxTextToUtf8(model_->GetText()));
  // setText moves the cursor and drops a selection, so equal text is left alone. The repaint still
  // follows, because the colours or the font may have changed.
  if (QLineEdit::text() != text) setText(text);
  update();
}

void CColorEdit::ApplyEnabledColors() {
  QPalette pal = palette();
  pal.setColor(QPalette::Base, ToQColor(hover_ ? hoverBrush_ : normalBrush_));
  pal.setColor(QPalette::Text, ToQColor(hover_ ? hoverText_ : normalText_));
  setPalette(pal);
}

const QFont& CColorEdit::StatusFont(plat::ColorEditFontSize size) {
  if (!(size == fontKey_)) {
    font_ = MakeStatusFont(size.height, size.width);
    fontKey_ = size;
  }
  return font_;
}

void CColorEdit::paintEvent(QPaintEvent* event) {
  if (isEnabled()) {
    QLineEdit::paintEvent(event);
    return;
  }
  PaintStatus();
}

void CColorEdit::PaintStatus() {
  const int slotNumber =
      plat::GetPrivateProfileInt(plat::kColorEditSection, "SlotNumber", 8, plat::kColorEditSettingsFile);
  if (slotFontCap_ && slotNumber == 8) model_->CapFontSize(slotNumber, GetTestStation());
  const plat::ColorEditModel::Snapshot snap = model_->GetSnapshot();

  // The normal brush keeps the status background from now on.
  normalBrush_ = snap.statusBackColor;

  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(snap.statusBackColor));
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(0, 0, width() - 1, height() - 1);

  painter.setFont(StatusFont(snap.fontSize));
  painter.setPen(ToQColor(snap.statusTextColor));
  const int lineHeight = snap.fontSize.height;
  const auto lines = plat::SplitColorEditLines(snap.text, plat::ColorEditLineSlots(slotNumber));
  for (size_t i = 0; i < lines.size(); ++i) {
    // Lines step by the font height: at 20 pixels they start at y = 2, 22 and 42. The box is at
    // least as tall as the font really is, because drawText clips to it.
    const QRect box(2, 2 + static_cast<int>(i) * lineHeight, std::max(0, width() - 2),
                    std::max(std::abs(lineHeight), QFontMetrics(painter.font()).height()));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QString::fromStdString(plat::BoxTextToUtf8(lines[i])));
  }
}

void CColorEdit::mouseMoveEvent(QMouseEvent* event) {
  // Only the first move switches the colours and starts the timer; later moves find hover_ set.
  if (!hover_) {
    hover_ = 1;
    ApplyEnabledColors();
    update();
    hoverTimer_.start(kHoverIntervalMs, this);
  }
  QLineEdit::mouseMoveEvent(event);
}

void CColorEdit::timerEvent(QTimerEvent* event) {
  if (event->timerId() != hoverTimer_.timerId()) {
    QLineEdit::timerEvent(event);
    return;
  }
  // The pointer is polled, so leaving the box is noticed without a further mouse event; until then
  // hover_ stays set.
  if (!rect().contains(mapFromGlobal(QCursor::pos()))) {
    hover_ = 0;
    hoverTimer_.stop();
    ApplyEnabledColors();
    update();
  }
}

void CColorEdit::changeEvent(QEvent* event) {
  // PaintStatus may have changed normalBrush_ while the box was disabled, without touching the
  // palette, so enabling it has to apply the colours again.
  if (event->type() == QEvent::EnabledChange) ApplyEnabledColors();
  QLineEdit::changeEvent(event);
}

}  // namespace ctl
