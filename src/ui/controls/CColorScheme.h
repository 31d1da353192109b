// A status box's colour set: the status pair the text is painted in, the normal
// and hover pairs of an enabled box, the hover flag and timer, and the two
// background brushes (kept as their colours). The MP main page and the legacy slot
// page also carry one as a second base.
#pragma once

#include "ui/controls/ColorRef.h"

namespace ctl {

class CColorScheme {
 public:
  CColorScheme();
  virtual ~CColorScheme();

  // Stores the colours the status text is painted in; does not repaint.
  virtual void SetStatusColors(ColorRef textColor, ColorRef backColor);
  virtual ColorRef GetStatusTextColor() const;
  virtual ColorRef GetStatusBackColor() const;

  // The normal and hover pairs of an enabled box; rebuilds both brushes.
  void SetColors(ColorRef normalText, ColorRef normalBack, ColorRef hoverText, ColorRef hoverBack);

  ColorRef NormalTextColor() const { return normalText_; }
  ColorRef NormalBackColor() const { return normalBack_; }
  ColorRef HoverTextColor() const { return hoverText_; }
  ColorRef HoverBackColor() const { return hoverBack_; }
  ColorRef NormalBrushColor() const { return normalBrush_; }
  ColorRef HoverBrushColor() const { return hoverBrush_; }

 protected:
  static constexpr int kHoverTimerId = 1;
  static constexpr int kHoverIntervalMs = 10;

  ColorRef normalText_;
  ColorRef normalBack_;
  ColorRef statusText_ = 0x000000;
  ColorRef statusBack_ = 0xFFFFFF;
  ColorRef hoverText_;
  ColorRef hoverBack_;
  int hover_ = 0;
  ColorRef normalBrush_ = 0xFFFFFF;
  ColorRef hoverBrush_ = 0xFFFFFF;
};

}  // namespace ctl
