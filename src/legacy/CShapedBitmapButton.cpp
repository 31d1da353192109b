/*
 * Paints a button from bitmaps chosen by its current state and gives it push, check or radio
 * behaviour. SetBitmaps loads the pictures and turns the mask into a region, which then limits
 * both the visible shape and the area hitButton accepts. Mouse, key and focus handlers only change
 * flags and request a repaint; paintEvent gathers those flags into a ShapedState and draws what
 * PlanShapedDraw decides. Radio buttons clear the rest of their group through posted events, so
 * the others change only once the event loop runs.
 */
#include "legacy/CShapedBitmapButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "legacy/LegacyPaint.h"
#include "ui/controls/ControlResources.h"

namespace legacy {

namespace {

constexpr ctl::ColorRef kWhite = 0xFFFFFF;

// PixRect's right and bottom lie one past the last pixel, while QRect::right() is the last pixel
// itself, hence left plus width. QRect(10, 5, 20, 8) becomes {10, 5, 30, 13}.
ctl::PixRect ToPix(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect ToQRect(const ctl::PixRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// `bitmap` drawn through `mask` (both at `size`): the bitmap where the mask is not
// white, nothing elsewhere.
QImage Masked(const QImage& bitmap, const QImage& mask) {
  // The copy needs an alpha channel, because a pixel is removed by setting it to 0, which is fully
  // transparent.
  QImage out = bitmap.convertToFormat(QImage::Format_ARGB32);
  const QImage m = mask.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    const auto* mrow = y < m.height() ? reinterpret_cast<const QRgb*>(m.constScanLine(y)) : nullptr;
    for (int x = 0; x < out.width(); ++x) {
      // Pixels beyond the mask's own size count as outside. The top byte is dropped from the
      // comparison because RGB32 keeps 0xFF there.
      const bool inside = mrow && x < m.width() && (mrow[x] & 0xFFFFFF) != 0xFFFFFF;
      if (!inside) row[x] = 0;
    }
  }
  return out;
}

}  // namespace

CShapedBitmapButton::CShapedBitmapButton(QWidget* parent, uint32_t style) : QPushButton(parent) {
  kind_ = ShapedKindOfStyle(style);
  if (style & kStyleGroup) setProperty("dialogGroup", true);
  captionColor_ = ctl::FromQColor(QApplication::palette().color(QPalette::ButtonText));
  // Without tracking, move events arrive only while a button is held, and mouseMoveEvent could not
  // start the hover state. Qt's own hover handling is turned off because hovering_ takes its
  // place.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover, false);
}

CShapedBitmapButton::~CShapedBitmapButton() = default;

// Replaces all the pictures at once: an id of 0 clears that picture instead of keeping the earlier
// one. The return value has three meanings depending on the path taken, so it is no success flag.
int CShapedBitmapButton::SetBitmaps(int normalId, int pressedId, int hoverId, int disabledId, int focusId, int maskId,
                                    int imageMode, int border, int margin) {
  normal_ = pressed_ = disabled_ = mask_ = hover_ = focus_ = QImage();
  auto load = [](int id) { return id != 0 ? ctl::BitmapResource(id) : QImage(); };
  normal_ = load(normalId);
  pressed_ = load(pressedId);
  hover_ = load(hoverId);
  disabled_ = load(disabledId != 0 ? disabledId : normalId);
  focus_ = load(focusId);
  imageMode_ = NormaliseImageMode(imageMode);
  border_ = border;
  margin_ = NormaliseMargin(margin);
  update();
  if (maskId == 0) return margin_;

  mask_ = load(maskId);
  // No value means the mask bitmap could not be loaded, which leaves the button rectangular. An
  // empty region is a different case: the mask loaded but is entirely white.
  const std::optional<QRegion> region = CreateRegionFromMask(mask_, kWhite);
  region_ = region.value_or(QRegion());
  hasRegion_ = region.has_value();
  if (hasRegion_) {
    // An empty shape leaves nothing of the button to see: a mask outside it (an
    // empty mask would mean no mask at all).
    setMask(region_.isEmpty() ? QRegion(-1, -1, 1, 1) : region_);
  } else {
    clearMask();
  }
  if (imageMode_ != kImageNatural) return imageMode_;
  // A mask that failed to load has no size to take, so the button keeps its own.
  if (!mask_.isNull()) resize(mask_.size());
  return 1;
}

std::optional<QRegion> CShapedBitmapButton::CreateRegionFromMask(const QImage& bitmap, ctl::ColorRef transparent) {
  if (bitmap.isNull()) return std::nullopt;
  const QImage pixels = bitmap.convertToFormat(QImage::Format_RGB32);
  // Converted to QRgb's channel order and cut to 24 bits, so it can be compared with the mask's
  // pixels without their top byte.
  const uint32_t key = static_cast<uint32_t>(ctl::ToQColor(transparent).rgb()) & 0xFFFFFF;
  // Scan lines may be padded, so MaskRuns receives the line length in pixels (bytes divided by 4)
  // as well as the width.
  const auto* data = reinterpret_cast<const uint32_t*>(pixels.constBits());
  QRegion region;
  for (const ctl::PixRect& run :
       MaskRuns(data, pixels.width(), pixels.height(), static_cast<int>(pixels.bytesPerLine() / 4), key))
    region += ToQRect(run);
  return region;
}

// Returns the earlier colour so that a caller can restore it.
ctl::ColorRef CShapedBitmapButton::SetCaptionColor(ctl::ColorRef color) {
  const ctl::ColorRef previous = captionColor_;
  captionColor_ = color;
  update();
  return previous;
}

void CShapedBitmapButton::SetTooltipText(const QString& text) { setToolTip(text); }

// A push button is forced to unchecked whatever is asked. Checking a radio button that is already
// checked posts to the group again, which does no harm to buttons already clear.
void CShapedBitmapButton::SetCheck(bool checked) {
  checked_ = checked && kind_ != kShapedPush;
  if (kind_ == kShapedRadio && checked_) PostUncheckToGroup();
  update();
}

void CShapedBitmapButton::PostUncheckToGroup() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  // Group membership follows the parent's child order, normally the order of creation; raise() and
  // lower() change it.
  const QList<QWidget*> siblings = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  const qsizetype self = siblings.indexOf(this);
  if (self < 0) return;
  // Index 0 always starts a group, so the backward search below cannot run past the front of the
  // list.
  auto startsGroup = [&](qsizetype i) { return i == 0 || siblings[i]->property("dialogGroup").toBool(); };
  qsizetype first = self;
  while (!startsGroup(first)) --first;
  // With children A (group start), B, C and D (group start), checking C walks back to A, posts to
  // A and B, and stops at D.
  for (qsizetype i = first; i < siblings.size(); ++i) {
    if (i > first && startsGroup(i)) break;
    // The event queue takes ownership of the event, and Qt discards it if the receiver is
    // destroyed before delivery.
    if (i != self) QCoreApplication::postEvent(siblings[i], new QEvent(kUncheckEvent));
  }
}

// Clears the flag directly instead of through SetCheck. The kind is not tested, so a check box of
// this class inside a radio group is unchecked too.
bool CShapedBitmapButton::event(QEvent* e) {
  if (e->type() == kUncheckEvent) {
    if (checked_) {
      checked_ = false;
      update();
    }
    return true;
  }
  return QPushButton::event(e);
}

// QPushButton's mouse handling asks this whether the cursor is on the button. An empty region
// contains no point, so an all-white mask makes the button impossible to press.
bool CShapedBitmapButton::hitButton(const QPoint& pos) const {
  if (hasRegion_) return region_.contains(pos);
  return QPushButton::hitButton(pos);
}

void CShapedBitmapButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Pressing ends the hover state.
    if (hovering_) hovering_ = false;
    mouseDown_ = true;
  }
  QPushButton::mousePressEvent(event);
}

void CShapedBitmapButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // The check changes before the base class handles the release, because that is where clicked()
    // is emitted and its handlers should read the new state. A release outside the shape changes
    // nothing.
    if (kind_ != kShapedPush && mouseDown_ && hitButton(event->position().toPoint()))
      SetCheck(CheckAfterPress(kind_, checked_));
    mouseDown_ = false;
  }
  QPushButton::mouseReleaseEvent(event);
}

// The second press of a quick pair counts as an ordinary press, so its release toggles a check box
// again.
void CShapedBitmapButton::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CShapedBitmapButton::mouseMoveEvent(QMouseEvent* event) {
  // While the button is held, its pushed look follows the cursor (hitButton).
  if (!mouseDown_ && !hovering_) {
    hovering_ = true;
    update();
  }
  QPushButton::mouseMoveEvent(event);
}

void CShapedBitmapButton::leaveEvent(QEvent* event) {
  hovering_ = false;
  update();
  QPushButton::leaveEvent(event);
}

void CShapedBitmapButton::focusOutEvent(QFocusEvent* event) {
  // Losing the focus abandons the press: with mouseDown_ cleared and the button no longer down, a
  // later release neither changes the check nor clicks.
  if (mouseDown_) {
    mouseDown_ = false;
    setDown(false);
  }
  QPushButton::focusOutEvent(event);
}

