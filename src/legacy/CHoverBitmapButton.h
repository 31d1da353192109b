// An owner-drawn push button that stretches one of three bitmaps (normal, hover,
// pressed) over itself and centres its caption on top; it shows the hover bitmap
// while the cursor is over it. Bitmaps are looked up by number in the controls'
// resources (ctl::BitmapResource).
#pragma once

#include <QImage>
#include <QPushButton>

namespace legacy {

class CHoverBitmapButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CHoverBitmapButton(QWidget* parent = nullptr);
  ~CHoverBitmapButton() override;

  // Loads all three or, when any is missing, none.
  void SetBitmaps(int normalId, int hoverId, int pressedId);
  void FreeBitmaps();
  // Ends the hover state (when hover tracking is on).
  void ClearHover();

  // On after construction: the button follows the cursor.
  void EnableHoverTracking(bool enable) { trackHover_ = enable; }
  // On after construction; off: the button shows hover only while the
  // application has an active window.
  void SetHoverWithoutActiveWindow(bool on) { hoverWithoutActiveWindow_ = on; }

  bool HasBitmaps() const { return loaded_; }
  bool IsHovering() const { return hovering_; }
  bool IsDrawnPressed() const { return pressed_; }
  bool WasPressed() const { return wasPressed_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool wasPressed_ = false;
  bool pressed_ = false;
  bool loaded_ = false;
  QImage normal_, hover_, pressedImage_;
  bool trackHover_ = true;
  bool hovering_ = false;
  bool hoverWithoutActiveWindow_ = true;
};

}  // namespace legacy
