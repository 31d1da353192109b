/*
 * Paints and drives a push button with icon or bitmap images, state colours, an optional menu or
 * link, and a check mode. Setters store state and can request a repaint; mouse, focus and window
 * events keep hover_ up to date, and IsDrawnPressed combines the press, check and menu states.
 * paintEvent then draws background, border, image, caption and focus frame in that order. Icons
 * and bitmaps exclude each other, as loading either kind first clears both.
 */
#include "ui/controls/CImageButton.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QUrl>

#include "ui/controls/DerivedImages.h"

namespace ctl {

namespace {

QRect ToQRect(const PixRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
// PixRect's right and bottom lie one past the last pixel, while QRect::right() is the last pixel
// itself. A 100 by 30 rectangle at the origin therefore becomes {0, 0, 100, 30}, where right()
// would have given 99.
PixRect ToPixRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// A one-pixel frame: top and left lines in `topLeft`, bottom and right in `bottomRight`.
void Draw3dRect(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  const int x0 = r.left(), y0 = r.top(), x1 = r.left() + r.width() - 1, y1 = r.top() + r.height() - 1;
  p.setPen(topLeft);
  // The first two lines stop one pixel short, so the top right and bottom left corners belong to
  // the second colour.
  p.drawLine(x0, y0, x1 - 1, y0);
  p.drawLine(x0, y0, x0, y1 - 1);
  p.setPen(bottomRight);
  p.drawLine(x0, y1, x1, y1);
  p.drawLine(x1, y0, x1, y1);
}

// A size of 0 or less keeps the image's own size in that direction, and the aspect ratio is not
// preserved: a 32 by 32 image asked for width 16 and height 0 becomes 16 by 32.
QImage Scaled(const QImage& image, int width, int height) {
  if (image.isNull() || (width <= 0 && height <= 0)) return image;
  return image.scaled(width > 0 ? width : image.width(), height > 0 ? height : image.height(), Qt::IgnoreAspectRatio,
                      Qt::SmoothTransformation);
}

}  // namespace

CImageButton::CImageButton(QWidget* parent, int buttonStyle) : QPushButton(parent) {
  // The low four bits are the button type. Type 1 marks the default button and is then stored as
  // 0; bit 0x02 switches on check mode, so types 2 and 3 both do.
  buttonType_ = buttonStyle & 0x0F;
  checkBoxMode_ = (buttonStyle & 0x02) != 0;
  if (buttonType_ == 1) {
    defaultButton_ = true;
    buttonType_ = 0;
  }
  setDefault(defaultButton_);
  // Hover is tracked by this class in hover_, which needs move events without a button held; Qt's
  // own hover repaints are turned off.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover, false);
  ResetColors(false);
  connect(this, &QAbstractButton::clicked, this, &CImageButton::OnClicked);
}

CImageButton::~CImageButton() = default;

void CImageButton::Redraw(bool redraw) {
  if (redraw) update();
}

// ----- Images -----

int CImageButton::SetIcons(int inId, int outId) { return SetIconsSized(inId, 0, 0, outId, 0, 0); }

int CImageButton::SetIconsSized(int inId, int inWidth, int inHeight, int outId, int outWidth, int outHeight) {
  const QImage in = Scaled(IconResource(inId), inWidth, inHeight);
  // A derived out image is made from the in image after scaling, so outWidth and outHeight have no
  // effect in this case.
  if (outId == kOutDim || outId == kOutGrey) return SetIconHandles(in, outId);
  const QImage out = outId == kOutNone ? QImage() : Scaled(IconResource(outId), outWidth, outHeight);
  return SetIconHandles(in, out);
}

int CImageButton::SetIconHandles(const QImage& inIcon, const QImage& outIcon) {
  // The old images go before the new one is checked, so a null image leaves the button with none
  // and returns an error without asking for a repaint.
  FreeImages();
  if (inIcon.isNull()) return kBtnInvalidResource;
  icons_.in = inIcon.convertToFormat(QImage::Format_ARGB32);
  if (!outIcon.isNull()) icons_.out = outIcon.convertToFormat(QImage::Format_ARGB32);
  update();
  return kBtnOk;
}

int CImageButton::SetIconHandles(const QImage& inIcon, int derivedOut) {
  // A null image goes to the other overload, so that clearing and the error code stay the same for
  // both.
  if (inIcon.isNull()) return SetIconHandles(inIcon, QImage());
  QImage out;
  if (derivedOut == kOutGrey) out = DeriveImage(inIcon, DeriveKind::Grey, std::nullopt);
  if (derivedOut == kOutDim) out = DeriveImage(inIcon, DeriveKind::Dim, std::nullopt);
  return SetIconHandles(inIcon, out);
}

int CImageButton::SetBitmapsById(int inId, ColorRef inKey, int outId, ColorRef outKey) {
  const QImage in = BitmapResource(inId);
  if (outId == kOutDim || outId == kOutGrey) return SetBitmapHandles(in, inKey, outId);
  return SetBitmapHandles(in, inKey, outId == kOutNone ? QImage() : BitmapResource(outId), outKey);
}

int CImageButton::SetBitmapHandles(const QImage& inBitmap, ColorRef inKey, const QImage& outBitmap, ColorRef outKey) {
  FreeImages();
  if (inBitmap.isNull()) return kBtnInvalidResource;
  bitmaps_.in = ApplyKeyColor(inBitmap, inKey);
  if (!outBitmap.isNull()) bitmaps_.out = ApplyKeyColor(outBitmap, outKey);
  // Without a usable in image the out image is dropped as well, so bitmaps_ never holds an out
  // image alone after a failed load.
  if (bitmaps_.in.isNull()) {
    FreeImages();
    return kBtnFailedMask;
  }
  update();
  return kBtnOk;
}

int CImageButton::SetBitmapHandles(const QImage& inBitmap, ColorRef inKey, int derivedOut) {
  QImage out;
  if (!inBitmap.isNull() && derivedOut == kOutGrey) out = DeriveImage(inBitmap, DeriveKind::Grey, inKey);
  if (!inBitmap.isNull() && derivedOut == kOutDim) out = DeriveImage(inBitmap, DeriveKind::Dim, inKey);
  // The out image is derived from the same bitmap, so it shares the key colour. A null bitmap is
  // passed on for the other overload to report.
  return SetBitmapHandles(inBitmap, inKey, out, inKey);
}

// Clears both sets, whatever the argument, and does not repaint; that is left to the caller.
void CImageButton::FreeImages(bool /*destroy*/) {
  icons_ = Image();
  bitmaps_ = Image();
}

// Resizes the button to the in image, icons taking precedence over bitmaps. With no image the
// margin is still reset, but the size stays.
void CImageButton::FitToImage() {
  margin_ = {0, 0};
  const QImage& image = icons_.Has() ? icons_.in : bitmaps_.in;
  if (!image.isNull()) resize(image.size());
}

int CImageButton::SetImageAlign(int align, bool redraw) {
  if (align < kImageLeft || align > kImageOverlap) return kBtnInvalidAlign;
  align_ = align;
  Redraw(redraw);
  return kBtnOk;
}

// ----- Look -----

int CImageButton::SetFlatStyle(bool flat, bool redraw) {
  flat_ = flat;
  Redraw(redraw);
  return kBtnOk;
}

int CImageButton::SetBorderDrawn(bool draw, bool redraw) {
  drawBorder_ = draw;
  Redraw(redraw);
  return kBtnOk;
}

int CImageButton::SetFlatFocusRect(bool draw, bool redraw) {
  flatFocus_ = draw;
  Redraw(redraw);
  return kBtnOk;
}

// Style 0 shifts pressed content by (1, 1) and style 1 by (0, 2). Another style is refused and
// leaves the current offset in place.
int CImageButton::SetPressOffsetStyle(int style, bool redraw) {
  if (style == 0) {
    pressOffset_ = {1, 1};
  } else if (style == 1) {
    pressOffset_ = {0, 2};
  } else {
    return kBtnInvalidPressedStyle;
  }
  Redraw(redraw);
  return kBtnOk;
}

int CImageButton::SetStateColor(int index, ColorRef color, bool redraw) {
  if (index < 0 || index >= kColorCount) return kBtnInvalidIndex;
  colors_[static_cast<size_t>(index)] = color;
  Redraw(redraw);
  return kBtnOk;
}

int CImageButton::GetStateColor(int index, ColorRef* color) const {
  if (index < 0 || index >= kColorCount) return kBtnInvalidIndex;
  // A null pointer is accepted, which makes the call a plain check of the index.
  if (color) *color = colors_[static_cast<size_t>(index)];
  return kBtnOk;
}

int CImageButton::ResetColors(bool redraw) {
  const ColorRef face = FromQColor(QApplication::palette().color(QPalette::Button));
  const ColorRef text = FromQColor(QApplication::palette().color(QPalette::ButtonText));
  // The six entries are three background and text pairs: even indexes hold a background, odd ones
  // a text colour.
  colors_ = {face, text, face, text, face, text};
  Redraw(redraw);
  return kBtnOk;
}

int CImageButton::ShadeStateColor(int index, int shade, bool redraw) {
  if (index < 0 || index >= kColorCount) return kBtnInvalidIndex;
  if (shade < -255 || shade > 255) return kBtnBadParam;
  // The shade is applied to the current colour, so repeated calls add up; ResetColors returns to
  // the palette's colours.
  colors_[static_cast<size_t>(index)] = ShadeColor(colors_[static_cast<size_t>(index)], shade);
  Redraw(redraw);
  return kBtnOk;
}

int CImageButton::UseParentBackground(bool redraw) {
  transparent_ = true;
  // A null pixmap makes the next paintEvent capture the parent afresh.
  background_ = QPixmap();
  Redraw(redraw);
  return kBtnOk;
}

int CImageButton::CaptureBackground() {
  if (!transparent_) return kBtnBadParam;
  CaptureParent();
  return kBtnOk;
}

void CImageButton::CaptureParent() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  QPixmap capture(size());
  // A new pixmap has undefined content, so it is filled with the parent's background colour before
  // anything is rendered into it. Without a parent, background_ is left as it was.
  capture.fill(parent->palette().color(parent->backgroundRole()));
  // The parent's own painting under the button, without any child window.
  parent->render(&capture, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
  background_ = capture;
}

// ----- Behaviour -----

int CImageButton::SetCheckState(bool checked, bool redraw) {
  // Outside check mode the request is ignored, yet still reported as kBtnOk.
  if (checkBoxMode_) {
    checked_ = checked;
    Redraw(redraw);
  }
  return kBtnOk;
}

void CImageButton::SetButtonStyle(int type) {
  if ((type & 0x0F) == 1) defaultButton_ = true;
  if ((type & 0x0F) == 0) defaultButton_ = false;
  setDefault(defaultButton_);
  update();
}

int CImageButton::SetHoverAlways(bool always) {
  hoverAlways_ = always;
  return kBtnOk;
}

int CImageButton::SetHoverCursor(int cursorId, bool redraw) {
  // The old cursor is removed first, so an unknown id leaves the button without a cursor of its
  // own rather than with the previous one. An id of 0 just removes it.
  cursor_.reset();
  unsetCursor();
  if (cursorId != 0) {
    cursor_ = CursorResource(cursorId);
    if (!cursor_) return kBtnInvalidResource;
    setCursor(*cursor_);
  }
  Redraw(redraw);
  return kBtnOk;
}

int CImageButton::AttachMenu(int menuId, bool redraw) {
  // As with the cursor, the old menu is gone even when the new id cannot be found.
  menu_.reset();
  if (menuId != 0) {
    menu_ = MenuResource(menuId);
    if (!menu_) return kBtnInvalidResource;
  }
  Redraw(redraw);
  return kBtnOk;
}

int CImageButton::SetMenuNotify(bool notify, int value) {
  menuNotify_ = notify;
  menuNotifyValue_ = value;
  return kBtnOk;
}

int CImageButton::SetLinkTarget(const char* link) {
  // Keeps at most 259 bytes, so a link of 300 loses its last 41. A null pointer clears the link.
  link_ = link ? std::string(link).substr(0, 259) : std::string();
  return kBtnOk;
}

int CImageButton::SetTipText(const std::string& text, bool activate) {
  // Empty text changes nothing, so an earlier tip stays; EnableTip(false) is the way to hide one,
  // and it keeps the text for later.
  if (text.empty()) return kBtnOk;
  hasTip_ = true;
  tipText_ = QString::fromStdString(text);
  return EnableTip(activate);
}

int CImageButton::EnableTip(bool enable) {
  if (!hasTip_) return kBtnOk;
  tipActive_ = enable;
  setToolTip(enable ? tipText_ : QString());
  return kBtnOk;
}

int CImageButton::UseBalloonTip() {
  tipStyle_ |= 0x40;  // a balloon look has no counterpart here; the tip shows as usual
  return kBtnOk;
}

// In check mode a checked button stays drawn as pressed after release; otherwise it stays so while
// its menu is open.
bool CImageButton::IsDrawnPressed() const { return checkBoxMode_ ? (isDown() || checked_) : (isDown() || menuShown_); }

bool CImageButton::ShowsInImage() const {
  const Image& image = icons_.Has() ? icons_ : bitmaps_;
  // ChosenImage returns a reference to one of the two members, so comparing addresses tells which
  // one without comparing pixels.
  return &ChosenImage(image) == &image.in;
}

// Does one thing per click, in fixed precedence: check mode toggles and ignores menu and link, and
// an attached menu keeps the link from opening.
void CImageButton::OnClicked() {
  setFocus(Qt::MouseFocusReason);
  if (checkBoxMode_) {
    checked_ = !checked_;
    update();
    return;
  }
  if (menu_) {
    // exec below blocks until the menu closes. The flag keeps the button drawn as pressed for that
    // time, and the repaint shows it before the popup appears.
    menuShown_ = true;
    repaint();
    QMenu popup(this);
    for (const MenuEntry& entry : *menu_) {
      if (entry.text.empty()) {
        popup.addSeparator();
      } else {
        popup.addAction(QString::fromStdString(entry.text))->setData(entry.commandId);
      }
    }
    // Sent before exec, so a directly connected receiver can still change the entries.
    if (menuNotify_) Q_EMIT MenuAboutToShow(&popup, menuNotifyValue_);
    // Null when the menu is dismissed without a choice; then no command is sent.
    const QAction* chosen = popup.exec(mapToGlobal(rect().bottomLeft()));
    menuShown_ = false;
    if (isVisible()) repaint();
    if (chosen) {
      // The id is copied out because the popup and its actions end with this block. The queued
      // call emits MenuCommand only after this handler has returned to the event loop, and Qt
      // drops it if the button is destroyed first.
      const int command = chosen->data().toInt();
      QMetaObject::invokeMethod(
          this, [this, command] { Q_EMIT MenuCommand(command); }, Qt::QueuedConnection);
    }
    return;
  }
  if (!link_.empty()) QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(link_)));
}