void CShapedBitmapButton::keyPressEvent(QKeyEvent* event) {
  // The check changes when Space goes down, while the base class emits clicked() when it comes up.
  // Ignoring auto-repeat keeps a held key from toggling repeatedly.
  if (kind_ != kShapedPush && event->key() == Qt::Key_Space && !event->isAutoRepeat())
    SetCheck(CheckAfterPress(kind_, checked_));
  QPushButton::keyPressEvent(event);
}

void CShapedBitmapButton::TileBitmap(QPainter& painter, const QImage& bitmap, const QRect& rect) {
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);
  // The bitmap must not be empty, or the steps would be 0 and the loops endless; DrawBitmap rules
  // that out. A width of 100 with a 30-pixel bitmap draws at 0, 30, 60 and 90, the last cut to 10
  // by the clip.
  for (int y = rect.top(); y < rect.top() + rect.height(); y += bitmap.height())
    for (int x = rect.left(); x < rect.left() + rect.width(); x += bitmap.width()) painter.drawImage(x, y, bitmap);
  painter.restore();
}

void CShapedBitmapButton::DrawBitmap(QPainter& painter, const QImage& bitmap, const QRect& rect, int imageMode) const {
  if (bitmap.isNull()) return;
  // Tiling does not apply mask_ to the picture; only the widget's own shape still cuts it.
  if (imageMode == kImageTile) {
    TileBitmap(painter, bitmap, rect);
    return;
  }
  const bool stretch = imageMode == kImageStretch;
  const QImage shown = stretch ? bitmap.scaled(rect.size(), Qt::IgnoreAspectRatio) : bitmap;
  if (!mask_.isNull()) {
    // The mask is scaled exactly like the picture, since Masked compares the two pixel by pixel
    // from the top left corner.
    const QImage mask = stretch ? mask_.scaled(rect.size(), Qt::IgnoreAspectRatio) : mask_;
    painter.drawImage(rect.topLeft(), Masked(shown, mask));
  } else {
    painter.drawImage(rect.topLeft(), shown);
  }
}

void CShapedBitmapButton::paintEvent(QPaintEvent* /*event*/) {
  if (hasRegion_ && region_.isEmpty()) return;
  QPainter painter(this);
  const QRect item = rect();
  ShapedState state;
  state.disabled = !isEnabled();
  state.pushed = isDown();
  state.checked = checked_;
  state.hovering = hovering_;
  state.focused = hasFocus();
  // The plan is told which pictures really loaded, so its choice can depend on what is available.
  state.hasNormal = !normal_.isNull();
  state.hasPressed = !pressed_.isNull();
  state.hasDisabled = !disabled_.isNull();
  state.hasHover = !hover_.isNull();
  state.hasFocus = !focus_.isNull();
  state.border = border_ != 0;
  state.margin = margin_;
  const ShapedDrawPlan plan = PlanShapedDraw(state);

  // Stays null for Face, in which case the palette's button colour fills the background.
  const QImage* picture = nullptr;
  switch (plan.picture) {
    case ShapedPicture::Normal: picture = &normal_; break;
    case ShapedPicture::Pressed: picture = &pressed_; break;
    case ShapedPicture::Disabled: picture = &disabled_; break;
    case ShapedPicture::Hover: picture = &hover_; break;
    case ShapedPicture::Focus: picture = &focus_; break;
    case ShapedPicture::Face: break;
  }
  if (picture) {
    DrawBitmap(painter, *picture, item, imageMode_);
  } else {
    painter.fillRect(item, palette().color(QPalette::Button));
  }
  if (plan.edge != ShapedEdge::None) DrawEdge(painter, item, plan.edge == ShapedEdge::Sunken, palette());
  if (plan.focusRect) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = item.adjusted(margin_, margin_, -margin_, -margin_);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }

  if (text().isEmpty()) return;
  QRect caption = ToQRect(ShapedCaptionRect(ToPix(item), margin_));
  const int flags = Qt::AlignCenter | Qt::TextSingleLine;
  // The disabled look draws its own text, so captionColor_ is not used for it.
  if (plan.embossedCaption) {
    DrawDisabledText(painter, caption.translated(plan.captionOffset.x, plan.captionOffset.y), flags, text(), palette());
    return;
  }
  caption.translate(plan.captionOffset.x, plan.captionOffset.y);
  painter.setPen(ctl::ToQColor(captionColor_));
  painter.drawText(caption, flags, text());
}

}  // namespace legacy
