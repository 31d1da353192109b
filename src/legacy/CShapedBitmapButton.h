// An owner-drawn button that paints a bitmap for its state (normal, pressed,
// disabled, hover, focus), can take the shape of a mask bitmap and draw its
// bitmaps through that mask, follows the cursor for a hover state, and behaves as
// a push button, check box or radio button by its style. Bitmaps are looked up by
// number in the controls' resources (ctl::BitmapResource).
//
// A radio button that becomes checked posts an uncheck event to every other
// control of its dialog group: the siblings from the nearest one at or before it
// that starts a group (the first child, or a widget whose "dialogGroup" property
// is set; kStyleGroup sets it) up to the next one that starts a group.
#pragma once

#include <QEvent>
#include <QImage>
#include <QPushButton>
#include <QRegion>
#include <optional>

#include "legacy/BitmapButtonRules.h"
#include "ui/controls/ColorRef.h"

namespace legacy {

class CShapedBitmapButton : public QPushButton {
  Q_OBJECT

 public:
  // Style bits as the dialog gives them: the button type (3 automatic check box,
  // 9 automatic radio button, else push) and the start of a dialog group.
  static constexpr uint32_t kStyleAutoCheckBox = 0x3;
  static constexpr uint32_t kStyleAutoRadio = 0x9;
  static constexpr uint32_t kStyleGroup = 0x00020000;
  // The posted event that unchecks a radio button of the group.
  static constexpr QEvent::Type kUncheckEvent = static_cast<QEvent::Type>(QEvent::User + 0x100);

  explicit CShapedBitmapButton(QWidget* parent = nullptr, uint32_t style = 0);
  ~CShapedBitmapButton() override;

  // Resource numbers (0 = none). A disabled bitmap of 0 takes the normal one. With
  // a mask the button takes its shape (white is outside); image mode 0 also sizes
  // the button to the mask. Returns the image mode when a mask was given and the
  // mode is not 0, 1 (sized) when it is, the margin when there is no mask.
  int SetBitmaps(int normalId, int pressedId, int hoverId, int disabledId, int focusId, int maskId, int imageMode,
                 int border, int margin);
  ctl::ColorRef SetCaptionColor(ctl::ColorRef color);
  void SetTooltipText(const QString& text);

  // The check message pair: a push button stays unchecked; checking a radio button
  // posts kUncheckEvent to the rest of its group.
  void SetCheck(bool checked);
  bool GetCheck() const { return checked_; }

  static int GetBitmapWidth(const QImage& bitmap) { return bitmap.width(); }
  static int GetBitmapHeight(const QImage& bitmap) { return bitmap.height(); }
  // The union of the mask's runs of pixels other than `transparent`; none when the
  // bitmap is missing.
  static std::optional<QRegion> CreateRegionFromMask(const QImage& bitmap, ctl::ColorRef transparent);

  ShapedKind Kind() const { return kind_; }
  bool IsHovering() const { return hovering_; }
  int ImageMode() const { return imageMode_; }
  int Margin() const { return margin_; }
  // The button's shape: empty when it has a mask with nothing but white in it.
  const QRegion& Shape() const { return region_; }
  bool HasShape() const { return hasRegion_; }

 protected:
  bool event(QEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  void DrawBitmap(QPainter& painter, const QImage& bitmap, const QRect& rect, int imageMode) const;
  static void TileBitmap(QPainter& painter, const QImage& bitmap, const QRect& rect);

 private:
  void PostUncheckToGroup();

  bool checked_ = false;
  ShapedKind kind_ = kShapedPush;
  bool hovering_ = false;
  bool mouseDown_ = false;
  QImage normal_, pressed_, disabled_, mask_, hover_, focus_;
  int margin_ = 0;
  ctl::ColorRef captionColor_ = 0;
  QRegion region_;
  bool hasRegion_ = false;
  int border_ = 0;
  int imageMode_ = kImageStretch;
};

}  // namespace legacy
