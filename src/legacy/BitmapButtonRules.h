// The rules of the legacy bitmap buttons that need no window: the button kind
// from its style, the image mode and margin as SetBitmaps takes them, the shape a
// mask bitmap gives, and what the shaped button draws in each state.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/controls/ImageButtonRules.h"

namespace legacy {

// ----- Shaped bitmap button -----

enum ShapedKind : int { kShapedPush = 0, kShapedCheckBox = 2, kShapedRadio = 4 };

// Button style bits: 3 (automatic check box) has both low bits set; 9 (automatic
// radio button) has bits 0 and 3.
ShapedKind ShapedKindOfStyle(uint32_t style);

// The check state after a click or Space: a check box toggles, a radio button is
// set, a push button stays unchecked.
bool CheckAfterPress(ShapedKind kind, bool checked);

enum ImageMode : int { kImageNatural = 0, kImageStretch = 1, kImageTile = 2 };
// The 16-bit argument: bit 15 set gives natural size, above 1 tiles, else as given.
int NormaliseImageMode(int mode);
// The 16-bit margin: 0 when bit 15 is set.
int NormaliseMargin(int margin);

// The shape of a mask: every run of pixels that are not `transparent` (0xRRGGBB),
// row by row from the bottom row up and left to right within a row, as a
// one-pixel-high rectangle (right exclusive). `pixels` holds `height` rows of
// `stride` 32-bit 0xAARRGGBB values (alpha ignored). A mask of nothing but the
// transparent colour gives no rectangle.
std::vector<ctl::PixRect> MaskRuns(const uint32_t* pixels, int width, int height, int stride, uint32_t transparent);

enum class ShapedPicture { Face, Normal, Pressed, Disabled, Hover, Focus };
enum class ShapedEdge { None, Raised, Sunken };

struct ShapedState {
  bool disabled = false;
  bool pushed = false;  // drawn pressed (mouse or Space held on it)
  bool checked = false;
  bool hovering = false;
  bool focused = false;
  bool hasNormal = false, hasPressed = false, hasDisabled = false, hasHover = false, hasFocus = false;
  bool border = false;
  int margin = 0;
};

struct ShapedDrawPlan {
  ShapedPicture picture = ShapedPicture::Face;
  ShapedEdge edge = ShapedEdge::None;
  ctl::PixPoint captionOffset;   // (1, 1) pressed; (-1, -1) for the grey caption of a disabled button
  bool embossedCaption = false;  // highlight caption, then the grey one offset by (-1, -1)
  bool focusRect = false;        // inset by the margin
};
ShapedDrawPlan PlanShapedDraw(const ShapedState& state);

// The caption's rectangle: the item rectangle less margin + 2 left and right.
ctl::PixRect ShapedCaptionRect(ctl::PixRect item, int margin);

// ----- Hover bitmap button -----

enum class HoverPicture { Normal, Hover, Pressed };
HoverPicture ChooseHoverPicture(bool pressed, bool hovering);

// Whether a mouse move over the button (`overButton`) starts or ends hovering:
// nothing changes while the left button is down and it is not hovering already, or
// while tracking is off; with `needActiveWindow`, hovering also needs an active
// window of the application.
struct HoverMove {
  bool change = false;  // false: leave the hover state as it is
  bool hover = false;   // the new state when `change`
};
HoverMove OnHoverMove(bool trackingEnabled, bool leftButtonDown, bool hovering, bool overButton, bool needActiveWindow,
                      bool applicationActive);

}  // namespace legacy
