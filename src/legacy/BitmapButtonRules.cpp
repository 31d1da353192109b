/*
 * Decides how the legacy bitmap buttons behave and look from plain values, keeping no state
 * between calls. A style gives a kind, the kind gives the check state after a press, and
 * PlanShapedDraw turns such states into one drawing plan. MaskRuns turns pixels into rectangles,
 * and the hover functions choose a picture and tell when hovering starts or ends.
 */
#include "legacy/BitmapButtonRules.h"

namespace legacy {

ShapedKind ShapedKindOfStyle(uint32_t style) {
  // The check box is tested first, so a style with both patterns, such as 0xB, gives a check box;
  // 0x9 & 0x3 is 1 and falls through to the radio test.
  if ((style & 0x3) == 0x3) return kShapedCheckBox;
  if ((style & 0x9) == 0x9) return kShapedRadio;
  return kShapedPush;
}

bool CheckAfterPress(ShapedKind kind, bool checked) {
  switch (kind) {
    case kShapedCheckBox: return !checked;
    case kShapedRadio: return true;
    default: return false;
  }
}

int NormaliseImageMode(int mode) {
  if (mode & 0x8000) return kImageNatural;
  // Bits above the low 16 are dropped: 0x10002 counts as 2 and tiles, while -1 has bit 15 set and
  // has already returned natural size.
  if ((mode & 0xFFFF) > 1) return kImageTile;
  return mode & 0xFFFF;
}

int NormaliseMargin(int margin) { return (margin & 0x8000) ? 0 : (margin & 0xFFFF); }

std::vector<ctl::PixRect> MaskRuns(const uint32_t* pixels, int width, int height, int stride, uint32_t transparent) {
  std::vector<ctl::PixRect> runs;
  transparent &= 0xFFFFFF;
  for (int y = height - 1; y >= 0; --y) {
    const uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width;) {
      if ((row[x] & 0xFFFFFF) == transparent) {
        ++x;
        continue;
      }
      // x stops one past the run, so columns 1 and 2 opaque give left 1 and right 3.
      const int start = x;
      while (x < width && (row[x] & 0xFFFFFF) != transparent) ++x;
      runs.push_back({start, y, x, y + 1});
    }
  }
  return runs;
}

ShapedDrawPlan PlanShapedDraw(const ShapedState& s) {
  ShapedDrawPlan plan;
  if (s.disabled) {
    // The disabled bitmap falls back to the normal one when it is loaded.
    plan.picture = s.hasDisabled ? ShapedPicture::Disabled : ShapedPicture::Face;
    plan.edge = s.border ? ShapedEdge::Raised : ShapedEdge::None;
    plan.embossedCaption = true;
    plan.captionOffset = {-1, -1};
    return plan;
  }
  if (s.pushed || s.checked) {
    plan.picture = s.hasPressed ? ShapedPicture::Pressed : ShapedPicture::Face;
    plan.edge = s.border ? ShapedEdge::Sunken : ShapedEdge::None;
    plan.captionOffset = {1, 1};
    return plan;
  }
  // Without a normal bitmap the hover and focus bitmaps are not considered.
  if (!s.hasNormal) plan.picture = ShapedPicture::Face;
  else if (s.hovering && s.hasHover) plan.picture = ShapedPicture::Hover;
  else if (s.focused && s.hasFocus) plan.picture = ShapedPicture::Focus;
  else plan.picture = ShapedPicture::Normal;
  plan.edge = s.border ? ShapedEdge::Raised : ShapedEdge::None;
  plan.focusRect = s.focused && s.margin > 0;
  return plan;
}

ctl::PixRect ShapedCaptionRect(ctl::PixRect item, int margin) {
  item.left += margin + 2;
  item.right -= margin + 2;
  return item;
}

HoverPicture ChooseHoverPicture(bool pressed, bool hovering) {
  if (pressed) return HoverPicture::Pressed;
  return hovering ? HoverPicture::Hover : HoverPicture::Normal;
}

HoverMove OnHoverMove(bool trackingEnabled, bool leftButtonDown, bool hovering, bool overButton, bool needActiveWindow,
                      bool applicationActive) {
  // With the button held, hovering can still end but not start.
  if ((leftButtonDown && !hovering) || !trackingEnabled) return {};
  const bool hover = overButton && (!needActiveWindow || applicationActive);
  if (hover == hovering) return {};
  return {true, hover};
}

}  // namespace legacy