// ----- Hover -----

void CImageButton::mouseMoveEvent(QMouseEvent* event) {
  QPushButton::mouseMoveEvent(event);
  // A drag that began elsewhere does not light the button up; one that is already lit goes on to
  // the checks below, so dragging off it ends the hover.
  if ((event->buttons() & Qt::LeftButton) && !hover_) return;
  if (!flat_) return;
  const bool over = rect().contains(event->position().toPoint());
  // activeWindow() is null while none of the program's windows is active; hover then shows only if
  // hoverAlways_ is set.
  if (over && (hoverAlways_ || QApplication::activeWindow() != nullptr)) {
    if (!hover_) {
      hover_ = true;
      update();
    }
  } else {
    CancelHover();
  }
}

void CImageButton::CancelHover() {
  if (!flat_) return;
  if (hover_) {
    hover_ = false;
    update();
  }
}

void CImageButton::leaveEvent(QEvent* event) {
  CancelHover();
  QPushButton::leaveEvent(event);
}

void CImageButton::focusOutEvent(QFocusEvent* event) {
  CancelHover();
  QPushButton::focusOutEvent(event);
}

void CImageButton::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::ActivationChange:
      if (!isActiveWindow()) CancelHover();
      break;
    case QEvent::EnabledChange:
      if (!isEnabled()) {
        CancelHover();
        // A disabled button cannot use the keyboard focus, so it is handed to the next widget.
        if (hasFocus()) focusNextChild();
      }
      break;
    case QEvent::ApplicationPaletteChange:
      // Both the captured background and the state colours were taken from the old palette.
      // ResetColors also replaces colours set through SetStateColor.
      background_ = QPixmap();
      ResetColors(true);
      break;
    default: break;
  }
  QPushButton::changeEvent(event);
}

