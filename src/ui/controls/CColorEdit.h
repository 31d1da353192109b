// The colour status box of a slot: a read-only edit box that, while disabled (as
// every status box of the tool is), paints its text itself in a large heavy font,
// one line per "*"-separated piece, in the status colours on a one-pixel frame.
//
// Its state lives in a plat::ColorEditModel that worker threads write; the box
// observes the model and repaints on the UI thread. Hand the model (Model()) to
// whatever writes the box from another thread; never touch the widget there.
#pragma once

#include <QBasicTimer>
#include <QFont>
#include <QLineEdit>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/ColorEditModel.h"
#include "ui/controls/CColorScheme.h"

namespace ctl {

// The status font: cell height `height` and average character width `width` in
// pixels (0 width keeps the natural width), weight 900, the default face.
QFont MakeStatusFont(int height, int width);

class CColorEdit : public QLineEdit, public CColorScheme {
  Q_OBJECT

 public:
  explicit CColorEdit(QWidget* parent = nullptr);
  explicit CColorEdit(std::shared_ptr<plat::ColorEditModel> model, QWidget* parent = nullptr);
  ~CColorEdit() override;

  const std::shared_ptr<plat::ColorEditModel>& Model() const { return model_; }

  void SetStatusColors(ColorRef textColor, ColorRef backColor) override;
  ColorRef GetStatusTextColor() const override;
  ColorRef GetStatusBackColor() const override;

  void SetTextSize(int height, int width);
  plat::ColorEditFontSize GetFontSize() const;
  // Whether the eight-slot burn-in-result cap of the slot boxes' font applies to
  // this box (it does unless the owner says otherwise: a page caption keeps its font).
  void SetSlotFontCap(bool applies) { slotFontCap_ = applies; }

  // The box's text (its window text).
  void SetWindowText(const std::string& text);
  std::string GetWindowText() const;

  std::string GetStateText() const;
  void SetStateText(const std::string& text);
  std::string GetErrorCodeText() const;
  void SetErrorCodeText(const std::string& text);
  std::string GetErrorMessageText() const;
  void SetErrorMessageText(const std::string& text);

  bool IsHovered() const { return hover_ != 0; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void OnModelChanged();
  void ApplyEnabledColors();
  void PaintStatus();
  const QFont& StatusFont(plat::ColorEditFontSize size);

  std::shared_ptr<plat::ColorEditModel> model_;
  std::atomic<bool> refreshPosted_{false};
  QBasicTimer hoverTimer_;
  plat::ColorEditFontSize fontKey_{0, 0};
  QFont font_;
  bool slotFontCap_ = true;
};

}  // namespace ctl
