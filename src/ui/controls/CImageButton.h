// The owner-drawn push button of the pages: an icon or a bitmap beside, above,
// right of or under the caption, six state colours, an optional flat look with a
// hover frame, a tooltip, its own cursor, a check-box mode, a pop-up menu and a
// link that a click opens.
//
// Images, cursors and menus named by number come from ControlResources. A chosen
// menu command is a signal (posted, like the command message it stands for).
#pragma once

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ui/controls/ColorRef.h"
#include "ui/controls/ControlResources.h"
#include "ui/controls/ImageButtonRules.h"

class QMenu;

namespace ctl {

class CImageButton : public QPushButton {
  Q_OBJECT

 public:
  // Out-image numbers that ask for a copy of the in image.
  static constexpr int kOutNone = 0;
  static constexpr int kOutGrey = -2;
  static constexpr int kOutDim = -3;

  // `buttonStyle`: the button's type bits (0 push, 1 default push; bit 1 set: a
  // check box), as the dialog made it.
  explicit CImageButton(QWidget* parent = nullptr, int buttonStyle = 0);
  ~CImageButton() override;

  // ----- Images -----
  int SetIcons(int inId, int outId);
  int SetIconsSized(int inId, int inWidth, int inHeight, int outId, int outWidth, int outHeight);
  int SetIconHandles(const QImage& inIcon, const QImage& outIcon);
  int SetIconHandles(const QImage& inIcon, int derivedOut);
  int SetBitmapsById(int inId, ColorRef inKey, int outId, ColorRef outKey);
  int SetBitmapHandles(const QImage& inBitmap, ColorRef inKey, const QImage& outBitmap, ColorRef outKey);
  int SetBitmapHandles(const QImage& inBitmap, ColorRef inKey, int derivedOut);
  void FreeImages(bool destroy = true);
  void FitToImage();
  int SetImageAlign(int align, bool redraw = true);

  // ----- Look -----
  int SetFlatStyle(bool flat, bool redraw = true);
  int SetBorderDrawn(bool draw, bool redraw = true);
  int SetFlatFocusRect(bool draw, bool redraw = true);
  int SetPressOffsetStyle(int style, bool redraw = true);
  int SetStateColor(int index, ColorRef color, bool redraw = true);
  int GetStateColor(int index, ColorRef* color) const;
  int ResetColors(bool redraw = true);
  int ShadeStateColor(int index, int shade, bool redraw = true);
  int UseParentBackground(bool redraw = true);
  int CaptureBackground();
  void SetDisabledBitmapGreyed(bool greyed) { greyDisabledBitmap_ = greyed; }

  // ----- Behaviour -----
  int SetCheckState(bool checked, bool redraw = true);
  bool GetCheckState() const { return checked_; }
  bool IsCheckBoxMode() const { return checkBoxMode_; }
  void SetButtonStyle(int type);  // 1 makes it the default button, 0 clears that
  int SetHoverAlways(bool always);
  int SetHoverCursor(int cursorId, bool redraw = true);
  int AttachMenu(int menuId, bool redraw = true);
  // Before the menu pops up the MenuAboutToShow signal carries `value`.
  int SetMenuNotify(bool notify, int value);
  int SetLinkTarget(const char* link);
  std::string GetLinkTarget() const { return link_; }
  int SetTipText(const std::string& text, bool activate = true);
  int EnableTip(bool enable);
  int UseBalloonTip();
  bool IsDefaultPush() const { return defaultButton_; }

  // What the last paint showed (for pages and tests).
  bool IsHovered() const { return hover_; }
  bool IsDrawnPressed() const;
  bool IsMenuShown() const { return menuShown_; }
  bool IsFlat() const { return flat_; }
  bool ShowsInImage() const;

 Q_SIGNALS:
  void MenuCommand(int commandId);
  void MenuAboutToShow(QMenu* menu, int value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

  // May shrink `rect` (the frame of a focused or default button); the border goes inside.
  virtual void DrawBackground(QPainter& painter, QRect& rect);
  virtual void DrawBorder(QPainter& painter, QRect rect);
  virtual void DrawIconImage(QPainter& painter, QRect rect, QRect& caption);
  virtual void DrawBitmapImage(QPainter& painter, QRect rect, QRect& caption);
  virtual void DrawCaption(QPainter& painter, QRect caption);

 private:
  struct Image {
    QImage in;
    QImage out;
    bool Has() const { return !in.isNull(); }
  };

  void OnClicked();
  void CancelHover();
  void Redraw(bool redraw);
  const QImage& ChosenImage(const Image& image) const;
  ImageLayout Layout(const QImage& image, QRect rect) const;
  void CaptureParent();

  bool greyDisabledBitmap_ = true;
  PixPoint margin_{3, 3};
  PixPoint pressOffset_{1, 1};
  bool flat_ = true;
  bool hover_ = false;
  bool transparent_ = false;
  bool defaultButton_ = false;
  bool checkBoxMode_ = false;
  int align_ = kImageLeft;
  bool drawBorder_ = true;
  bool flatFocus_ = false;
  std::array<ColorRef, kColorCount> colors_{};
  bool menuShown_ = false;
  std::optional<std::vector<MenuEntry>> menu_;
  std::optional<QCursor> cursor_;
  bool hasTip_ = false;
  bool tipActive_ = false;
  QString tipText_;
  QPixmap background_;
  bool hoverAlways_ = true;
  bool checked_ = false;
  int buttonType_ = 15;
  int tipStyle_ = 0;
  std::string link_;
  Image icons_;
  Image bitmaps_;
  bool menuNotify_ = false;
  int menuNotifyValue_ = 0;
};

}  // namespace ctl