// ----- Painting -----

const QImage& CImageButton::ChosenImage(const Image& image) const {
  // The returned reference points into the argument, so it is valid only as long as that Image is
  // left unchanged.
  return UseInImage(IsDrawnPressed(), hover_, checkBoxMode_, !image.out.isNull()) ? image.in : image.out;
}

ImageLayout CImageButton::Layout(const QImage& image, QRect rect) const {
  ImageLayoutInput in;
  in.client = ToPixRect(rect);
  in.imageWidth = image.width();
  in.imageHeight = image.height();
  in.hasCaption = !text().isEmpty();
  in.align = align_;
  in.margin = margin_;
  in.pressOffset = pressOffset_;
  in.pressed = IsDrawnPressed();
  in.checkBoxMode = checkBoxMode_;
  return ComputeImageRect(in);
}

void CImageButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  QRect all = rect();
  if (transparent_) {
    // The capture is kept between paints and taken only when there is none.
    if (background_.isNull()) CaptureParent();
    painter.drawPixmap(0, 0, background_);
  } else {
    // DrawBackground may shrink the rectangle, and the border and image steps then work inside it.
    // The transparent path leaves it at full size.
    DrawBackground(painter, all);
  }
  DrawBorder(painter, all);
  QRect caption = all;
  if (icons_.Has()) {
    DrawIconImage(painter, all, caption);
  } else if (bitmaps_.Has()) {
    DrawBitmapImage(painter, all, caption);
  }
  if (!text().isEmpty()) DrawCaption(painter, caption);
  if (hasFocus() && (!flat_ || flatFocus_)) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // Uses the full rectangle again, not the shrunken one: on a 100 by 30 button the focus frame
    // is 94 by 24 at (3, 3).
    option.rect = rect().adjusted(3, 3, -3, -3);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

