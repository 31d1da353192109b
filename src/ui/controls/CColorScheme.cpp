#include "ui/controls/CColorScheme.h"

namespace ctl {

// Until SetColors is called an enabled box shows black on white, under the cursor too.
CColorScheme::CColorScheme()
    : normalText_(0x000000), normalBack_(0xFFFFFF), hoverText_(0x000000), hoverBack_(0xFFFFFF) {}

CColorScheme::~CColorScheme() = default;

void CColorScheme::SetStatusColors(ColorRef textColor, ColorRef backColor) {
  statusText_ = textColor;
  statusBack_ = backColor;
}

ColorRef CColorScheme::GetStatusTextColor() const { return statusText_; }
ColorRef CColorScheme::GetStatusBackColor() const { return statusBack_; }

void CColorScheme::SetColors(ColorRef normalText, ColorRef normalBack, ColorRef hoverText, ColorRef hoverBack) {
  normalText_ = normalText;
  normalBack_ = normalBack;
  hoverText_ = hoverText;
  hoverBack_ = hoverBack;
  normalBrush_ = normalBack;
  hoverBrush_ = hoverBack;
}

}  // namespace ctl
