/*
 * Paints a push button from three stretched pictures and keeps the hover flag that helps choose
 * among them. Mouse moves turn the flag on or off through OnHoverMove, while leaving the button,
 * losing focus, window deactivation and disabling all end it through ClearHover. Changes of the
 * flag only request a repaint; paintEvent reads Qt's down state and picks the picture, so the
 * pressed state reported to callers is that of the last paint.
 */
#include "legacy/CHoverBitmapButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "legacy/BitmapButtonRules.h"
#include "legacy/LegacyPaint.h"
#include "ui/controls/ControlResources.h"

namespace legacy {

CHoverBitmapButton::CHoverBitmapButton(QWidget* parent) : QPushButton(parent) {
  // Without tracking, Qt sends move events only while a mouse button is held, and hover would not
  // start.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover, false);
}

CHoverBitmapButton::~CHoverBitmapButton() { FreeBitmaps(); }

void CHoverBitmapButton::SetBitmaps(int normalId, int hoverId, int pressedId) {
  // The old pictures go first, so a failed load leaves the button with its caption alone. loaded_
  // is set only once all three images are valid.
  FreeBitmaps();
  QImage normal = ctl::BitmapResource(normalId);
  QImage hover = ctl::BitmapResource(hoverId);
  QImage pressed = ctl::BitmapResource(pressedId);
  if (normal.isNull() || hover.isNull() || pressed.isNull()) return;
  normal_ = std::move(normal);
  hover_ = std::move(hover);
  pressedImage_ = std::move(pressed);
  loaded_ = true;
  update();
}

void CHoverBitmapButton::FreeBitmaps() {
  normal_ = hover_ = pressedImage_ = QImage();
  loaded_ = false;
}

void CHoverBitmapButton::ClearHover() {
  if (trackHover_ && hovering_) {
    hovering_ = false;
    update();
  }
}

void CHoverBitmapButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  pressed_ = isDown();
  // Stays set after release; no later paint clears it.
  if (pressed_) wasPressed_ = true;
  if (loaded_) {
    switch (ChooseHoverPicture(pressed_, hovering_)) {
      case HoverPicture::Pressed: DrawStretched(painter, rect(), pressedImage_); break;
      case HoverPicture::Hover: DrawStretched(painter, rect(), hover_); break;
      case HoverPicture::Normal: DrawStretched(painter, rect(), normal_); break;
    }
  }
  if (text().isEmpty()) return;
  const QSize extent = fontMetrics().size(Qt::TextSingleLine, text());
  // Integer halves centre the text: a width of 100 and a text 41 wide give x = 50 - 20 = 30, or 31
  // while pressed.
  QRect caption(width() / 2 - extent.width() / 2, height() / 2 - extent.height() / 2, extent.width(), extent.height());
  if (pressed_) caption.translate(1, 1);
  if (!isEnabled()) {
    DrawDisabledText(painter, caption, Qt::TextSingleLine, text(), palette());
  } else {
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(caption, Qt::TextSingleLine, text());
  }
}

void CHoverBitmapButton::mouseMoveEvent(QMouseEvent* event) {
  QPushButton::mouseMoveEvent(event);
  const HoverMove move = OnHoverMove(trackHover_, (event->buttons() & Qt::LeftButton) != 0, hovering_,
                                     rect().contains(event->position().toPoint()), !hoverWithoutActiveWindow_,
                                     QApplication::activeWindow() != nullptr);
  if (!move.change) return;
  if (move.hover) {
    hovering_ = true;
    update();
  } else {
    ClearHover();
  }
}

void CHoverBitmapButton::leaveEvent(QEvent* event) {
  ClearHover();
  QPushButton::leaveEvent(event);
}

void CHoverBitmapButton::focusOutEvent(QFocusEvent* event) {
  QPushButton::focusOutEvent(event);
  ClearHover();
}

void CHoverBitmapButton::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  // This event also arrives when the window becomes active, hence the second test.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) ClearHover();
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    // A disabled button gives the focus to the next control of its parent.
    if (hasFocus() && !focusNextChild() && parentWidget()) parentWidget()->setFocus();
    ClearHover();
  }
}

}  // namespace legacy