void CImageButton::DrawBackground(QPainter& painter, QRect& rect) {
  const bool pressed = IsDrawnPressed();
  if (!flat_ && (hasFocus() || defaultButton_)) {
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen covers one pixel more than the given size, hence the -1. On a
    // 100 by 30 button the black frame fills the outer edge and leaves 98 by 28 at (1, 1) for the
    // rest.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    rect.adjust(1, 1, -1, -1);
  }
  const int index = BackgroundColorIndex(hover_ || pressed, hasFocus());
  painter.fillRect(rect, ToQColor(colors_[static_cast<size_t>(index)]));
}

void CImageButton::DrawBorder(QPainter& painter, QRect rect) {
  const QPalette& pal = palette();
  if (IsDrawnPressed()) {
    if (!flat_) {
      painter.setPen(pal.color(QPalette::Dark));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(rect.adjusted(0, 0, -1, -1));
    } else if (drawBorder_) {
      Draw3dRect(painter, rect, pal.color(QPalette::Dark), pal.color(QPalette::Light));
    }
    // A pressed button gets none of the raised edges below.
    return;
  }
  if (!flat_) {
    const int x0 = rect.left(), y0 = rect.top(), x1 = rect.right(), y1 = rect.bottom();
    painter.setPen(pal.color(QPalette::Light));  // outer top and left
    painter.drawLine(x0, y0, x1, y0);
    painter.drawLine(x0, y0, x0, y1);
    painter.setPen(pal.color(QPalette::Midlight));  // inner top and left
    painter.drawLine(x0 + 1, y0 + 1, x1 - 1, y0 + 1);
    painter.drawLine(x0 + 1, y0 + 1, x0 + 1, y1 - 1);
    // Drawn after the light lines on purpose: they run through the shared corners, and the dark
    // edges must cover their ends. The inner pair follows the same order.
    painter.setPen(pal.color(QPalette::Shadow));  // outer bottom and right
    painter.drawLine(x0, y1, x1, y1);
    painter.drawLine(x1, y0, x1, y1);
    painter.setPen(pal.color(QPalette::Dark));  // inner bottom and right
    painter.drawLine(x0 + 1, y1 - 1, x1 - 1, y1 - 1);
    // A flat button that is not pressed shows a border only under the pointer, and only if
    // drawBorder_ is set.
    painter.drawLine(x1 - 1, y0 + 1, x1 - 1, y1 - 1);
  } else if (hover_ && drawBorder_) {
    Draw3dRect(painter, rect, pal.color(QPalette::Light), pal.color(QPalette::Dark));
  }
}

void CImageButton::DrawIconImage(QPainter& painter, QRect rect, QRect& caption) {
  const QImage& image = ChosenImage(icons_);
  const ImageLayout layout = Layout(image, rect);
  // Hands the area left for the text back to paintEvent, which passes it to DrawCaption.
  caption = ToQRect(layout.caption);
  QPixmap pixmap = QPixmap::fromImage(image);
  if (!isEnabled()) {
    QStyleOption option;
    option.initFrom(this);
    pixmap = style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
  }
  painter.drawPixmap(layout.image.x, layout.image.y, pixmap);
}

void CImageButton::DrawBitmapImage(QPainter& painter, QRect rect, QRect& caption) {
  const QImage& image = ChosenImage(bitmaps_);
  const ImageLayout layout = Layout(image, rect);
  caption = ToQRect(layout.caption);
  QPixmap pixmap = QPixmap::fromImage(image);
  // Unlike an icon, a bitmap is greyed on a disabled button only when greyDisabledBitmap_ asks for
  // it.
  if (!isEnabled() && greyDisabledBitmap_) {
    QStyleOption option;
    option.initFrom(this);
    pixmap = style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
  }
  painter.drawPixmap(layout.image.x, layout.image.y, pixmap);
}

void CImageButton::DrawCaption(QPainter& painter, QRect caption) {
  const int flags = Qt::TextWordWrap | Qt::AlignHCenter;
  // The wrapped text is measured with the same flags it is drawn with; otherwise PlaceCaption
  // would position a block of another size.
  const QRect measured = painter.fontMetrics().boundingRect(caption, flags, text());
  const QRect place = ToQRect(PlaceCaption(ToPixRect(caption), measured.width(), measured.height(), IsDrawnPressed(),
                                           checkBoxMode_, pressOffset_));
  if (!isEnabled()) {
    // Disabled text looks engraved: a light copy one pixel down and right, then the dark text over
    // it. The order matters, as the light copy would otherwise cover the dark one.
    painter.setPen(palette().color(QPalette::Light));
    painter.drawText(place.translated(1, 1), flags, text());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawText(place, flags, text());
    return;
  }
  // Hover and press share one colour choice, as in DrawBackground, so text and background change
  // together.
  const ColorPair pair = CaptionColors(hover_ || IsDrawnPressed(), hasFocus());
  painter.setPen(ToQColor(colors_[static_cast<size_t>(pair.text)]));
  painter.drawText(place, flags, text());
}

}  // namespace ctl
